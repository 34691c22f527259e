// The photo containers written anew without their metadata, losslessly: the
// compressed image data is copied byte for byte, only the segments (JPEG) or
// chunks (PNG, WebP) that carry metadata are left out. What decides how the photo
// is shown stays: JPEG's JFIF (without its thumbnail), colour profile and
// Adobe segments, PNG's colour, transparency, density and animation chunks,
// and the orientation, as a minimal EXIF block that holds nothing else.
//
// These are plain functions over bytes. A file they do not fully understand
// (damaged, cut short, a length past the end, an unknown critical chunk)
// gives nothing, and the caller lets ExifTool clean it instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace blanko {

// The orientation (1 to 8) in a TIFF-structured EXIF block ("II*\0…" or
// "MM\0*…"): the Orientation tag of its first image directory.
std::optional<std::uint16_t> exif_orientation(std::string_view tiff);

// An EXIF block in TIFF form whose only entry is this orientation.
std::string minimal_exif(std::uint16_t orientation);

// The JPEG without APPn segments (but JFIF, ICC_PROFILE and Adobe), comments
// and whatever follows its end; an EXIF segment with an orientation becomes
// a minimal one in the same place.
std::optional<std::string> jpeg_without_metadata(std::string_view jpeg);

// The PNG without text, time, EXIF and unknown ancillary chunks and without
// whatever follows IEND; an eXIf chunk with an orientation becomes a minimal
// one in the same place.
std::optional<std::string> png_without_metadata(std::string_view png);

// The WebP without EXIF, XMP and unknown chunks and without whatever follows
// its RIFF chunk; an EXIF chunk with an orientation becomes a minimal one at
// the end, where the extended format has it, and the header's flags say so.
std::optional<std::string> webp_without_metadata(std::string_view webp);

// Whichever of the three, or a TIFF (tiff_container), the bytes are, by
// their signature; nothing for any other kind of file.
std::optional<std::string> photo_without_metadata(std::string_view bytes);

}  // namespace blanko
