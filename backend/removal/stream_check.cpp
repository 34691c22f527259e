#include "removal/stream_check.h"

#include <array>
#include <utility>

#include "system/file_kinds.h"
#include "texts.h"

namespace blanko {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kFormats{{
    {"mp3", "mp3"},
    {"aac", "aac"},
    {"flac", "flac"},
    {"wav", "wav"},
    {"aiff", "aiff"},
    {"avi", "avi"},
    {"mkv", "matroska"},
}};

}  // namespace

std::string ffmpeg_format(std::string_view path) {
    auto extension = lower_extension(path);
    for (const auto& [known, format] : kFormats)
        if (extension == known) return std::string(format);
    return {};
}

std::vector<std::string> ffmpeg_input(std::string_view format, const std::string& path) {
    return {"-nostdin", "-hide_banner", "-loglevel",         "error", "-protocol_whitelist",
            "file",     "-f",           std::string(format), "-i",    "file:" + path};
}

ProcessSpec stream_hash_process(const std::filesystem::path& ffmpeg, std::string_view format,
                                const std::string& path, Streams streams) {
    ProcessSpec process{.program = ffmpeg.string(), .arguments = ffmpeg_input(format, path)};
    // Cover pictures of audio files are streams too, but tags, not sound.
    process.arguments.insert(process.arguments.end(),
                             {"-map", streams == Streams::Audio ? "0:a" : "0", "-c", "copy", "-f",
                              "streamhash", "-hash", "sha256", "-"});
    return process;
}

std::string tool_reason(const ProcessOutput& output) {
    if (output.exit_status < 0) return std::string(texts::TOOL_ABORTED);
    std::string_view text = output.standard_error;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    if (text.empty()) return texts::tool_exit_status(output.exit_status);
    auto line_start = text.find_last_of('\n');
    return std::string(line_start == std::string_view::npos ? text : text.substr(line_start + 1));
}

std::expected<std::string, std::string> stream_hashes(const std::filesystem::path& ffmpeg,
                                                      std::string_view format,
                                                      const std::string& path, Streams streams,
                                                      const ProcessRunner& run) {
    auto finished = run(stream_hash_process(ffmpeg, format, path, streams));
    if (!finished)
        return std::unexpected(std::string(texts::STREAMS_UNREADABLE) + finished.error());
    if (finished->exit_status != 0 || finished->standard_output.empty())
        return std::unexpected(std::string(texts::STREAMS_UNREADABLE) + tool_reason(*finished));
    return std::move(finished->standard_output);
}

}  // namespace blanko
