/*
 * Compares the streams of two files through the text FFmpeg's streamhash muxer prints. A check
 * first calls measure() on one file and keeps the hash lines, then compare() hashes the other file
 * with the same stream selection and demands identical text. Both build their command with
 * stream_hash_process(), so the two outputs can differ only through the files. The remaining
 * functions supply FFmpeg arguments, read stream kinds from hash lines and turn a failed run into
 * a message.
 */
#include "removal/stream_check.h"

#include <ranges>
#include <utility>

#include "texts.h"

namespace blanko {

namespace {

enum class Streams { All, Audio, Played };

ProcessSpec stream_hash_process(const std::filesystem::path& ffmpeg, std::string_view demuxer,
                                const std::string& path, Streams streams) {
    ProcessSpec process{.program = ffmpeg.string(), .arguments = ffmpeg_input(demuxer, path)};
    std::vector<std::string> maps{"-map", streams == Streams::Audio ? "0:a" : "0"};
    // The played streams need several maps, so they replace the single one. Unlike those, "0:a"
    // has no "?", so FFmpeg fails on a file without sound.
    if (streams == Streams::Played) maps = played_stream_maps();
    process.arguments.insert(process.arguments.end(), maps.begin(), maps.end());
    process.arguments.insert(process.arguments.end(),
                             {"-c", "copy", "-f", "streamhash", "-hash", "sha256", "-"});
    return process;
}

// The hash lines of the file. Nothing when FFmpeg is not there to run: the
// road then stands aside.
Result<std::optional<std::string>> measure(const RoadWork& work, const std::string& path,
                                           Streams streams) {
    auto ffmpeg = work.tools.ffmpeg();
    if (!ffmpeg) return std::nullopt;
    auto finished = work.run(stream_hash_process(*ffmpeg, work.kind.demuxer, path, streams));
    // A run that could not start counts like a missing FFmpeg and gives no measurement, whereas a
    // run that fails or prints nothing is an error.
    if (!finished) return std::nullopt;
    if (finished->exit_status != 0 || finished->standard_output.empty())
        return std::unexpected(tool_failed(texts::STREAMS_UNREADABLE, "FFmpeg", finished));
    return std::move(finished->standard_output);
}

Result<void> compare(const RoadWork& work, const std::string& measured, const std::string& path,
                     Streams streams) {
    // Measured, so FFmpeg was there a moment ago.
    auto ffmpeg = work.tools.ffmpeg().value_or("ffmpeg");
    auto finished = work.run(stream_hash_process(ffmpeg, work.kind.demuxer, path, streams));
    // Here a run that could not start is a failure too: a measurement exists, and passing without
    // a comparison would leave the result unchecked.
    if (!finished || finished->exit_status != 0 || finished->standard_output.empty())
        return std::unexpected(tool_failed(texts::STREAMS_UNREADABLE, "FFmpeg", finished));
    // Each line carries the stream's index and kind beside its hash, so an added, lost or
    // reordered stream fails as surely as a changed packet.
    if (finished->standard_output != measured)
        return std::unexpected(not_cleaned(std::string(texts::STREAMS_CHANGED)));
    return {};
}

}  // namespace

const Check kKeepTheSound{
    .measure = [](const RoadWork& work,
                  const std::string& path) { return measure(work, path, Streams::Audio); },
    .compare =
        [](const RoadWork& work, const std::string& measured, const std::string& path) {
            return compare(work, measured, path, Streams::Audio);
        },
};

const Check kKeepEveryStream{
    .measure = [](const RoadWork& work,
                  const std::string& path) { return measure(work, path, Streams::All); },
    .compare = [](const RoadWork& work, const std::string& measured,
                  const std::string& path) { return compare(work, measured, path, Streams::All); },
};

const Check kKeepThePlayedStreams{
    .measure = [](const RoadWork& work,
                  const std::string& path) { return measure(work, path, Streams::Played); },
    .compare =
        [](const RoadWork& work, const std::string& measured, const std::string& path) {
            return compare(work, measured, path, Streams::Played);
        },
};

// The order of the maps numbers the hashed streams: a file holding sound first and video second
// still yields "0,v" and then "1,a". Results whose container orders the kinds differently
// therefore stay comparable.
std::vector<std::string> played_stream_maps() {
    // "V" is video that is not a cover picture; "?": a file may have none.
    return {"-map", "0:V?", "-map", "0:a?", "-map", "0:s?", "-map", "0:d?"};
}

std::vector<std::string> ffmpeg_input(std::string_view demuxer, const std::string& path) {
    return {"-nostdin", "-hide_banner", "-loglevel",          "error", "-protocol_whitelist",
            "file",     "-f",           std::string(demuxer), "-i",    "file:" + path};
}

std::vector<char> stream_kinds(std::string_view hash_lines) {
    std::vector<char> kinds;
    for (auto line : std::views::split(hash_lines, '\n')) {
        std::string_view text(line.begin(), line.end());
        auto comma = text.find(',');
        // In "0,v,SHA256=..." the first comma is at 1, so the kind is the character at 2, 'v'.
        // Lines without a comma, such as the empty piece after the final newline, add nothing.
        if (comma != std::string_view::npos && comma + 1 < text.size())
            kinds.push_back(text[comma + 1]);
    }
    return kinds;
}

Failure tool_failed(std::string_view reason, std::string_view tool,
                    const std::expected<ProcessOutput, std::string>& finished) {
    return not_cleaned(texts::with_tool_message(
        reason, tool, finished ? tool_reason(*finished) : finished.error()));
}

std::string tool_reason(const ProcessOutput& output) {
    // Tested first, so whatever an aborted tool wrote on standard error is not shown.
    if (output.exit_status < 0) return std::string(texts::TOOL_ABORTED);
    std::string_view text = output.standard_error;
    // Without this trimming, a message ending in a newline would give an empty last line:
    // "a\nb\r\n" becomes "a\nb", and the result is "b".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    if (text.empty()) return texts::tool_exit_status(output.exit_status);
    auto line_start = text.find_last_of('\n');
    return std::string(line_start == std::string_view::npos ? text : text.substr(line_start + 1));
}

}  // namespace blanko
