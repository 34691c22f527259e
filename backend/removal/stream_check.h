// The check the audio and video roads make before a rewritten file replaces
// the user's: FFmpeg hashes every packet of each stream, in the original and
// in the result, and the two lists must be the same.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "system/process.h"

namespace blanko {

enum class Streams { All, Audio };

// FFmpeg's demuxer for a file of the audio and video roads, by the file's
// extension ("matroska" for "mkv"). Naming it keeps FFmpeg from guessing the
// kind from the contents, which could make a playlist out of a "video" that
// then reads other files.
std::string ffmpeg_format(std::string_view path);

// FFmpeg's arguments that open `path` as the only input. FFmpeg reads a name
// as a URL ("concat:...", "http://..."): the "file:" prefix and the protocol
// list keep it to the file itself.
std::vector<std::string> ffmpeg_input(std::string_view format, const std::string& path);

// The FFmpeg process that prints one line per stream ("0,v,SHA256=...") with
// the hash of all its packets' data, copied, not decoded.
ProcessSpec stream_hash_process(const std::filesystem::path& ffmpeg, std::string_view format,
                                const std::string& path, Streams streams);

// What a tool said about its failure: the last line it wrote on standard
// error, or its exit status, or that it was ended by a signal.
std::string tool_reason(const ProcessOutput& output);

// The hash lines of the file, or the German message when FFmpeg cannot be
// started or cannot read the file.
std::expected<std::string, std::string> stream_hashes(const std::filesystem::path& ffmpeg,
                                                      std::string_view format,
                                                      const std::string& path, Streams streams,
                                                      const ProcessRunner& run);

}  // namespace blanko
