#include "removal/video.h"

#include <algorithm>
#include <array>

#include "removal/stream_check.h"
#include "system/expected.h"
#include "texts.h"

namespace blanko {

namespace {

constexpr auto kVideoKinds = std::to_array<FileKind>({
    {.extension = "avi", .demuxer = "avi"},
    {.extension = "mkv", .demuxer = "matroska"},
});

// Whether mkvpropedit could be started at all.
enum class Edited : bool { No, Yes };

Result<Edited> edit_with_mkvpropedit(RoadWork& work, const std::filesystem::path& mkvpropedit,
                                     const std::vector<char>& kinds) {
    std::string path = BLANKO_TRY(work.file.editable());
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
    process.arguments.push_back(path_argument(path));
    auto finished = work.run(process);
    if (!finished) return Edited::No;
    // 1 means it finished with warnings; 2 that it stopped and changed nothing.
    if (finished->exit_status != 0 && finished->exit_status != 1)
        return std::unexpected(tool_failed(texts::MATROSKA_EDIT_FAILED, "mkvpropedit", finished));
    return Edited::Yes;
}

Result<void> remux_with_ffmpeg(RoadWork& work, const std::filesystem::path& ffmpeg,
                               const std::vector<char>& kinds) {
    std::string output = work.file.new_file("remux");
    ProcessSpec process{.program = ffmpeg.string(),
                        .arguments = ffmpeg_input(work.kind.demuxer, work.file.path())};
    // Every stream copied; no metadata of the file, its streams or its
    // chapters (the chapters' times stay); bit-exact, so that the muxer
    // writes no version string of its own.
    process.arguments.insert(process.arguments.end(),
                             {"-map", "0", "-c", "copy", "-map_metadata", "-1"});
    // An attachment needs its file name and type, or Matroska cannot store it.
    if (std::ranges::find(kinds, 't') != kinds.end())
        process.arguments.insert(process.arguments.end(), {"-map_metadata:s:t", "0:s:t"});
    process.arguments.insert(
        process.arguments.end(),
        {"-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact", "-f",
         std::string(work.kind.demuxer), "-n", "file:" + output});
    auto finished = work.run(process);
    if (!finished || finished->exit_status != 0)
        return std::unexpected(tool_failed(texts::REMUX_FAILED, "FFmpeg", finished));
    work.file.take(output);
    return {};
}

// A Matroska file that mkvpropedit cannot edit, because it is missing or
// cannot be started, is remuxed like an AVI file. The check measured every
// stream first, so FFmpeg is there.
Result<void> rewrite_without_tags(RoadWork& work) {
    auto kinds = stream_kinds(work.measured);
    auto mkvpropedit = work.kind.demuxer == "matroska" ? work.tools.mkvpropedit() : std::nullopt;
    if (mkvpropedit && BLANKO_TRY(edit_with_mkvpropedit(work, *mkvpropedit, kinds)) == Edited::Yes)
        return {};
    return remux_with_ffmpeg(work, work.tools.ffmpeg().value_or("ffmpeg"), kinds);
}

}  // namespace

const Road kVideoRoad{
    .name = "video",
    .kinds = kVideoKinds,
    .check = kKeepEveryStream,
    .own_step = rewrite_without_tags,
    .exiftool = ExiftoolStep::Optional,
    .read_back = ReadBack::CheckedByRoad,
};

}  // namespace blanko
