// The QuickTime road's own step for what ExifTool cannot write in a
// QuickTime or MP4 file: the maker's code in its track descriptions ("appl"
// from an iPhone or a Mac, "FFMP" from FFmpeg, shown as Vendor ID), the
// names of its handlers and tracks, and the titles of its chapters, which
// are text samples in a track of their own.
#pragma once

#include <string>

#include "removal/road.h"

namespace blanko {

// MP4, MOV, M4V and M4A: ExifTool cleans them, with the header dates set to
// zero (they cannot be removed); this road's own step first blanks what
// ExifTool cannot write.
extern const Road kQuickTimeRoad;

// Edits the file in place, without moving a byte:
// - the vendor field of every video and sound sample description and the
//   manufacturer field of every handler become zeros. MP4 defines both as
//   reserved zeros and players read neither.
// - every handler's name becomes zeros, which reads as an empty name, and
//   every track's name (its user data "name") free space: both are free
//   text that players show at most as a label.
// - every chapter title's letters become blanks; the chapters keep their
//   times and their number, and no audio or video packet changes.
// A file whose structure is not as expected is left as it is.
Result<void> clean_quicktime(const std::string& path);

// Cleans a movie that another road split off the user's file (a motion
// photo's video) as this road cleans a file of its own: `path`, a file of the
// private folder, is blanked in place and written anew by ExifTool to
// `output`, and every packet must be as it was. A movie whose packets cannot
// be checked (FFmpeg is missing) is not cleaned.
Result<void> clean_embedded_movie(const RoadWork& work, const std::string& path,
                                  const std::string& output);

}  // namespace blanko
