// Small media files made by FFmpeg for the tests of the audio and video
// roads, and what the tests ask of a cleaned file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"

namespace blanko::test {

// Half a second of a sine tone written by FFmpeg with the given output
// options (tags, muxer flags) to `name` in the folder.
std::string make_audio(const TempDir& dir, std::string_view name,
                       const std::vector<std::string>& options);

// Half a second of a test picture with a sine tone, encoded as the options
// say (codecs, tags, chapters) into `name` in the folder.
std::string make_video(const TempDir& dir, std::string_view name,
                       const std::vector<std::string>& options);

// FFmpeg's hash of every stream's packets ("0,v,SHA256=..." lines); only the
// sound with `audio_only`.
std::string packet_hashes(const std::string& path, bool audio_only = false);

// Whether FFmpeg decodes every stream of the file without a word of complaint.
bool decodes_cleanly(const std::string& path);

// The values a test planted, none of which may survive cleaning: not among
// the entries of the cleaned file and nowhere in its bytes.
void expect_none_left(const std::string& path, const std::vector<std::string>& planted);

}  // namespace blanko::test
