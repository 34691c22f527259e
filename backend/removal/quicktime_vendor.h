// The maker's code that QuickTime and MP4 files carry in their track
// descriptions ("appl" from an iPhone or a Mac, "FFMP" from FFmpeg), which
// ExifTool shows as Vendor ID but cannot write.
#pragma once

#include <expected>
#include <string>

namespace blanko {

// Sets to zero, in place, the vendor field of every video and sound sample
// description and the manufacturer field of every handler in the file's movie
// header. MP4 defines both fields as reserved zeros and players read neither,
// so no other byte changes and the file plays as before. A file whose
// structure is not as expected is left as it is. The German message when the
// file cannot be read or written.
std::expected<void, std::string> zero_quicktime_vendors(const std::string& path);

}  // namespace blanko
