// The general road: ExifTool alone writes the file without its tags. It
// takes the photos and every file that no other road takes.
#pragma once

#include "removal/road.h"

namespace blanko {

extern const Road kGeneralRoad;

}  // namespace blanko
