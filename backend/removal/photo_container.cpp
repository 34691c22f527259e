/*
 * Copies JPEG, PNG and WebP containers piece by piece into a new string, leaving out the pieces
 * that carry metadata and never decoding the compressed picture. photo_without_metadata picks the
 * walker by the leading bytes and hands TIFF to tiff_without_metadata. Each walker checks a
 * piece's declared length against the input before slicing it, and returns nullopt at the first
 * thing it cannot place, so a half-built result never gets out. EXIF goes through exif_orientation
 * and minimal_exif, which reduce it to one value from 1 to 8.
 */
#include "removal/photo_container.h"

#include <algorithm>
#include <array>

#include "removal/tiff_container.h"

namespace blanko {

namespace {

// Does no bounds check: the caller makes sure that at + 1 lies inside `bytes`. The casts to
// unsigned char matter where char is signed, since a byte such as 0xFF would otherwise turn
// negative and spoil the upper bits.
std::uint16_t big_endian_16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) << 8 |
                                      static_cast<unsigned char>(bytes[at + 1]));
}

std::uint32_t big_endian_32(std::string_view bytes, std::size_t at) {
    return std::uint32_t{big_endian_16(bytes, at)} << 16 | big_endian_16(bytes, at + 2);
}

void append_big_endian_16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value & 0xFF));
}

void append_big_endian_32(std::string& out, std::uint32_t value) {
    append_big_endian_16(out, static_cast<std::uint16_t>(value >> 16));
    append_big_endian_16(out, static_cast<std::uint16_t>(value & 0xFFFF));
}

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

// JPEG's markers.
constexpr unsigned char kStartOfImage = 0xD8;
constexpr unsigned char kEndOfImage = 0xD9;
constexpr unsigned char kStartOfScan = 0xDA;
constexpr unsigned char kComment = 0xFE;
constexpr unsigned char kApp0 = 0xE0;
constexpr unsigned char kApp1 = 0xE1;
constexpr unsigned char kApp2 = 0xE2;
constexpr unsigned char kApp14 = 0xEE;
constexpr unsigned char kApp15 = 0xEF;

bool is_restart(unsigned char marker) {
    return marker >= 0xD0 && marker <= 0xD7;
}

bool is_frame_header(unsigned char marker) {
    // SOF0 to SOF15, without DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The length field counts its own two bytes but not the marker, so a 14-byte JFIF payload is
// written with length 16. The field has 16 bits, so the payload may hold at most 65533 bytes; the
// two callers here pass 14 and 32.
void append_jpeg_segment(std::string& out, unsigned char marker, std::string_view payload) {
    out.push_back('\xFF');
    out.push_back(static_cast<char>(marker));
    append_big_endian_16(out, static_cast<std::uint16_t>(payload.size() + 2));
    out.append(payload);
}

// The JFIF segment without its thumbnail: version, density unit and density.
std::optional<std::string> jfif_without_thumbnail(std::string_view payload) {
    constexpr std::size_t kHeader = 14;  // "JFIF\0", version, unit, densities, thumbnail size
    if (payload.size() < kHeader) return std::nullopt;
    std::string header(payload.substr(0, kHeader));
    // Bytes 12 and 13 are the thumbnail's width and height. They must become zero because the
    // pixels they announce were just cut off.
    header[12] = 0;
    header[13] = 0;
    return header;
}

// Where the entropy-coded data that starts at `at` ends: at the first marker
// that is neither a stuffed zero nor a restart marker. Nothing when the file
// ends first.
std::optional<std::size_t> end_of_scan(std::string_view jpeg, std::size_t at) {
    for (;;) {
        auto found = jpeg.find('\xFF', at);
        // An 0xFF as the very last byte cannot be told apart as data or marker, so it counts as a
        // file that ends too early.
        if (found == std::string_view::npos || found + 1 >= jpeg.size()) return std::nullopt;
        auto next = static_cast<unsigned char>(jpeg[found + 1]);
        if (next == 0x00 || is_restart(next)) {
            at = found + 2;
        } else if (next == 0xFF) {
            // Fill bytes before a marker.
            at = found + 1;
        } else {
            // Points at the 0xFF directly before the marker code. In FF FF D9 the search first
            // steps one byte, not two, because the second 0xFF may itself begin the marker; the
            // result is then the offset of that second 0xFF.
            return found;
        }
    }
}

// The CRC-32 that PNG prescribes, taken one byte at a time. The table is built on the first call
// and only read afterwards; the register starts as all ones and is inverted at the end, as the
// format demands.
std::uint32_t crc32(std::string_view bytes) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (char byte : bytes) c = table[(c ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void append_png_chunk(std::string& out, std::string_view type, std::string_view data) {
    // The length counts the data alone, while the CRC covers type and data, which is why the two
    // are joined first. For a 26-byte EXIF block the length says 26, the CRC runs over 30 bytes
    // and the chunk takes 38.
    append_big_endian_32(out, static_cast<std::uint32_t>(data.size()));
    std::string typed(type);
    typed.append(data);
    out.append(typed);
    append_big_endian_32(out, crc32(typed));
}

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1A\n", 8);

// The critical chunks, and the ancillary ones that change how the image looks
// (colour, transparency, background, size on paper) or move (APNG's frames).
constexpr auto kKeptPngChunks = std::to_array<std::string_view>({
    "IHDR",
    "PLTE",
    "IDAT",
    "IEND",
    "tRNS",
    "gAMA",
    "cHRM",
    "sRGB",
    "iCCP",
    "sBIT",
    "bKGD",
    "pHYs",
    "cICP",
    "mDCv",
    "cLLi",
    "acTL",
    "fcTL",
    "fdAT",
});

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

// Offsets count from the start of `tiff`, so a caller must strip any "Exif\0\0" prefix first. The
// byte order comes from the first two bytes, and the directory is a 16-bit count followed by
// entries of 12 bytes.
std::optional<std::uint16_t> exif_orientation(std::string_view tiff) {
    if (tiff.size() < 8) return std::nullopt;
    TiffReader reader{tiff, tiff.starts_with("II")};
    if (!reader.little_endian && !tiff.starts_with("MM")) return std::nullopt;
    if (reader.u16(2) != 42) return std::nullopt;
    std::uint64_t directory = reader.u32(4);
    // A directory below 8 would overlap the header, and two bytes must be left for the entry
    // count. The 64-bit offsets keep these sums from wrapping when the file names an offset near
    // the 32-bit limit.
    if (directory < 8 || directory + 2 > tiff.size()) return std::nullopt;
    const std::uint16_t entries = reader.u16(directory);
    for (std::uint64_t index = 0; index < entries; ++index) {
        std::uint64_t entry = directory + 2 + 12 * index;
        // Checked for each entry rather than for the whole directory, so an orientation that comes
        // before a cut is still found.
        if (entry + 12 > tiff.size()) return std::nullopt;
        if (reader.u16(entry) != kOrientationTag) continue;
        // The first Orientation entry decides: a wrong type, count or value ends the search, and a
        // later duplicate is not tried.
        if (reader.u16(entry + 2) != kShortType || reader.u32(entry + 4) != 1) return std::nullopt;
        // A single short lies in the first two bytes of the four-byte value field, in either byte
        // order.
        std::uint16_t value = reader.u16(entry + 8);
        if (value < 1 || value > 8) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

// Yields 26 bytes: 8 of header, 2 of entry count, 12 of entry and 4 for the next directory's
// offset. The orientation is written unchecked; the callers here pass only what exif_orientation
// has accepted.
std::string minimal_exif(std::uint16_t orientation) {
    std::string tiff("MM\0*", 4);
    append_big_endian_32(tiff, 8);  // the first directory follows the header
    append_big_endian_16(tiff, 1);  // one entry
    append_big_endian_16(tiff, kOrientationTag);
    append_big_endian_16(tiff, kShortType);
    append_big_endian_32(tiff, 1);
    append_big_endian_16(tiff, orientation);
    // Fills the value field up to its four bytes, so the entry keeps its fixed size of 12.
    append_big_endian_16(tiff, 0);
    append_big_endian_32(tiff, 0);  // no further directory
    return tiff;
}

// Walks from marker to marker, with `at` on an 0xFF at the start of each round. A result is given
// only when the end marker is reached after at least one frame header and one scan.
std::optional<std::string> jpeg_without_metadata(std::string_view jpeg) {
    if (!jpeg.starts_with("\xFF\xD8")) return std::nullopt;
    std::string out("\xFF\xD8", 2);
    out.reserve(jpeg.size());
    bool frame_seen = false, scan_seen = false, exif_seen = false;
    std::size_t at = 2;
    for (;;) {
        if (at + 1 >= jpeg.size() || jpeg[at] != '\xFF') return std::nullopt;
        while (at + 1 < jpeg.size() && jpeg[at + 1] == '\xFF') ++at;  // fill bytes
        if (at + 1 >= jpeg.size()) return std::nullopt;
        const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker == kEndOfImage) {
            // Whatever follows (a second image, a maker's trailer) is left out.
            if (!frame_seen || !scan_seen) return std::nullopt;
            out.append("\xFF\xD9", 2);
            return out;
        }
        // Markers without a length have no place between segments here.
        if (marker == 0x00 || marker == 0x01 || marker == kStartOfImage || is_restart(marker))
            return std::nullopt;
        if (at + 4 > jpeg.size()) return std::nullopt;
        // The length includes its own two bytes, so 2 means an empty payload. With `at` at 2 and
        // the bytes FF E0 00 10, the length is 16, the segment 18 bytes, the payload 14, and the
        // next marker is due at 20.
        const std::size_t length = big_endian_16(jpeg, at + 2);
        if (length < 2 || at + 2 + length > jpeg.size()) return std::nullopt;
        const std::string_view segment = jpeg.substr(at, 2 + length);
        const std::string_view payload = segment.substr(4);
        std::size_t next = at + 2 + length;

        if (marker == kApp0) {
            if (payload.starts_with(std::string_view("JFIF\0", 5))) {
                auto jfif = jfif_without_thumbnail(payload);
                if (!jfif) return std::nullopt;
                append_jpeg_segment(out, kApp0, *jfif);
            }
        } else if (marker == kApp1) {
            // The first EXIF block is the one readers take the orientation from.
            if (payload.starts_with(std::string_view("Exif\0\0", 6)) && !exif_seen) {
                // Set even when the block yields no orientation, so a later EXIF block cannot
                // supply one that the first did not have.
                exif_seen = true;
                if (auto orientation = exif_orientation(payload.substr(6)))
                    append_jpeg_segment(out, kApp1,
                                        std::string("Exif\0\0", 6) + minimal_exif(*orientation));
            }
        } else if (marker == kApp2) {
            // A large profile is split over several such segments; each is copied unchanged and in
            // order, so the parts still fit together.
            if (payload.starts_with(std::string_view("ICC_PROFILE\0", 12))) out.append(segment);
        } else if (marker == kApp14) {
            // This segment tells decoders which colour transform was used; without it the colours
            // of some files would be read wrongly.
            if (payload.starts_with("Adobe")) out.append(segment);
        } else if ((marker > kApp2 && marker <= kApp15) || marker == kComment) {
            // Metadata of every other kind: left out.
        } else if (marker == kStartOfScan) {
            if (!frame_seen) return std::nullopt;
            auto end = end_of_scan(jpeg, next);
            if (!end) return std::nullopt;
            // Takes the scan header, the compressed data and its restart markers in one piece, up
            // to the next real marker.
            out.append(jpeg.substr(at, *end - at));
            scan_seen = true;
            // The walk resumes at that marker, so a progressive JPEG with several scans, and
            // tables between them, passes through here repeatedly.
            next = *end;
        } else {
            // Tables, frame headers, restart intervals: the image itself.
            if (is_frame_header(marker)) frame_seen = true;
            out.append(segment);
        }
        at = next;
    }
}

std::optional<std::string> png_without_metadata(std::string_view png) {
    if (!png.starts_with(kPngSignature)) return std::nullopt;
    std::string out(kPngSignature);
    out.reserve(png.size());
    bool exif_seen = false;
    std::size_t at = kPngSignature.size();
    for (bool first = true;; first = false) {
        // Twelve bytes are the smallest chunk: length, type and CRC of four bytes each, with no
        // data.
        if (at + 12 > png.size()) return std::nullopt;
        const std::uint32_t length = big_endian_32(png, at);
        // PNG limits a length to 31 bits. The sum is taken in 64 bits so that it cannot wrap
        // before it is compared with the file's size.
        if (length > 0x7FFFFFFFu || at + 12 + std::uint64_t{length} > png.size())
            return std::nullopt;
        const std::string_view type = png.substr(at + 4, 4);
        if (!std::ranges::all_of(type, is_letter)) return std::nullopt;
        // Refuses both a file that does not begin with IHDR and one that has a second IHDR further
        // on.
        if (first != (type == "IHDR")) return std::nullopt;
        const std::string_view chunk = png.substr(at, 12 + length);
        const std::string_view data = chunk.substr(8, length);
        at += 12 + length;

        if (std::ranges::find(kKeptPngChunks, type) != kKeptPngChunks.end()) {
            // The chunk is copied together with its own CRC, which still fits because nothing in
            // it changed.
            out.append(chunk);
            if (type == "IEND") return out;  // whatever follows is left out
        } else if (type == "eXIf") {
            if (!exif_seen)
                if (auto orientation = exif_orientation(data))
                    append_png_chunk(out, "eXIf", minimal_exif(*orientation));
            // As with JPEG, the first eXIf chunk decides, whether or not it held an orientation.
            exif_seen = true;
        } else if (type[0] >= 'A' && type[0] <= 'Z') {
            // A critical chunk this writer does not know: the image may need it.
            return std::nullopt;
        }
        // Every other ancillary chunk (texts, times, a maker's own) is left out.
    }
}

namespace {

std::uint32_t little_endian_32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void append_little_endian_32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// RIFF chunks begin at even offsets, so odd data gets a zero byte that the size field does not
// count: 5 bytes of data are written with size 5 and take 14 bytes in all.
void append_webp_chunk(std::string& out, std::string_view type, std::string_view data) {
    out.append(type);
    append_little_endian_32(out, static_cast<std::uint32_t>(data.size()));
    out.append(data);
    if (data.size() % 2) out.push_back('\0');
}

// The chunks of the picture and of how it is shown: the extended header,
// the colour profile, the image, its alpha and an animation's frames.
constexpr auto kKeptWebpChunks = std::to_array<std::string_view>({
    "VP8X",
    "ICCP",
    "ANIM",
    "ANMF",
    "ALPH",
    "VP8 ",
    "VP8L",
});

// The extended header's flags for metadata that follows.
constexpr char kWebpExifFlag = 0x08;
constexpr char kWebpXmpFlag = 0x04;

}  // namespace

// Collects the chunks in `body` first, because the RIFF header needs the final size and VP8X's
// flags depend on whether an orientation turns up later.
std::optional<std::string> webp_without_metadata(std::string_view webp) {
    if (webp.size() < 12 || !webp.starts_with("RIFF") || webp.substr(8, 4) != "WEBP")
        return std::nullopt;
    // What the RIFF header holds; bytes after it are left out.
    const std::uint64_t end = std::uint64_t{little_endian_32(webp, 4)} + 8;
    // The RIFF size counts from byte 8 and has to cover at least the "WEBP" tag, so `end` cannot
    // be below 12.
    if (end > webp.size() || end < 12) return std::nullopt;
    std::string body;
    std::size_t header_at = std::string::npos;  // where VP8X's flags lie in `body`
    std::optional<std::uint16_t> orientation;
    bool image_seen = false;
    for (std::size_t at = 12; at < end;) {
        if (end - at < 8) return std::nullopt;
        const std::string_view type = webp.substr(at, 4);
        const std::uint64_t length = little_endian_32(webp, at + 4);
        if (length > end - at - 8) return std::nullopt;
        const std::string_view data = webp.substr(at + 8, length);
        if (type == "EXIF") {
            std::string_view tiff = data;
            // The prefix belongs to JPEG's form of EXIF but may be found here too;
            // exif_orientation needs the TIFF header at the front.
            if (tiff.starts_with(std::string_view("Exif\0\0", 6))) tiff.remove_prefix(6);
            // Unlike in JPEG and PNG, an EXIF chunk without a usable orientation does not stop a
            // later one from supplying it.
            if (!orientation) orientation = exif_orientation(tiff);
        } else if (std::ranges::find(kKeptWebpChunks, type) != kKeptWebpChunks.end()) {
            if (type == "VP8X") {
                // VP8X may appear once and must be the first chunk kept, which the fixed offset
                // below relies on. Its data has at least 10 bytes, so the flags byte exists.
                if (header_at != std::string::npos || length < 10 || !body.empty())
                    return std::nullopt;
                // The flags are the first data byte, after four bytes of type and four of size.
                header_at = 8;
            }
            image_seen = image_seen || type == "VP8 " || type == "VP8L" || type == "ANMF";
            append_webp_chunk(body, type, data);
        }
        at += 8 + length + (length % 2);
        // The padding byte of an odd chunk must lie inside the RIFF size too; this also keeps `end
        // - at` from wrapping in the next round.
        if (at > end) return std::nullopt;
    }
    if (!image_seen) return std::nullopt;
    if (header_at != std::string::npos) {
        // Both flags are cleared first, since their chunks were left out: 0x2C becomes 0x20, and
        // 0x28 if an orientation is then added.
        body[header_at] = static_cast<char>(body[header_at] & ~(kWebpExifFlag | kWebpXmpFlag));
        // A simple file has no place for an orientation, and showed none.
        if (orientation) {
            body[header_at] = static_cast<char>(body[header_at] | kWebpExifFlag);
            append_webp_chunk(body, "EXIF", minimal_exif(*orientation));
        }
    }
    std::string out("RIFF", 4);
    // The size counts the "WEBP" tag and the chunks, but not the eight bytes of "RIFF" and the
    // size itself.
    append_little_endian_32(out, static_cast<std::uint32_t>(body.size() + 4));
    out.append("WEBP");
    out.append(body);
    return out;
}

std::optional<std::string> photo_without_metadata(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xD8\xFF")) return jpeg_without_metadata(bytes);
    if (bytes.starts_with(kPngSignature)) return png_without_metadata(bytes);
    if (bytes.starts_with("II*") || bytes.starts_with("MM\0*")) return tiff_without_metadata(bytes);
    // Other formats use RIFF as well; webp_without_metadata checks for the "WEBP" tag and returns
    // nullopt for them.
    if (bytes.starts_with("RIFF")) return webp_without_metadata(bytes);
    return std::nullopt;
}

}  // namespace blanko
