#include "removal/image_data.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "removal/tiff_container.h"
#include "system/file_system.h"
#include "texts.h"

namespace blanko {

namespace {

bool starts_with(ImageBytes bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() &&
           std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

std::uint32_t big_endian(ImageBytes bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = (value << 8) | bytes[at + i];
    return value;
}

std::uint32_t little_endian(ImageBytes bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = size; i > 0; --i) value = (value << 8) | bytes[at + i - 1];
    return value;
}

// A digest of records, each a kind and its bytes; the lengths go in too, so
// that no two different lists of records give the same digest.
class Digest {
public:
    Digest() {
        // Chooses the fastest implementation; safe to call from every thread.
        static const bool ready = sodium_init() >= 0;
        (void)ready;
        crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES);
    }

    void add(std::string_view kind, ImageBytes bytes) {
        add_raw(kind);
        std::uint64_t size = bytes.size();
        crypto_generichash_update(&state_, reinterpret_cast<const unsigned char*>(&size),
                                  sizeof size);
        crypto_generichash_update(&state_, bytes.data(), bytes.size());
    }

    // Bytes from `at` to the end: what follows damage is kept as it is.
    void add_rest(ImageBytes bytes, std::size_t at) {
        add("rest", bytes.subspan(std::min(at, bytes.size())));
    }

    std::string hex() {
        std::array<unsigned char, crypto_generichash_BYTES> hash{};
        crypto_generichash_final(&state_, hash.data(), hash.size());
        std::array<char, crypto_generichash_BYTES * 2 + 1> text{};
        sodium_bin2hex(text.data(), text.size(), hash.data(), hash.size());
        return std::string(text.data());
    }

private:
    void add_raw(std::string_view text) {
        crypto_generichash_update(&state_, reinterpret_cast<const unsigned char*>(text.data()),
                                  text.size());
    }

    crypto_generichash_state state_;
};

// --- JPEG --------------------------------------------------------------------

constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kEndOfImage = 0xD9;

// Markers without a length: restarts, the start of the image, TEM.
bool stands_alone(std::uint8_t marker) {
    return (marker >= 0xD0 && marker <= 0xD8) || marker == 0x01;
}

bool is_application_or_comment(std::uint8_t marker) {
    return (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
}

// Frames (SOF0–SOF15), Huffman and arithmetic tables, quantization tables,
// the restart interval, and the expansion and line-count markers.
bool decoder_reads(std::uint8_t marker, ImageBytes payload) {
    if (marker >= 0xC0 && marker <= 0xCF) return marker != 0xC8;
    if (marker == 0xDB || marker == 0xDD || marker == 0xDC || marker == 0xDE || marker == 0xDF)
        return true;
    // Adobe's segment says whether the colours are transformed.
    return marker == 0xEE && starts_with(payload, "Adobe");
}

struct JpegSegment {
    std::uint8_t marker = 0;
    std::size_t start = 0;  // of the marker
    ImageBytes payload;
};

// Walks a JPEG's segments as a decoder does: stray bytes between them are
// skipped, as are fill bytes (0xFF) before a marker.
class JpegReader {
public:
    explicit JpegReader(ImageBytes bytes) : bytes_(bytes) {}

    // The next marker, or nothing at the end of the file or before a segment
    // that does not fit in it (`damaged` then says where).
    std::optional<JpegSegment> next() {
        while (at_ < bytes_.size() && bytes_[at_] != 0xFF) ++at_;
        while (at_ < bytes_.size() && bytes_[at_] == 0xFF) ++at_;
        if (at_ >= bytes_.size()) return std::nullopt;
        JpegSegment segment{.marker = bytes_[at_], .start = at_ - 1};
        ++at_;
        if (stands_alone(segment.marker) || segment.marker == kEndOfImage) return segment;
        if (bytes_.size() - at_ < 2) return damage(segment.start);
        std::size_t length = big_endian(bytes_, at_, 2);
        if (length < 2 || length > bytes_.size() - at_) return damage(segment.start);
        segment.payload = bytes_.subspan(at_ + 2, length - 2);
        at_ += length;
        return segment;
    }

    // After a start of scan: past its entropy-coded data, where a 0xFF is
    // followed by zero (a stuffed byte), a restart or another 0xFF.
    void skip_scan_data() {
        while (at_ < bytes_.size()) {
            const void* found = std::memchr(bytes_.data() + at_, 0xFF, bytes_.size() - at_);
            if (!found) {
                at_ = bytes_.size();
                return;
            }
            std::size_t mark = static_cast<const std::uint8_t*>(found) - bytes_.data();
            if (mark + 1 >= bytes_.size()) {
                at_ = bytes_.size();
                return;
            }
            std::uint8_t next = bytes_[mark + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                at_ = mark + 2;
            } else if (next == 0xFF) {
                at_ = mark + 1;
            } else {
                at_ = mark;
                return;
            }
        }
    }

    std::size_t at() const { return at_; }
    std::optional<std::size_t> damaged() const { return damaged_; }

private:
    std::optional<JpegSegment> damage(std::size_t start) {
        damaged_ = start;
        at_ = bytes_.size();
        return std::nullopt;
    }

    ImageBytes bytes_;
    std::size_t at_ = 2;
    std::optional<std::size_t> damaged_;
};

bool is_jpeg(ImageBytes bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// The layout, and the decoder's tables in the order they come.
struct JpegParts {
    JpegLayout layout;
    std::vector<JpegSegment> tables;
    std::optional<std::size_t> damaged;
};

JpegParts jpeg_parts(ImageBytes bytes) {
    JpegParts parts{
        .layout = {.tables = bytes.size(), .first_scan = bytes.size(), .end = bytes.size()}};
    JpegReader reader(bytes);
    bool in_scans = false;
    while (auto segment = reader.next()) {
        if (!in_scans && !is_application_or_comment(segment->marker) &&
            parts.layout.tables == bytes.size())
            parts.layout.tables = segment->start;
        if (segment->marker == kEndOfImage) {
            parts.layout.end = reader.at();
            if (!in_scans) parts.layout.first_scan = segment->start;
            break;
        }
        if (segment->marker == kStartOfScan) {
            if (!in_scans) parts.layout.first_scan = segment->start;
            in_scans = true;
            reader.skip_scan_data();
        } else if (!in_scans && decoder_reads(segment->marker, segment->payload)) {
            parts.tables.push_back(*segment);
        }
    }
    parts.damaged = reader.damaged();
    if (parts.damaged && !in_scans) parts.layout.first_scan = *parts.damaged;
    return parts;
}

std::string jpeg_picture(ImageBytes bytes) {
    auto parts = jpeg_parts(bytes);
    Digest digest;
    for (const auto& table : parts.tables)
        digest.add(std::string_view(reinterpret_cast<const char*>(&table.marker), 1),
                   table.payload);
    // The scans are compared byte for byte, stray bytes and all, up to the
    // end of the image; damage before them counts to the end of the file.
    std::size_t first = parts.layout.first_scan;
    digest.add("scans", bytes.subspan(first, parts.layout.end - first));
    if (parts.damaged && *parts.damaged < first) digest.add_rest(bytes, *parts.damaged);
    return "jpeg " + std::to_string(first % kJpegBlock) + " " + digest.hex();
}

// --- PNG ---------------------------------------------------------------------

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

std::string png_picture(ImageBytes bytes) {
    Digest digest;
    std::vector<ImageBytes> image_data;
    std::size_t at = kPngSignature.size();
    for (;;) {
        if (bytes.size() - at < 12) {
            if (at < bytes.size()) digest.add_rest(bytes, at);
            break;
        }
        std::size_t length = big_endian(bytes, at, 4);
        std::string_view type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
        if (length > bytes.size() - at - 12) {
            digest.add_rest(bytes, at);
            break;
        }
        ImageBytes data = bytes.subspan(at + 8, length);
        if (type == "IDAT")
            image_data.push_back(data);
        else if (type == "IHDR" || type == "PLTE" || type == "tRNS" || type == "acTL" ||
                 type == "fcTL" || type == "fdAT")
            digest.add(type, data);
        at += length + 12;
        if (type == "IEND") break;
    }
    // The image data is one stream, however it is cut into chunks.
    std::vector<std::uint8_t> stream;
    for (auto part : image_data) stream.insert(stream.end(), part.begin(), part.end());
    digest.add("IDAT", stream);
    return "png " + digest.hex();
}

// --- WebP --------------------------------------------------------------------

// Of the extended header's flags, what changes the picture: alpha and
// animation (the others say whether a profile or metadata follow).
constexpr std::uint8_t kWebpPictureFlags = 0x10 | 0x02;

std::string webp_picture(ImageBytes bytes) {
    Digest digest;
    std::size_t at = 12;
    while (at < bytes.size()) {
        if (bytes.size() - at < 8) {
            digest.add_rest(bytes, at);
            break;
        }
        std::string_view type(reinterpret_cast<const char*>(bytes.data() + at), 4);
        std::size_t length = little_endian(bytes, at + 4, 4);
        if (length > bytes.size() - at - 8) {
            digest.add_rest(bytes, at);
            break;
        }
        ImageBytes data = bytes.subspan(at + 8, length);
        // A still picture's extended header says no more than its image
        // chunk does, and a rewrite without metadata may leave it out.
        if (type == "VP8X" && length >= 10 && (data[0] & kWebpPictureFlags) != 0) {
            std::array<std::uint8_t, 7> header{};
            header[0] = data[0] & kWebpPictureFlags;
            std::copy(data.begin() + 4, data.begin() + 10, header.begin() + 1);
            digest.add(type, header);
        } else if (type == "VP8 " || type == "VP8L" || type == "ALPH" || type == "ANIM" ||
                   type == "ANMF") {
            digest.add(type, data);
        }
        at += 8 + length + (length % 2);
    }
    return "webp " + digest.hex();
}

// --- GIF ---------------------------------------------------------------------

// The sub-blocks from `at`, up to and with the empty one that ends them; the
// end of the file when they do not end inside it.
std::optional<std::size_t> after_sub_blocks(ImageBytes bytes, std::size_t at) {
    while (at < bytes.size()) {
        std::size_t length = bytes[at];
        if (length == 0) return at + 1;
        if (length > bytes.size() - at - 1) return std::nullopt;
        at += 1 + length;
    }
    return std::nullopt;
}

std::size_t colour_table_size(std::uint8_t flags) {
    return (flags & 0x80) ? 3u << ((flags & 0x07) + 1) : 0;
}

std::string gif_picture(ImageBytes bytes) {
    Digest digest;
    const auto damaged = [&](std::size_t at) {
        digest.add_rest(bytes, at);
        return "gif " + digest.hex();
    };
    constexpr std::size_t kScreen = 6;
    if (bytes.size() < kScreen + 7) return damaged(kScreen);
    std::size_t at = kScreen + 7 + colour_table_size(bytes[kScreen + 4]);
    if (at > bytes.size()) return damaged(kScreen);
    digest.add("screen", bytes.subspan(kScreen, at - kScreen));
    while (at < bytes.size()) {
        std::uint8_t block = bytes[at];
        if (block == 0x3B) break;
        if (block == 0x2C) {
            if (bytes.size() - at < 10) return damaged(at);
            std::size_t data = at + 10 + colour_table_size(bytes[at + 9]) + 1;
            if (data > bytes.size()) return damaged(at);
            auto end = after_sub_blocks(bytes, data);
            if (!end) return damaged(at);
            digest.add("image", bytes.subspan(at, *end - at));
            at = *end;
        } else if (block == 0x21 && bytes.size() - at >= 2) {
            std::uint8_t label = bytes[at + 1];
            auto end = after_sub_blocks(bytes, at + 2);
            if (!end) return damaged(at);
            ImageBytes extension = bytes.subspan(at, *end - at);
            // Graphic controls (delays, transparency), drawn text and the
            // looping of an animation belong to the picture; comments and
            // other programs' data (XMP among them) do not.
            bool looping = label == 0xFF && extension.size() >= 14 &&
                           (starts_with(extension.subspan(3), "NETSCAPE2.0") ||
                            starts_with(extension.subspan(3), "ANIMEXTS1.0"));
            if (label == 0xF9 || label == 0x01 || looping) digest.add("extension", extension);
            at = *end;
        } else {
            return damaged(at);
        }
    }
    return "gif " + digest.hex();
}

// --- TIFF --------------------------------------------------------------------

// The fields of an image directory that say how its pixels are stored and
// shown: size, samples, compression and its tables, colour interpretation,
// strip and tile layout. Where the strips and tiles lie is no part of the
// picture, only what they hold.
constexpr std::array<std::uint16_t, 21> kTiffPictureFields{
    256, 257, 258, 259, 262, 266, 277, 278, 284, 317, 320,
    322, 323, 338, 339, 347, 529, 530, 532, 254, 255,
};
constexpr std::uint16_t kStripOffsets = 273;
constexpr std::uint16_t kStripByteCounts = 279;
constexpr std::uint16_t kTileOffsets = 324;
constexpr std::uint16_t kTileByteCounts = 325;
// More directories than any scan or layered file has: a loop or damage.
constexpr std::size_t kMostDirectories = 10000;

class TiffReader {
public:
    explicit TiffReader(ImageBytes bytes) : bytes_(bytes), little_(bytes[0] == 'I') {}

    std::uint32_t number(std::size_t at, std::size_t size) const {
        return little_ ? little_endian(bytes_, at, size) : big_endian(bytes_, at, size);
    }

    struct Field {
        std::uint16_t tag = 0;
        std::uint16_t type = 0;
        std::uint32_t count = 0;
        ImageBytes values;
    };

    static std::size_t type_size(std::uint16_t type) { return tiff_type_size(type); }

    // The field's values, whether they sit in the entry or elsewhere; nothing
    // when they lie outside the file.
    std::optional<Field> field(std::size_t entry) const {
        Field field{.tag = static_cast<std::uint16_t>(number(entry, 2)),
                    .type = static_cast<std::uint16_t>(number(entry + 2, 2)),
                    .count = number(entry + 4, 4)};
        std::uint64_t size = std::uint64_t{type_size(field.type)} * field.count;
        if (size <= 4) {
            field.values = bytes_.subspan(entry + 8, size);
            return field;
        }
        std::uint64_t at = number(entry + 8, 4);
        if (at > bytes_.size() || size > bytes_.size() - at) return std::nullopt;
        field.values = bytes_.subspan(at, size);
        return field;
    }

    // The field's values as numbers, for the integer types.
    std::vector<std::uint32_t> numbers(const Field& field) const {
        std::vector<std::uint32_t> values;
        std::size_t size = type_size(field.type);
        if (size == 0 || size > 4 || field.type == 2 || field.type == 7) return values;
        std::size_t at = field.values.data() - bytes_.data();
        for (std::uint32_t i = 0; i < field.count; ++i)
            values.push_back(number(at + i * size, size));
        return values;
    }

private:
    ImageBytes bytes_;
    bool little_;
};

std::string tiff_picture(ImageBytes bytes) {
    Digest digest;
    const auto damaged = [&] {
        digest.add_rest(bytes, 0);
        return "tiff " + digest.hex();
    };
    if (bytes.size() < 8) return damaged();
    TiffReader reader(bytes);
    std::vector<std::uint32_t> visited;
    for (std::uint32_t directory = reader.number(4, 4); directory != 0;) {
        if (std::ranges::find(visited, directory) != visited.end() ||
            visited.size() == kMostDirectories || directory > bytes.size() - 2)
            return damaged();
        visited.push_back(directory);
        std::size_t count = reader.number(directory, 2);
        if (count * 12 + 4 > bytes.size() - directory - 2) return damaged();
        std::vector<std::uint32_t> offsets;
        std::vector<std::uint32_t> sizes;
        for (std::size_t i = 0; i < count; ++i) {
            auto field = reader.field(directory + 2 + i * 12);
            if (!field) return damaged();
            if (field->tag == kStripOffsets || field->tag == kTileOffsets) {
                offsets = reader.numbers(*field);
            } else if (field->tag == kStripByteCounts || field->tag == kTileByteCounts) {
                sizes = reader.numbers(*field);
            } else if (std::ranges::find(kTiffPictureFields, field->tag) !=
                       kTiffPictureFields.end()) {
                // Numbers as numbers: a rewrite may store a short as a long.
                std::string values = std::to_string(field->tag);
                auto numbers = reader.numbers(*field);
                for (auto value : numbers) values += " " + std::to_string(value);
                digest.add("field", std::span(reinterpret_cast<const std::uint8_t*>(values.data()),
                                              values.size()));
                if (numbers.empty()) digest.add("values", field->values);
            }
        }
        if (offsets.size() != sizes.size()) return damaged();
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            if (offsets[i] > bytes.size() || sizes[i] > bytes.size() - offsets[i]) return damaged();
            digest.add("strip", bytes.subspan(offsets[i], sizes[i]));
        }
        directory = reader.number(directory + 2 + count * 12, 4);
    }
    return "tiff " + digest.hex();
}

// --- The check ---------------------------------------------------------------

ImageBytes bytes_of(const std::string& contents) {
    return {reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()};
}

// Whether the file begins as an image of a kind above: only such a file is
// read whole, never a large file of another kind named directly.
bool begins_as_image(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return false;
    std::array<std::uint8_t, 12> head{};
    ssize_t count = ::pread(file.get(), head.data(), head.size(), 0);
    return count > 0 &&
           image_container(ImageBytes(head.data(), static_cast<std::size_t>(count))).has_value();
}

Result<std::optional<std::string>> measure_picture(const RoadWork&, const std::string& path) {
    if (!begins_as_image(path)) return std::nullopt;
    auto contents = read_whole_file(path);
    // A file that cannot be read is no photo this check can keep; the
    // pipeline's reading has said why already.
    if (!contents) return std::nullopt;
    return picture_of(bytes_of(*contents));
}

Result<void> compare_picture(const RoadWork&, const std::string& measured,
                             const std::string& path) {
    auto contents = read_whole_file(path);
    if (!contents || picture_of(bytes_of(*contents)) != measured)
        return std::unexpected(not_cleaned(std::string(texts::PICTURE_CHANGED)));
    return {};
}

}  // namespace

std::optional<ImageContainer> image_container(ImageBytes bytes) {
    if (is_jpeg(bytes)) return ImageContainer::Jpeg;
    if (starts_with(bytes, kPngSignature)) return ImageContainer::Png;
    if (bytes.size() >= 12 && starts_with(bytes, "RIFF") && starts_with(bytes.subspan(8), "WEBP"))
        return ImageContainer::Webp;
    if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) return ImageContainer::Gif;
    if (starts_with(bytes, std::string_view("II*\0", 4)) ||
        starts_with(bytes, std::string_view("MM\0*", 4)))
        return ImageContainer::Tiff;
    return std::nullopt;
}

std::optional<JpegLayout> jpeg_layout(ImageBytes bytes) {
    if (!is_jpeg(bytes)) return std::nullopt;
    return jpeg_parts(bytes).layout;
}

std::vector<ImageBytes> jpeg_segments(ImageBytes bytes, std::uint8_t marker) {
    std::vector<ImageBytes> found;
    if (!is_jpeg(bytes)) return found;
    JpegReader reader(bytes);
    while (auto segment = reader.next()) {
        if (segment->marker == kStartOfScan || segment->marker == kEndOfImage) break;
        if (segment->marker == marker) found.push_back(segment->payload);
    }
    return found;
}

std::optional<std::string> picture_of(ImageBytes bytes) {
    auto container = image_container(bytes);
    if (!container) return std::nullopt;
    switch (*container) {
    case ImageContainer::Jpeg: return jpeg_picture(bytes);
    case ImageContainer::Png: return png_picture(bytes);
    case ImageContainer::Webp: return webp_picture(bytes);
    case ImageContainer::Gif: return gif_picture(bytes);
    case ImageContainer::Tiff: return tiff_picture(bytes);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> jpeg_scan_place(std::string_view picture) {
    if (!picture.starts_with("jpeg ")) return std::nullopt;
    picture.remove_prefix(5);
    std::uint64_t place = 0;
    for (char c : picture.substr(0, picture.find(' '))) {
        if (c < '0' || c > '9') return std::nullopt;
        place = place * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return place;
}

std::vector<std::uint8_t> with_scan_at(ImageBytes bytes, std::uint64_t place) {
    std::vector<std::uint8_t> result(bytes.begin(), bytes.end());
    auto layout = jpeg_layout(bytes);
    if (!layout || layout->first_scan >= bytes.size()) return result;
    std::uint64_t padding = (place + kJpegBlock - layout->first_scan % kJpegBlock) % kJpegBlock;
    if (padding == 0) return result;
    // A segment is its marker, its length and at most 65533 bytes; one of
    // fewer than four bytes cannot be made, so a whole block more is.
    constexpr std::uint64_t kLargest = 65537;
    if (padding < 4) padding += kJpegBlock;
    std::vector<std::uint8_t> segments;
    while (padding > 0) {
        std::uint64_t size = padding;
        if (size > kLargest) size = std::min(kLargest, padding - 4);
        std::uint64_t length = size - 2;
        segments.insert(segments.end(), {0xFF, 0xEF, static_cast<std::uint8_t>(length >> 8),
                                         static_cast<std::uint8_t>(length & 0xFF)});
        segments.resize(segments.size() + length - 2, 0);
        padding -= size;
    }
    result.insert(result.begin() + static_cast<std::ptrdiff_t>(layout->tables), segments.begin(),
                  segments.end());
    return result;
}

const Check kKeepThePicture{.measure = measure_picture, .compare = compare_picture};

}  // namespace blanko
