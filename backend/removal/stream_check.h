// "Keep the streams": the check of the roads that rewrite sound and
// pictures. FFmpeg hashes every packet of each stream, copied, not decoded,
// in the file and in the result, and the two lists must be the same.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "removal/road.h"
#include "system/process.h"

namespace blanko {

// Every audio packet (cover pictures are streams too, but tags, not sound).
extern const Check kKeepTheSound;
// Every packet of every stream.
extern const Check kKeepEveryStream;
// Every packet of the streams a player plays: video, sound, subtitles and
// data, not the cover pictures and attachments a file carries beside them.
extern const Check kKeepThePlayedStreams;

// FFmpeg's maps of the streams a player plays, in a fixed order.
std::vector<std::string> played_stream_maps();

// FFmpeg's arguments that open `path` as the only input, read as the
// `demuxer` names it. FFmpeg reads a name as a URL ("concat:...",
// "http://..."): the "file:" prefix and the protocol list keep it to the
// file itself.
std::vector<std::string> ffmpeg_input(std::string_view demuxer, const std::string& path);

// The kinds of stream in FFmpeg's hash lines ("0,v,SHA256=..."), in order:
// 'a', 'v', 's', 't' (an attachment), ...
std::vector<char> stream_kinds(std::string_view hash_lines);

// What a tool said about its failure: the last line it wrote on standard
// error, or its exit status, or that it was ended by a signal.
std::string tool_reason(const ProcessOutput& output);

// A step whose tool failed: the German reason, the tool's own words after it
// ("Neuschreiben des Videos fehlgeschlagen (FFmpeg: …)"). `finished` is the
// tool's run, or why it could not be started.
Failure tool_failed(std::string_view reason, std::string_view tool,
                    const std::expected<ProcessOutput, std::string>& finished);

}  // namespace blanko
