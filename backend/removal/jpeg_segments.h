// The segments of a JPEG stream that carry what a camera or a program wrote
// about the picture (EXIF, XMP, IPTC, comments, maker data), as distinct
// from what a decoder needs to draw it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace blanko {

// Whether the JPEG stream holds any segment that strip_jpeg_metadata removes.
bool jpeg_has_metadata(std::string_view jpeg);

// The same JPEG without its metadata segments (APP1, APP3 to APP13, APP15,
// COM, and a JFIF extension's thumbnail); the JFIF header, the Adobe colour
// marker, the ICC profile and every byte of the picture data stay as they
// are. Nothing when the stream does not parse as JPEG up to its scan data.
std::optional<std::string> strip_jpeg_metadata(std::string_view jpeg);

}  // namespace blanko
