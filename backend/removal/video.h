// The video road: AVI and Matroska files, which ExifTool cannot write,
// rewritten without their tags, titles and chapter names, every audio, video
// and subtitle packet kept as it was.
//
// A Matroska file is edited by mkvpropedit, which keeps the file's structure
// (cues, languages, the fonts its subtitles need) and only drops what names,
// dates or identifies it (see matroska.h); cover pictures and other
// attachments go. An AVI file, or a Matroska file without mkvpropedit and
// mkvmerge, is remuxed by FFmpeg (stream copy, bit-exact, no metadata).
#pragma once

#include "removal/road.h"

namespace blanko {

extern const Road kVideoRoad;

}  // namespace blanko
