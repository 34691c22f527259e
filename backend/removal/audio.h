// The audio road: every tag block of an MP3, AAC, FLAC, WAV or AIFF file
// (ID3v1, ID3v2, APE, Vorbis comments, pictures, RIFF and AIFF text chunks),
// which ExifTool cannot write, removed: with TagLib, and a WAV or AIFF
// file's chunks in one pass of our own; the sound kept byte for byte, as
// FFmpeg's packet hashes show. M4A is not among them: ExifTool
// rewrites its item list itself, on the QuickTime road.
#pragma once

#include "removal/road.h"

namespace blanko {

extern const Road kAudioRoad;

}  // namespace blanko
