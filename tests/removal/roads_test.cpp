/*
 * Checks how a path is matched to the road that cleans it, and what the roads rest on. The first
 * tests ask road_for and walk the table from roads(), holding each entry against the lookups that
 * use it. Others count the page directories of a TIFF from tags already read and look at where
 * FFmpeg is found. The last one runs clean_one with a process runner that pretends FFmpeg is
 * missing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "removal/pipeline.h"
#include "removal/removal.h"
#include "removal/road.h"
#include "removal/stream_check.h"
#include "removal/tiff.h"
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

// Upper and lower case must not matter, and only the last extension decides: "Memo.mp3.bak" goes
// to the general road.
TEST(Roads, audio_video_quicktime_and_web_pages_take_their_own_roads_by_extension) {
    const std::vector<std::pair<std::string, std::string_view>> cases{
        {"/a/Memo.MP3", "audio"},     {"/a/Lied.flac", "audio"},    {"/a/Diktat.wav", "audio"},
        {"/a/Notiz.aiff", "audio"},   {"/a/Sprache.aac", "audio"},  {"/a/Lied.m4a", "quicktime"},
        {"/a/Clip.avi", "video"},     {"/a/Film.MKV", "video"},     {"/a/Clip.mp4", "quicktime"},
        {"/a/Clip.MOV", "quicktime"}, {"/a/Clip.m4v", "quicktime"}, {"/a/Seite.html", "web page"},
        {"/a/Brief.HTM", "web page"}, {"/a/Scan.tif", "tiff"},      {"/a/Memo.mp3.bak", "general"},
        {"/a/Plan.SVG", "svg"},
    };
    for (const auto& [path, road] : cases) EXPECT_EQ(road_for(path).name, road) << path;
}

// The table itself: every extension belongs to one road, the general road
// comes last, the folder walk takes exactly the table's extensions (among
// them every kind the page promises), and each road's FFmpeg check names
// FFmpeg's format for each of its kinds.
TEST(Roads, the_table_gives_each_extension_one_road_and_the_walk_takes_exactly_these) {
    auto table = roads();
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table.back()->name, "general");
    std::set<std::string_view> extensions;
    for (const Road* road : table) {
        SCOPED_TRACE(road->name);
        EXPECT_FALSE(road->kinds.empty());
        for (const FileKind& kind : road->kinds) {
            // The set spans all roads, so an extension listed twice, in one road or in two, makes
            // the insertion fail and names itself.
            EXPECT_TRUE(extensions.insert(kind.extension).second) << kind.extension;
            std::string name = "/a/Datei." + std::string(kind.extension);
            EXPECT_EQ(&road_for(name), road) << name;
            // Addresses are compared, not contents: both lookups have to hand out the table's own
            // objects, never copies.
            EXPECT_EQ(&kind_for(*road, name), &kind);
            EXPECT_TRUE(taken_from_folders(name)) << name;
            // The road's measure function tells whether its check hashes packets. Exactly then the
            // kind needs a demuxer name, and otherwise the name must be empty.
            bool hashes_packets = road->check.measure == kKeepTheSound.measure ||
                                  road->check.measure == kKeepEveryStream.measure ||
                                  road->check.measure == kKeepThePlayedStreams.measure;
            EXPECT_EQ(hashes_packets, !kind.demuxer.empty()) << name;
        }
        // A road that changes a file must be able to say what it kept.
        if (road->own_step) {
            // A road with an own step but no measure would change files with nothing to compare
            // before and after.
            EXPECT_NE(road->check.measure, nullptr);
        }
    }
    for (std::string_view extension :
         {"pdf",  "docx", "xlsx", "pptx", "docm", "xlsm", "pptm", "jpg", "jpeg", "png", "tif",
          "tiff", "heic", "heif", "webp", "gif",  "bmp",  "mp4",  "mov", "m4v",  "avi", "mkv",
          "mp3",  "flac", "wav",  "m4a",  "aac",  "aiff", "html", "htm", "svg",  "ogg", "oga",
          "opus", "odt",  "ods",  "odp",  "odg",  "ott",  "ots",  "otp", "otg"})
        EXPECT_TRUE(extensions.contains(extension)) << extension;
    // road_for still answers with the general road for these names, so it cannot tell whether the
    // folder walk takes a file; taken_from_folders does that.
    for (std::string_view name : {"/a/notes.txt", "/a/Bild", "/a/Bild.", "/a/Bild.jpg.bak"}) {
        EXPECT_FALSE(taken_from_folders(name)) << name;
        EXPECT_EQ(road_for(name).name, "general") << name;
    }
}

// Only groups named IFD plus digits alone count, in whatever order they come: IFD0, IFD2 and IFD1
// make 3, while ExifIFD, IFDx, IFD1a and SubIFD3 add nothing. Without a match the answer is 1, not
// 0.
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
    // An empty file is enough to be picked, since only the path is compared and nothing runs it.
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
    // Stands in for the start of a process: a program whose path ends in "/ffmpeg" fails with the
    // system's text for a file not found, and other tools run as usual.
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
        // The outcome is a success with nothing removed, not an error, so a caller has to look at
        // the count to see that the file is as before.
        EXPECT_EQ(outcome->removed, 0u);
        EXPECT_EQ(read_file(path), before);
    }
    // Neither the failed start of FFmpeg nor the general road may leave a temporary file beside
    // the originals.
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"Clip.avi", "Memo.mp3"}));
}

}  // namespace
}  // namespace blanko
