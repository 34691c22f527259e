// What the ExifTool step of the general road removes and what it keeps.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "inspection/inspection.h"

namespace blanko {

// ExifTool's arguments before its output ("-o" and a name, which the caller
// adds) and the path: every tag removed ("-all="), except
// what decides how an image is shown (the colour profile, the orientation,
// PNG's gamma); for QuickTime files the header dates set to zero, which
// cannot be removed; for TIFF files the descriptive tags of each of the first
// `image_directories` image directories, which "-all=" keeps whole.
std::vector<std::string> removal_arguments(std::string_view path, int image_directories = 1);

// The number of image directories (TIFF pages) that the entries name
// ("IFD0", "IFD1", ...), at least one.
int image_directory_count(const TagLists& tags);

}  // namespace blanko
