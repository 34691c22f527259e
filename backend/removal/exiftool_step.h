// The ExifTool step, which the general road is and most other roads end
// with: ExifTool writes the working file anew without its tags.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "removal/road.h"

namespace blanko {

// ExifTool's arguments before its output ("-o" and a name, which the caller
// adds) and the path: every tag removed ("-all="), except what decides how
// an image is shown (the colour profile, the orientation, PNG's gamma), and
// a road's own `extra` arguments.
std::vector<std::string> removal_arguments(const std::vector<std::string>& extra = {});

// ExifTool writing `input` without its tags to `output`, a new file in a
// private folder, the input path last. ExifTool reads "%d", "%f" and the
// like in an output name as parts of the input's name, so where the output's
// path holds a "%" it runs in the output's folder and is given the output's
// bare file name (which holds none).
ProcessSpec exiftool_removal(const Tools& tools, const std::string& input,
                             const std::string& output, const std::vector<std::string>& extra = {});

// Runs the step on the working file as the road's entry says.
Result<void> exiftool_step(RoadWork& work, const Road& road);

}  // namespace blanko
