// The encoder's name in a FLAC file's comment block ("reference libFLAC
// 1.3.3", "Lavf59.27.100"), which TagLib keeps when it removes the comments.
#pragma once

#include <string>

#include "system/failure.h"

namespace blanko {

// Empties the vendor string of the file's comment block, in place: the block
// shrinks to its eight-byte minimum and a padding block of zeros fills the
// rest, so no other byte moves. A file without such a block, or with a vendor
// too short to make room for the padding block's header, is left as it is.
Result<void> blank_flac_vendor(const std::string& path);

}  // namespace blanko
