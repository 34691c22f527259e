// The TIFF road: our own writer rebuilds the file with only the fields of
// its pictures (tiff_container). A TIFF it does not understand is written by
// ExifTool, which, since "-all=" keeps a TIFF's first image directory whole,
// is also told to remove the descriptive tags of every page.
#pragma once

#include "removal/road.h"

namespace blanko {

extern const Road kTiffRoad;

// The number of image directories (TIFF pages) that the entries name
// ("IFD0", "IFD1", ...), at least one.
int image_directory_count(const TagLists& tags);

}  // namespace blanko
