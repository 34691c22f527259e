// The Ogg road: Vorbis, Opus, Speex and FLAC sound in an Ogg file (ogg,
// oga, opus), as voice recorders and browsers write it. ExifTool reads its
// comments but cannot write them; this road writes the comment packet anew
// with TagLib, empty: no comment, no picture (cover pictures are comments
// too, METADATA_BLOCK_PICTURE), and no encoder's name, which names the
// software like the comments that say so. The sound packets stay byte for
// byte, as FFmpeg's packet hashes show.
#pragma once

#include "removal/road.h"

namespace blanko {

extern const Road kOggRoad;

}  // namespace blanko
