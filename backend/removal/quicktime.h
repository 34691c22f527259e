// The QuickTime road's own step for what ExifTool cannot write in a
// QuickTime or MP4 file: the maker's code in its track descriptions ("appl"
// from an iPhone or a Mac, "FFMP" from FFmpeg, shown as Vendor ID) and the
// titles of its chapters, which are text samples in a track of their own.
#pragma once

#include <expected>
#include <string>

namespace blanko {

// Edits the file in place, without moving a byte:
// - the vendor field of every video and sound sample description and the
//   manufacturer field of every handler become zeros. MP4 defines both as
//   reserved zeros and players read neither.
// - every chapter title's letters become blanks; the chapters keep their
//   times and their number, and no audio or video packet changes.
// A file whose structure is not as expected is left as it is. The German
// message when the file cannot be read or written.
std::expected<void, std::string> clean_quicktime(const std::string& path);

}  // namespace blanko
