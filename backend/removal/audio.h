// The audio road: every tag block of an MP3, AAC, FLAC, WAV or AIFF file
// removed with TagLib, the sound kept byte for byte.
#pragma once

#include <expected>
#include <string>

#include "blanko.h"
#include "system/process.h"

namespace blanko {

// Removes the tags on a copy beside the file, checks with FFmpeg that every
// audio packet is still the same, and only then replaces the file. Without
// FFmpeg nothing can be checked and the road stands aside (success, file
// unchanged). The German message on failure; the file is then unchanged.
std::expected<void, std::string> clean_audio(const Tools& tools, const std::string& path,
                                             const ProcessRunner& run = run_process);

}  // namespace blanko
