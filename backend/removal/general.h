// The general road: ExifTool alone writes the file without its tags. It
// takes the photos and every file that no other road takes.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "removal/road.h"

namespace blanko {

extern const Road kGeneralRoad;

// A writer of our own for a photo container: the photo without its metadata,
// or nothing when it does not fully understand the bytes.
using ContainerWriter = std::optional<std::string> (*)(std::string_view bytes);

// A road's own step with such a writer, many times faster than ExifTool's
// rewrite: a file that begins with one of `signatures`, is small enough to be
// held in memory and is understood by `writer` is written anew, and ExifTool
// then only reads the result. Any other file is left to ExifTool.
Result<void> rewrite_photo_container(RoadWork& work, std::span<const std::string_view> signatures,
                                     ContainerWriter writer);

}  // namespace blanko
