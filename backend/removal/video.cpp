#include "removal/video.h"

#include <algorithm>
#include <array>

#include "removal/matroska.h"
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

// mkvmerge reads what the file holds, mkvpropedit edits it in place.
Result<Edited> edit_with_mkvpropedit(RoadWork& work, const std::filesystem::path& mkvpropedit,
                                     const std::filesystem::path& mkvmerge) {
    std::string path = BLANKO_TRY(work.file.editable());
    auto identified = work.run(
        ProcessSpec{.program = mkvmerge.string(), .arguments = {"-J", path_argument(path)}});
    if (!identified) return Edited::No;
    auto contents = BLANKO_TRY(matroska_contents(identified->standard_output));
    ProcessSpec process{.program = mkvpropedit.string(),
                        .arguments = mkvpropedit_arguments(contents)};
    process.arguments.push_back(path_argument(path));
    auto finished = work.run(process);
    if (!finished) return Edited::No;
    // 1 means it finished with warnings; 2 that it stopped and changed nothing.
    if (finished->exit_status != 0 && finished->exit_status != 1)
        return std::unexpected(tool_failed(texts::MATROSKA_EDIT_FAILED, "mkvpropedit", finished));
    return Edited::Yes;
}

// How many attachments FFmpeg sees in the file: its fonts and whatever else
// was attached, cover pictures aside.
std::size_t attachment_count(const RoadWork& work, const std::filesystem::path& ffmpeg) {
    ProcessSpec process{.program = ffmpeg.string(),
                        .arguments = ffmpeg_input(work.kind.demuxer, work.file.path())};
    process.arguments.insert(process.arguments.end(), {"-map", "0:t?", "-c", "copy", "-f",
                                                       "streamhash", "-hash", "sha256", "-"});
    auto finished = work.run(process);
    if (!finished || finished->exit_status != 0) return 0;
    return stream_kinds(finished->standard_output).size();
}

Result<void> remux_with_ffmpeg(RoadWork& work, const std::filesystem::path& ffmpeg,
                               const std::vector<char>& kinds) {
    std::string output = work.file.new_file("remux");
    ProcessSpec process{.program = ffmpeg.string(),
                        .arguments = ffmpeg_input(work.kind.demuxer, work.file.path())};
    // Every stream that is played copied, cover pictures not; no metadata
    // of the file, its streams or its chapters (the chapters' times stay);
    // bit-exact, so that the muxer writes no version string and no random
    // numbers of its own.
    auto maps = played_stream_maps();
    process.arguments.insert(process.arguments.end(), maps.begin(), maps.end());
    process.arguments.insert(process.arguments.end(), {"-c", "copy", "-map_metadata", "-1"});
    // FFmpeg cannot tell a font from any other attachment; with subtitles,
    // which may need them, every attachment stays, with its own file name
    // and type, without which Matroska cannot store it.
    std::size_t attachments = 0;
    if (std::ranges::find(kinds, 's') != kinds.end()) attachments = attachment_count(work, ffmpeg);
    if (attachments > 0) process.arguments.insert(process.arguments.end(), {"-map", "0:t"});
    for (std::size_t index = 0; index < attachments; ++index)
        process.arguments.insert(
            process.arguments.end(),
            {"-map_metadata:s:t:" + std::to_string(index), "0:s:t:" + std::to_string(index)});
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

// A Matroska file that mkvpropedit cannot edit, because it or mkvmerge is
// missing or cannot be started, is remuxed like an AVI file. The check
// measured the streams first, so FFmpeg is there.
Result<void> rewrite_without_tags(RoadWork& work) {
    if (work.kind.demuxer == "matroska") {
        auto mkvpropedit = work.tools.mkvpropedit();
        auto mkvmerge = work.tools.mkvmerge();
        if (mkvpropedit && mkvmerge &&
            BLANKO_TRY(edit_with_mkvpropedit(work, *mkvpropedit, *mkvmerge)) == Edited::Yes)
            return {};
    }
    return remux_with_ffmpeg(work, work.tools.ffmpeg().value_or("ffmpeg"),
                             stream_kinds(work.measured));
}

}  // namespace

const Road kVideoRoad{
    .name = "video",
    .kinds = kVideoKinds,
    .check = kKeepThePlayedStreams,
    .own_step = rewrite_without_tags,
    .exiftool = ExiftoolStep::Optional,
    .read_back = ReadBack::CheckedByRoad,
};

}  // namespace blanko
