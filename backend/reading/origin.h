// Where a file came from, as the file system keeps it beside the file:
// browsers note the download address and the page that led there, some mail
// programs the sender. It is not in the file's bytes, so ExifTool never
// shows it, yet it travels with the file (a copy, an archive, a stick).
#pragma once

#include <string>
#include <vector>

#include "blanko.h"

namespace blanko {

// The origin attributes of what `path` leads to, as private entries of the
// group "Herkunft"; nothing when it has none or they cannot be read.
std::vector<MetaItem> origin_entries(const std::string& path);

}  // namespace blanko
