#include "removal/video.h"

#include <algorithm>
#include <ranges>
#include <string_view>

#include "removal/rewrite.h"
#include "removal/stream_check.h"
#include "texts.h"

namespace blanko {

namespace {

// The kinds of stream in FFmpeg's hash lines ("0,v,SHA256=..."), in order.
std::vector<char> stream_kinds(std::string_view hash_lines) {
    std::vector<char> kinds;
    for (auto line : std::views::split(hash_lines, '\n')) {
        std::string_view text(line.begin(), line.end());
        auto comma = text.find(',');
        if (comma != std::string_view::npos && comma + 1 < text.size())
            kinds.push_back(text[comma + 1]);
    }
    return kinds;
}

std::expected<std::string, std::string> edit_with_mkvpropedit(
    const std::filesystem::path& mkvpropedit, const Replacement& replacement,
    const std::vector<char>& kinds, const ProcessRunner& run) {
    auto copy = copy_for_editing(replacement, "edit");
    if (!copy) return copy;
    ProcessSpec process{
        .program = mkvpropedit.string(),
        .arguments = {"--tags", "all:", "--chapters", "", "--edit", "info", "--delete", "title",
                      "--delete", "date", "--delete", "segment-filename", "--delete",
                      "prev-filename", "--delete", "next-filename",
                      // Both are required elements; empty, they name no program.
                      "--set", "muxing-application=", "--set", "writing-application="},
    };
    // Attachments (fonts, covers) are streams to FFmpeg but not tracks.
    int track = 0;
    for (char kind : kinds) {
        if (kind == 't') continue;
        process.arguments.insert(
            process.arguments.end(),
            {"--edit", "track:" + std::to_string(++track), "--delete", "name"});
    }
    process.arguments.push_back(path_argument(*copy));
    auto finished = run(process);
    if (!finished)
        return std::unexpected(std::string(texts::MATROSKA_EDIT_FAILED) + finished.error());
    // 1 means it finished with warnings; 2 that it stopped and changed nothing.
    if (finished->exit_status != 0 && finished->exit_status != 1)
        return std::unexpected(std::string(texts::MATROSKA_EDIT_FAILED) + tool_reason(*finished));
    return copy;
}

std::expected<std::string, std::string> remux_with_ffmpeg(
    const std::filesystem::path& ffmpeg, std::string_view format, const std::string& path,
    const Replacement& replacement, const std::vector<char>& kinds, const ProcessRunner& run) {
    std::string output = replacement.path_for("remux");
    ProcessSpec process{.program = ffmpeg.string(), .arguments = ffmpeg_input(format, path)};
    // Every stream copied; no metadata of the file, its streams or its
    // chapters (the chapters' times stay); bit-exact, so that the muxer
    // writes no version string of its own.
    process.arguments.insert(process.arguments.end(),
                             {"-map", "0", "-c", "copy", "-map_metadata", "-1"});
    // An attachment needs its file name and type, or Matroska cannot store it.
    if (std::ranges::find(kinds, 't') != kinds.end())
        process.arguments.insert(process.arguments.end(), {"-map_metadata:s:t", "0:s:t"});
    process.arguments.insert(process.arguments.end(),
                             {"-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a",
                              "+bitexact", "-f", std::string(format), "-n", "file:" + output});
    auto finished = run(process);
    if (!finished) return std::unexpected(std::string(texts::REMUX_FAILED) + finished.error());
    if (finished->exit_status != 0)
        return std::unexpected(std::string(texts::REMUX_FAILED) + tool_reason(*finished));
    return output;
}

}  // namespace

std::expected<void, std::string> clean_video(const Tools& tools, const std::string& path,
                                             const ProcessRunner& run) {
    return clean_video(VideoTools{.ffmpeg = tools.ffmpeg(), .mkvpropedit = tools.mkvpropedit()},
                       path, run);
}

std::expected<void, std::string> clean_video(const VideoTools& tools, const std::string& path,
                                             const ProcessRunner& run) {
    const auto& ffmpeg = tools.ffmpeg;
    if (!ffmpeg) return {};
    std::string format = ffmpeg_format(path);
    // The first start of FFmpeg tells whether it can run at all.
    auto original = run(stream_hash_process(*ffmpeg, format, path, Streams::All));
    if (!original) return {};
    if (original->exit_status != 0 || original->standard_output.empty())
        return std::unexpected(std::string(texts::STREAMS_UNREADABLE) + tool_reason(*original));
    auto kinds = stream_kinds(original->standard_output);

    auto replacement = begin_rewrite(path);
    if (!replacement) return std::unexpected(replacement.error());
    auto mkvpropedit = format == "matroska" ? tools.mkvpropedit : std::nullopt;
    auto result = mkvpropedit ? edit_with_mkvpropedit(*mkvpropedit, *replacement, kinds, run)
                              : remux_with_ffmpeg(*ffmpeg, format, path, *replacement, kinds, run);
    if (!result) return std::unexpected(result.error());

    auto cleaned = stream_hashes(*ffmpeg, format, *result, Streams::All, run);
    if (!cleaned) return std::unexpected(cleaned.error());
    if (*cleaned != original->standard_output)
        return std::unexpected(std::string(texts::STREAMS_CHANGED));
    return finish_rewrite(*replacement, *result);
}

}  // namespace blanko
