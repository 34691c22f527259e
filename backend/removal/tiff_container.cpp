#include "removal/tiff_container.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

namespace blanko {

namespace {

constexpr std::uint16_t kStripOffsets = 273;
constexpr std::uint16_t kStripByteCounts = 279;
constexpr std::uint16_t kTileOffsets = 324;
constexpr std::uint16_t kTileByteCounts = 325;
constexpr std::uint16_t kShortType = 3;
constexpr std::uint16_t kLongType = 4;

// The fields a directory keeps: how the pixels are stored (size, samples,
// compression and its tables, strips and tiles), how they are shown (colour
// interpretation and profile, orientation, resolution, page number) and where
// a map lies (GeoTIFF). None of them points elsewhere in the file but the
// strips and tiles, which the writer places anew.
constexpr auto kKeptFields = std::to_array<std::uint16_t>({
    254,    // NewSubfileType
    255,    // SubfileType
    256,    // ImageWidth
    257,    // ImageLength
    258,    // BitsPerSample
    259,    // Compression
    262,    // PhotometricInterpretation
    263,    // Thresholding
    264,    // CellWidth
    265,    // CellLength
    266,    // FillOrder
    273,    // StripOffsets
    274,    // Orientation
    277,    // SamplesPerPixel
    278,    // RowsPerStrip
    279,    // StripByteCounts
    280,    // MinSampleValue
    281,    // MaxSampleValue
    282,    // XResolution
    283,    // YResolution
    284,    // PlanarConfiguration
    290,    // GrayResponseUnit
    291,    // GrayResponseCurve
    296,    // ResolutionUnit
    297,    // PageNumber
    301,    // TransferFunction
    317,    // Predictor
    318,    // WhitePoint
    319,    // PrimaryChromaticities
    320,    // ColorMap
    321,    // HalftoneHints
    322,    // TileWidth
    323,    // TileLength
    324,    // TileOffsets
    325,    // TileByteCounts
    332,    // InkSet
    333,    // InkNames
    334,    // NumberOfInks
    336,    // DotRange
    338,    // ExtraSamples
    339,    // SampleFormat
    340,    // SMinSampleValue
    341,    // SMaxSampleValue
    342,    // TransferRange
    347,    // JPEGTables
    529,    // YCbCrCoefficients
    530,    // YCbCrSubSampling
    531,    // YCbCrPositioning
    532,    // ReferenceBlackWhite
    33550,  // ModelPixelScale
    33922,  // ModelTiepoint
    34264,  // ModelTransformation
    34675,  // ICC profile
    34735,  // GeoKeyDirectory
    34736,  // GeoDoubleParams
    34737,  // GeoAsciiParams
});

// Fields that point into the file in ways the writer does not follow: a file
// with one of them is left to ExifTool.
constexpr auto kRefusedFields = std::to_array<std::uint16_t>({
    330,  // SubIFDs: reduced or alternative images
    513,  // JPEGInterchangeFormat (old-style JPEG)
    514,  // JPEGInterchangeFormatLength
});

bool is_one_of(std::span<const std::uint16_t> fields, std::uint16_t tag) {
    return std::ranges::find(fields, tag) != fields.end();
}

// More pages than any scan or fax has: a loop or damage.
constexpr std::size_t kMostDirectories = 4096;

// A kept field, its values as the file stores them (in its byte order).
struct Field {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::string_view values;
};

// One image directory as the writer rebuilds it.
struct Directory {
    std::vector<Field> kept;
    // Where the strips or tiles lie, by StripOffsets or TileOffsets.
    std::uint16_t offsets_field = 0;
    std::vector<std::string_view> pieces;
};

class Parser {
public:
    explicit Parser(std::string_view tiff) : tiff_(tiff), reader_{tiff, tiff.starts_with("II")} {}

    // Every directory of the chain, or nothing when the file is not one the
    // writer understands.
    std::optional<std::vector<Directory>> directories() const {
        if (tiff_.size() < 8 || !(tiff_.starts_with("II") || tiff_.starts_with("MM")) ||
            reader_.u16(2) != 42)
            return std::nullopt;
        std::vector<Directory> found;
        std::vector<std::uint32_t> visited;
        for (std::uint32_t at = reader_.u32(4); at != 0;) {
            if (std::ranges::find(visited, at) != visited.end() ||
                visited.size() == kMostDirectories)
                return std::nullopt;
            visited.push_back(at);
            auto directory = directory_at(at);
            if (!directory) return std::nullopt;
            found.push_back(std::move(*directory));
            at = reader_.u32(at + 2 + std::size_t{reader_.u16(at)} * 12);
        }
        if (found.empty()) return std::nullopt;
        return found;
    }

private:
    std::optional<std::string_view> bytes(std::uint64_t at, std::uint64_t size) const {
        if (at > tiff_.size() || size > tiff_.size() - at) return std::nullopt;
        return tiff_.substr(at, size);
    }

    // The integer values of a SHORT or LONG field.
    std::optional<std::vector<std::uint32_t>> numbers(const Field& field) const {
        if (field.type != kShortType && field.type != kLongType) return std::nullopt;
        std::size_t size = tiff_type_size(field.type);
        TiffReader values{field.values, reader_.little_endian};
        std::vector<std::uint32_t> result(field.count);
        for (std::size_t i = 0; i < field.count; ++i)
            result[i] = size == 2 ? values.u16(i * size) : values.u32(i * size);
        return result;
    }

    std::optional<Directory> directory_at(std::uint64_t at) const {
        if (at < 8 || !bytes(at, 2)) return std::nullopt;
        const std::size_t count = reader_.u16(at);
        if (count == 0 || !bytes(at + 2, count * 12 + 4)) return std::nullopt;
        Directory directory;
        std::optional<std::vector<std::uint32_t>> offsets, sizes;
        for (std::size_t index = 0; index < count; ++index) {
            const std::uint64_t entry = at + 2 + index * 12;
            Field field{.tag = reader_.u16(entry),
                        .type = reader_.u16(entry + 2),
                        .count = reader_.u32(entry + 4)};
            if (is_one_of(kRefusedFields, field.tag)) return std::nullopt;
            if (!is_one_of(kKeptFields, field.tag)) continue;
            const std::uint64_t size = std::uint64_t{tiff_type_size(field.type)} * field.count;
            if (size == 0) return std::nullopt;
            auto values = size <= 4 ? bytes(entry + 8, size) : bytes(reader_.u32(entry + 8), size);
            if (!values) return std::nullopt;
            field.values = *values;
            if (field.tag == kStripOffsets || field.tag == kTileOffsets) {
                if (offsets) return std::nullopt;  // both strips and tiles
                offsets = numbers(field);
                if (!offsets) return std::nullopt;
                directory.offsets_field = field.tag;
            } else if (field.tag == kStripByteCounts || field.tag == kTileByteCounts) {
                if (sizes) return std::nullopt;
                sizes = numbers(field);
                if (!sizes) return std::nullopt;
            }
            directory.kept.push_back(field);
        }
        if (!offsets || !sizes || offsets->size() != sizes->size()) return std::nullopt;
        for (std::size_t i = 0; i < offsets->size(); ++i) {
            auto piece = bytes((*offsets)[i], (*sizes)[i]);
            if (!piece) return std::nullopt;
            directory.pieces.push_back(*piece);
        }
        std::ranges::stable_sort(directory.kept, {}, &Field::tag);
        return directory;
    }

    std::string_view tiff_;
    TiffReader reader_;
};

// Writes numbers in the byte order of the file it rebuilds.
class Writer {
public:
    explicit Writer(bool little_endian) : little_(little_endian) {
        out_.append(little_ ? std::string_view("II*\0", 4) : std::string_view("MM\0*", 4));
        put32(0);  // where the first directory lies, once known
    }

    std::size_t size() const { return out_.size(); }
    std::string take() { return std::move(out_); }

    void word_align() {
        if (out_.size() % 2) out_.push_back('\0');
    }
    void put(std::string_view bytes) { out_.append(bytes); }
    void put16(std::uint16_t value) {
        char low = static_cast<char>(value & 0xFF), high = static_cast<char>(value >> 8);
        out_.push_back(little_ ? low : high);
        out_.push_back(little_ ? high : low);
    }
    void put32(std::uint32_t value) {
        auto low = static_cast<std::uint16_t>(value & 0xFFFF);
        auto high = static_cast<std::uint16_t>(value >> 16);
        put16(little_ ? low : high);
        put16(little_ ? high : low);
    }
    // Sets the four bytes at `at` (a pointer written as zero) to `value`.
    void patch32(std::size_t at, std::uint32_t value) {
        for (int byte = 0; byte < 4; ++byte) {
            int shift = little_ ? 8 * byte : 8 * (3 - byte);
            out_[at + byte] = static_cast<char>((value >> shift) & 0xFF);
        }
    }

private:
    bool little_;
    std::string out_;
};

// How much larger than the file its rewrite may be: word alignment and the
// offsets of the strips written as LONG.
constexpr std::uint64_t kMostGrowth = 64 << 10;
// The classic TIFF's offsets are 32 bits.
constexpr std::uint64_t kLargestTiff = 0xFFFF'FFFFu;

// The directory written after its strips or tiles and its values; the place
// of its pointer to the next directory is given back.
std::size_t write_directory(Writer& out, const Directory& directory) {
    std::vector<std::uint32_t> placed;
    for (auto piece : directory.pieces) {
        out.word_align();
        placed.push_back(static_cast<std::uint32_t>(out.size()));
        out.put(piece);
    }
    // Values longer than four bytes go before the directory; the offsets of
    // the pieces are always written as LONG.
    std::vector<std::uint32_t> value_places;
    for (const auto& field : directory.kept) {
        out.word_align();
        value_places.push_back(static_cast<std::uint32_t>(out.size()));
        if (field.tag == directory.offsets_field) {
            if (placed.size() > 1)
                for (auto offset : placed) out.put32(offset);
        } else if (field.values.size() > 4) {
            out.put(field.values);
        }
    }
    out.word_align();
    out.put16(static_cast<std::uint16_t>(directory.kept.size()));
    for (std::size_t i = 0; i < directory.kept.size(); ++i) {
        const auto& field = directory.kept[i];
        out.put16(field.tag);
        if (field.tag == directory.offsets_field) {
            out.put16(kLongType);
            out.put32(static_cast<std::uint32_t>(placed.size()));
            out.put32(placed.size() == 1 ? placed.front() : value_places[i]);
        } else if (field.values.size() > 4) {
            out.put16(field.type);
            out.put32(field.count);
            out.put32(value_places[i]);
        } else {
            out.put16(field.type);
            out.put32(field.count);
            std::string inline_values(field.values);
            inline_values.resize(4, '\0');
            out.put(inline_values);
        }
    }
    std::size_t next = out.size();
    out.put32(0);
    return next;
}

}  // namespace

std::size_t tiff_type_size(std::uint16_t type) {
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7: return 1;
    case 3:
    case 8: return 2;
    case 4:
    case 9:
    case 11:
    case 13: return 4;
    case 5:
    case 10:
    case 12: return 8;
    default: return 0;
    }
}

std::optional<std::string> tiff_without_metadata(std::string_view tiff) {
    auto directories = Parser(tiff).directories();
    if (!directories) return std::nullopt;
    // The rebuilt file holds each piece and value once, which a sound file
    // holds once too. Pieces that overlap (damage, or a file made to make the
    // rewrite huge) would multiply it; such a file is left to ExifTool.
    std::uint64_t size = 8;
    for (const auto& directory : *directories) {
        size += 2 + 12 * directory.kept.size() + 4 + 4 * directory.pieces.size() + 4;
        for (auto piece : directory.pieces) size += piece.size() + 1;
        for (const auto& field : directory.kept) size += field.values.size() + 1;
    }
    if (size > tiff.size() + kMostGrowth || size > kLargestTiff) return std::nullopt;
    Writer out(tiff.starts_with("II"));
    std::size_t pointer = 4;
    for (const auto& directory : *directories) {
        std::size_t next = write_directory(out, directory);
        std::size_t directory_place = next - 2 - 12 * directory.kept.size();
        out.patch32(pointer, static_cast<std::uint32_t>(directory_place));
        pointer = next;
    }
    return out.take();
}

}  // namespace blanko
