#include <gtest/gtest.h>

#include <algorithm>

#include "removal/exiftool_arguments.h"
#include "removal/pipeline.h"
#include "support/media_fixtures.h"
#include "system/file_system.h"

namespace blanko {
namespace {

using test::folder_entries;
using test::make_audio;
using test::make_video;
using test::read_file;
using test::real_tools;
using test::TempDir;

TEST(Roads, audio_video_quicktime_and_web_pages_take_their_own_roads_by_extension) {
    const std::vector<std::pair<std::string, Road>> cases{
        {"/a/Memo.MP3", Road::Audio},       {"/a/Lied.flac", Road::Audio},
        {"/a/Diktat.wav", Road::Audio},     {"/a/Notiz.aiff", Road::Audio},
        {"/a/Sprache.aac", Road::Audio},    {"/a/Lied.m4a", Road::QuickTime},
        {"/a/Clip.avi", Road::Video},       {"/a/Film.MKV", Road::Video},
        {"/a/Clip.mp4", Road::QuickTime},   {"/a/Clip.MOV", Road::QuickTime},
        {"/a/Clip.m4v", Road::QuickTime},   {"/a/Seite.html", Road::WebPage},
        {"/a/Brief.HTM", Road::WebPage},    {"/a/Scan.tif", Road::General},
        {"/a/Memo.mp3.bak", Road::General},
    };
    for (const auto& [path, road] : cases) EXPECT_EQ(road_for(path), road) << path;
}

TEST(Roads, the_pages_of_a_tiff_are_counted_from_the_entries_read_before) {
    auto lists = [](std::vector<std::string> groups) {
        TagLists tags;
        for (auto& group : groups) tags.technical_items.push_back(MetaItem{.group = group});
        return tags;
    };
    EXPECT_EQ(image_directory_count(lists({})), 1);
    EXPECT_EQ(image_directory_count(lists({"IFD0", "ExifIFD", "IFD2", "IFD1"})), 3);
    EXPECT_EQ(image_directory_count(lists({"IFD", "IFDx", "IFD1a", "SubIFD3"})), 1);
}

TEST(Roads, ffmpeg_is_taken_from_the_tool_directory_first_then_from_the_system) {
    TempDir dir;
    Tools without = test::empty_tool_dir(dir.path() / "leer");
    EXPECT_EQ(without.ffmpeg(), find_tool_opt("ffmpeg"));
    Tools with = test::empty_tool_dir(dir.path() / "voll");
    test::write_file(*with.tool_dir / "bin" / "ffmpeg", "");
    EXPECT_EQ(with.ffmpeg(), *with.tool_dir / "bin" / "ffmpeg");
}

// FFmpeg gone from this machine: the audio and video roads stand aside and
// the files get the general road only, which cannot write these formats.
TEST(Roads, without_ffmpeg_audio_and_video_files_get_the_general_road_only) {
    TempDir dir;
    std::vector<std::string> paths{
        make_audio(dir, "Memo.mp3", {"-metadata", "artist=Max Mustermann"}),
        make_video(dir, "Clip.avi", {"-metadata", "artist=Max Mustermann", "-c:v", "mpeg4"}),
    };
    ProcessRunner no_ffmpeg = [](const ProcessSpec& process) {
        if (process.program.ends_with("/ffmpeg"))
            return std::expected<ProcessOutput, std::string>(
                std::unexpected(system_error_text(ENOENT)));
        return run_process(process);
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        std::string before = read_file(path);
        auto outcome = clean_one(real_tools(), path, PreserveMtime::No, WorkOnCopy::No, no_ffmpeg);
        ASSERT_TRUE(outcome.has_value()) << outcome.error();
        EXPECT_EQ(outcome->removed, 0u);
        EXPECT_EQ(read_file(path), before);
    }
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"Clip.avi", "Memo.mp3"}));
}

}  // namespace
}  // namespace blanko
