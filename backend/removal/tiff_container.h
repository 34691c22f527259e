// A TIFF written anew without its metadata, losslessly: every image directory
// (every page) keeps the fields that say how its pixels are stored and shown,
// its colour profile and its georeferencing, and its strips or tiles are
// copied byte for byte. Everything else stays behind, values included: the
// descriptive texts and dates, the EXIF, GPS and interoperability
// directories, XMP, IPTC, Photoshop's resources and fields nobody knows.
//
// Like the JPEG and PNG writer, a plain function over bytes. A file it does
// not fully understand gives nothing, and the caller lets ExifTool clean it:
// BigTIFF, sub-image directories, old-style JPEG compression (whose fields
// point into the file), damage, a length past the end, a directory loop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace blanko {

// Reads TIFF's numbers in the byte order its header names.
struct TiffReader {
    std::string_view bytes;
    bool little_endian;

    std::uint16_t u16(std::size_t at) const {
        auto low = static_cast<unsigned char>(bytes[at + (little_endian ? 0 : 1)]);
        auto high = static_cast<unsigned char>(bytes[at + (little_endian ? 1 : 0)]);
        return static_cast<std::uint16_t>(high << 8 | low);
    }
    std::uint32_t u32(std::size_t at) const {
        std::uint32_t first = u16(at), second = u16(at + 2);
        return little_endian ? second << 16 | first : first << 16 | second;
    }
};

// The size of one value of a TIFF field type (BYTE, ASCII, SHORT, LONG,
// RATIONAL and their signed and floating kin); 0 for a type TIFF does not define.
std::size_t tiff_type_size(std::uint16_t type);

std::optional<std::string> tiff_without_metadata(std::string_view tiff);

}  // namespace blanko
