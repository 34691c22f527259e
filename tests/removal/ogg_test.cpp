/*
 * Makes Ogg sound files with FFmpeg's codecs, plants comments and a cover in them, and puts them
 * through reading and cleaning. The first test reads the tags, cleans the file in place and then
 * compares the result with what it noted before: item count, packet hashes, raw bytes and folder
 * listing. The second looks only at what reading lists. The third gives the cleaner input it has
 * to refuse and expects an error while the file keeps its bytes. Every case works in a temporary
 * folder of its own, so the folder listing also shows leftover working files.
 */
#include <gtest/gtest.h>

#include "reading/reading.h"
#include "removal/pipeline.h"
#include "support/media_fixtures.h"

namespace blanko {
namespace {

using test::decodes_cleanly;
using test::expect_none_left;
using test::folder_entries;
using test::make_audio;
using test::ogg_cover_comment;
using test::packet_hashes;
using test::read_file;
using test::real_tools;
using test::TempDir;
using test::write_file;

// What a voice recorder or a browser's recording writes, and a cover.
std::vector<std::string> recorder_comments(std::vector<std::string> codec) {
    std::vector<std::string> options{
        "-metadata", "artist=Max Mustermann",
        "-metadata", "title=Sprachmemo Geheim",
        "-metadata", "date=2023-05-01",
        "-metadata", "location=+48.1370+011.5750",
        "-metadata", "comment=/home/max/Aufnahmen/memo.ogg",
        "-metadata", ogg_cover_comment("Titelbild von Max"),
    };
    options.insert(options.end(), codec.begin(), codec.end());
    return options;
}

TEST(OggRoad, every_comment_and_cover_goes_and_every_sound_packet_stays) {
    struct Case {
        const char* name;
        std::vector<std::string> codec;
    };
    const std::vector<Case> cases{
        {"Vorbis.ogg", {"-c:a", "libvorbis"}},
        {"Browser.opus", {"-c:a", "libopus"}},
        {"Diktat.oga", {"-c:a", "flac", "-f", "ogg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = make_audio(dir, c.name, recorder_comments(c.codec));
        // The hash has to be taken now: cleaning works on this same path, so afterwards there is
        // no original left to compare with.
        std::string sound = packet_hashes(path, true);
        auto before = read_tags(real_tools(), path);
        ASSERT_TRUE(before.has_value()) << before.error();
        // Six comments are planted, the cover among them. Without a lower bound, a reader that
        // finds nothing would make the later comparison of counts pass as 0 == 0.
        ASSERT_GE(before->private_items.size(), 5u);

        auto results = clean_files(AppHandle{}, {path}, PreserveMtime::No, WorkOnCopy::No);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].error, std::nullopt);
        // The message after << is evaluated only when the check fails, so front() is never called
        // on an empty list.
        EXPECT_TRUE(results[0].remaining.empty()) << results[0].remaining.front().tag;
        EXPECT_EQ(results[0].removed, before->private_items.size());
        // The picture travels in Base64: its description cannot be seen in
        // the bytes before cleaning, but its encoded form can.
        std::string cover = ogg_cover_comment("Titelbild von Max");
        // The cover comment is cut after its first "=", which leaves the bare Base64; any padding
        // "=" at its end stays in the searched text. "Lavf" and "Lavc" are the names FFmpeg's own
        // libraries leave as encoder marks.
        expect_none_left(path, {"Max Mustermann", "Sprachmemo Geheim", "2023", "+48.1370",
                                "/home/max", "Lavf", "Lavc", cover.substr(cover.find('=') + 1)});
        EXPECT_EQ(packet_hashes(path, true), sound);
        EXPECT_TRUE(decodes_cleanly(path));
        EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{c.name});
    }
}

TEST(OggRoad, reading_shows_the_comments_and_the_cover_of_an_ogg_file) {
    TempDir dir;
    std::string path = make_audio(dir, "Memo.opus", recorder_comments({"-c:a", "libopus"}));
    auto tags = read_tags(real_tools(), path);
    ASSERT_TRUE(tags.has_value()) << tags.error();
    // Searches values for a substring, so a planted text counts as listed whatever group or tag it
    // appears under.
    auto listed = [&](std::string_view text) {
        return std::ranges::any_of(tags->private_items, [&](const MetaItem& item) {
            return item.value.find(text) != std::string::npos;
        });
    };
    for (const char* planted : {"Max Mustermann", "+48.1370", "/home/max", "Titelbild von Max"})
        EXPECT_TRUE(listed(planted)) << planted;
}

TEST(OggRoad, a_file_that_is_no_ogg_sound_stays_as_it_was_with_a_german_message) {
    struct Case {
        const char* name;
        std::vector<std::string> options;  // none: not even a media file
    };
    const std::vector<Case> cases{
        {"Text.ogg", {}},
        // Ogg, but a video: FFmpeg reads it, the comment packet is not sound's.
        {"Film.ogg",
         {"-f", "lavfi", "-i", "testsrc=d=0.3:s=32x32", "-map", "1", "-map", "0", "-c:v",
          "libtheora", "-c:a", "libvorbis", "-metadata", "artist=Max"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir / c.name;
        // The text begins with "OggS", the mark at the start of every Ogg page, so looking at the
        // first four bytes alone would not be enough to refuse it.
        if (c.options.empty())
            write_file(path, "OggS, aber nur Text\n");
        else
            make_audio(dir, c.name, c.options);
        std::string original = read_file(path);
        auto outcome = clean_one(real_tools(), path, PreserveMtime::No, WorkOnCopy::No);
        ASSERT_FALSE(outcome.has_value());
        EXPECT_TRUE(outcome.error().starts_with("Nicht bereinigt, die Datei ist unverändert: "))
            << outcome.error();
        EXPECT_EQ(read_file(path), original);
        EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{c.name});
    }
}

}  // namespace
}  // namespace blanko
