/*
 * Hand-written mkvmerge reports in JSON are parsed by matroska_contents, and the mkvpropedit
 * arguments built from the result are inspected; neither program is run. identification and
 * attachment assemble the reports, so a case needs to name only the subtitle codec and the
 * attached file. The tests cover which attachments stay, how tracks and numbers are rewritten, and
 * how unusable reports are refused.
 */
#include "removal/matroska.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace blanko {
namespace {

// mkvmerge's identification, reduced to what the road reads.
std::string identification(std::string_view subtitle_codec, std::string_view attachments) {
    // The fragment brings its own leading comma because it follows the audio track; without a
    // codec the report has two tracks.
    std::string subtitle = subtitle_codec.empty()
                               ? ""
                               : R"(,{"type":"subtitles","properties":{"number":3,"codec_id":")" +
                                     std::string(subtitle_codec) + R"("}})";
    return R"({"container":{"recognized":true,"supported":true,"type":"Matroska"},)"
           R"("tracks":[{"type":"video","properties":{"number":1,"codec_id":"V_MPEG4/ISO/AVC"}},)"
           R"({"type":"audio","properties":{"number":2,"codec_id":"A_FLAC"}})" +
           subtitle + R"(],"attachments":[)" + std::string(attachments) + "]}";
}

std::string attachment(std::uint64_t uid, std::string_view type, std::string_view name) {
    return R"({"content_type":")" + std::string(type) + R"(","file_name":")" + std::string(name) +
           R"(","description":"Foto von Max","properties":{"uid":)" + std::to_string(uid) + "}}";
}

TEST(Matroska, only_the_fonts_a_styled_subtitle_draws_with_stay) {
    struct Case {
        const char* name;
        std::string subtitle_codec;
        std::string attachment;
        bool kept;
    };
    // A font needs both conditions to stay: it is known by its content type or, failing that, by
    // its file ending in either case, and there is an ASS or SSA subtitle. Plain text subtitles do
    // not keep it.
    const std::vector<Case> cases{
        {"font with ASS subtitles", "S_TEXT/ASS", attachment(7, "font/ttf", "Schrift.ttf"), true},
        {"OpenType font with SSA subtitles", "S_TEXT/SSA",
         attachment(7, "application/vnd.ms-opentype", "Zwei.otf"), true},
        {"font of unknown type by its name", "S_TEXT/ASS",
         attachment(7, "application/octet-stream", "Drei.TTF"), true},
        {"font without subtitles", "", attachment(7, "application/x-truetype-font", "S.ttf"),
         false},
        {"font with plain subtitles", "S_TEXT/UTF8", attachment(7, "font/otf", "S.otf"), false},
        {"cover picture", "S_TEXT/ASS", attachment(7, "image/jpeg", "cover.jpg"), false},
        {"notes", "S_TEXT/ASS", attachment(7, "text/plain", "notizen.txt"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto contents = matroska_contents(identification(c.subtitle_codec, c.attachment));
        ASSERT_TRUE(contents.has_value());
        ASSERT_EQ(contents->attachments.size(), 1u);
        EXPECT_EQ(keeps_attachment(*contents, contents->attachments[0]), c.kept);
        auto arguments = mkvpropedit_arguments(*contents);
        // The option and its value must stand next to each other, hence the search for the pair;
        // an empty range means it was not found. =7 selects the attachment by its uid. Exactly one
        // of deleting and updating is expected for each case.
        auto deleted =
            std::ranges::search(arguments, std::vector<std::string>{"--delete-attachment", "=7"});
        EXPECT_EQ(deleted.empty(), c.kept);
        auto updated =
            std::ranges::search(arguments, std::vector<std::string>{"--update-attachment", "=7"});
        EXPECT_EQ(updated.empty(), !c.kept);
    }
}

TEST(Matroska, every_track_loses_its_name_and_gets_a_fresh_number) {
    auto contents =
        matroska_contents(identification("S_TEXT/ASS", attachment(7, "font/ttf", "Schrift.ttf")));
    ASSERT_TRUE(contents.has_value());
    ASSERT_EQ(contents->tracks.size(), 3u);
    std::uint64_t next = 0x100;
    // Counting up from 0x100 in place of random numbers makes the arguments predictable, and shows
    // the order in which numbers are drawn.
    auto arguments = mkvpropedit_arguments(*contents, [] {
        static std::uint64_t counter = 0x100;
        return counter++;
    });
    for (int track = 1; track <= 3; ++track) {
        SCOPED_TRACE(track);
        auto edit = std::ranges::find(arguments, "track:@" + std::to_string(track));
        ASSERT_NE(edit, arguments.end());
        // The edit and the four arguments after it are read below, so they must exist.
        ASSERT_GE(arguments.end() - edit, 5);
        EXPECT_EQ(*(edit + 1), "--delete");
        EXPECT_EQ(*(edit + 2), "name");
        EXPECT_EQ(*(edit + 3), "--set");
        EXPECT_TRUE((edit + 4)->starts_with("track-uid=")) << *(edit + 4);
    }
    // The segment's 128 bits are made of the first two numbers, 0x100 and 0x101, as 16 hex digits
    // each. The three tracks come next, so the font gets the sixth number, 0x105, written in
    // decimal as 261.
    EXPECT_NE(std::ranges::find(arguments, "segment-uid=00000000000001000000000000000101"),
              arguments.end());
    EXPECT_NE(std::ranges::find(arguments, std::to_string(next + 5)), arguments.end())
        << "the kept font's fresh number";
    // The report describes the font as a photo, text that is metadata even on an attachment that
    // stays; an empty value overwrites it.
    auto description = std::ranges::find(arguments, "--attachment-description");
    ASSERT_NE(description, arguments.end());
    EXPECT_EQ(*(description + 1), "");
}

TEST(Matroska, a_report_of_no_matroska_file_is_a_german_failure_with_mkvmerges_words) {
    // Three kinds of report are refused: a file mkvmerge does not recognise, text that is not
    // JSON, and a recognised container of another type.
    auto contents = matroska_contents(
        R"({"container":{"recognized":false,"supported":false},"errors":["Datei kaputt"]})");
    ASSERT_FALSE(contents.has_value());
    EXPECT_EQ(failure_message(contents.error()),
              "Nicht bereinigt, die Datei ist unverändert: Bearbeiten des Videos fehlgeschlagen "
              "(mkvmerge: Datei kaputt)");
    EXPECT_FALSE(matroska_contents("kein JSON").has_value());
    EXPECT_FALSE(matroska_contents(R"({"container":{"recognized":true,"supported":true,)"
                                   R"("type":"AVI"}})")
                     .has_value());
}

}  // namespace
}  // namespace blanko
