// The TIFF road: ExifTool writes the file, and since "-all=" keeps a TIFF's
// first image directory whole, it is also told to remove the descriptive
// tags of every page.
#pragma once

#include "removal/road.h"

namespace blanko {

extern const Road kTiffRoad;

// The number of image directories (TIFF pages) that the entries name
// ("IFD0", "IFD1", ...), at least one.
int image_directory_count(const TagLists& tags);

}  // namespace blanko
