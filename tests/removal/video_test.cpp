/*
 * Builds small clips full of invented private tags, cleans them in place and compares the result
 * with what was measured before. Packet hashes, identifiers and file bytes are therefore taken
 * before each cleaning, because the original is gone afterwards. Most tests look at three things:
 * the planted words are gone, the packets are unchanged, and on failure the file and its folder
 * are as they were. Tests that need a tool to be absent or to die pass clean_one their own
 * ProcessRunner, which alters one kind of call and hands the others to run_process.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "reading/reading.h"
#include "removal/pipeline.h"
#include "removal/stream_check.h"
#include "support/media_fixtures.h"

namespace blanko {
namespace {

using test::expect_none_left;
using test::folder_entries;
using test::make_matroska;
using test::make_video;
using test::packet_hashes;
using test::read_file;
using test::real_tools;
using test::run_ok;
using test::TempDir;
using test::write_file;

// What a phone or a camera writes: who, where, with what, when.
const std::vector<std::string> kPhoneTags{
    "-metadata", "artist=Max Mustermann",
    "-metadata", "title=Urlaubsclip",
    "-metadata", "comment=Privat am See",
    "-metadata", "make=Beispielfon",
    "-metadata", "model=BF-12",
    "-metadata", "location=+48.1370+011.5750/",
    "-metadata", "creation_time=2023-05-01T10:00:00Z",
};
// The words searched for in the cleaned file. They are fragments, so that a value is found even if
// a container writes it in another form: "2023" covers any way of writing the creation time.
// "Lavf" is not planted by the tags above; FFmpeg writes it as the name of its own muxer.
const std::vector<std::string> kPlanted{"Max Mustermann", "Urlaubsclip", "Privat am See",
                                        "Beispielfon",    "BF-12",       "+48.1370",
                                        "2023",           "Lavf"};

// Joins FFmpeg arguments in the order inputs, phone tags, codecs. FFmpeg applies an option to the
// next file named after it, so an extra "-i" has to stand before the options meant for the output.
std::vector<std::string> options(std::vector<std::string> codecs,
                                 std::vector<std::string> inputs = {}) {
    std::vector<std::string> all = inputs;
    all.insert(all.end(), kPhoneTags.begin(), kPhoneTags.end());
    all.insert(all.end(), codecs.begin(), codecs.end());
    return all;
}

// A chapter list for FFmpeg's metadata input, with a chapter that has a name.
std::string chapter_file(const TempDir& dir) {
    std::string path = dir / "kapitel.txt";
    // The times count in units of 1/1000 second, so the chapter runs from 0 to 0.25 seconds. Its
    // title is the private part that has to disappear.
    write_file(path,
               ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=250\n"
               "title=Kapitel bei Oma\n");
    return path;
}

TEST(VideoRoad, every_container_loses_its_private_entries_and_keeps_every_packet) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
    };
    // The chapter list lives in a folder of its own, which outlasts the loop: the clips read it
    // while they are made, and the folder check at the end of each case must find the clip alone.
    TempDir fixtures;
    std::string chapters = chapter_file(fixtures);
    // Each case plants names where its container keeps them beyond the file-wide tags: track
    // titles, handler names, a chapter, QuickTime keys. In Kapitel.mkv "-map_chapters 2" takes the
    // chapters from the third input, the list added here, while streams come from inputs 0 and 1.
    const std::vector<Case> cases{
        {"Kamera.avi", options({"-c:v", "mpeg4", "-c:a", "pcm_s16le"})},
        {"Kapitel.mkv", options({"-map", "0", "-map", "1", "-map_chapters", "2", "-c:v", "libx264",
                                 "-c:a", "flac", "-metadata:s:v", "title=Spur von Max Mustermann"},
                                {"-i", chapters})},
        {"Telefon.mp4", options({"-c:v", "libx264", "-c:a", "aac", "-metadata:s:v",
                                 "title=Spur von Max Mustermann", "-metadata:s:a",
                                 "handler_name=Ton von Max Mustermann"})},
        {"Telefon.mov", options({"-c:v", "libx264", "-c:a", "aac", "-metadata:s:v",
                                 "handler_name=Bild von Max Mustermann"})},
        {"Schluessel.mov",
         options({"-c:v", "libx264", "-c:a", "aac", "-movflags", "use_metadata_tags"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = make_video(dir, c.name, c.options);
        std::string packets = packet_hashes(path);
        auto before = read_tags(real_tools(), path);
        ASSERT_TRUE(before.has_value()) << before.error();
        // Guards the test itself: if the fixture carried hardly any tags, the search for leftovers
        // would pass without proving anything.
        ASSERT_GE(before->private_items.size(), 4u);

        auto results = clean_files(AppHandle{}, {path}, PreserveMtime::No, WorkOnCopy::No);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].error, std::nullopt);
        EXPECT_GE(results[0].removed, 4u);
        std::vector<std::string> planted = kPlanted;
        // The chapter title is in Kapitel.mkv alone; looking for it in the other containers as
        // well costs nothing and keeps one list for all cases.
        planted.push_back("Kapitel bei Oma");
        expect_none_left(path, planted);
        // Equal hashes show that the streams were copied and not encoded again.
        EXPECT_EQ(packet_hashes(path), packets);
        EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{c.name});
    }
}

// A styled subtitle, which a player draws with the fonts the file carries.
std::string ass_subtitle(const TempDir& dir) {
    std::string path = dir / "Untertitel.ass";
    write_file(path,
               "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, Fontname, "
               "Fontsize\nStyle: Default,Schrift,20\n\n[Events]\nFormat: Layer, Start, End, "
               "Style, Text\nDialogue: 0,0:00:00.00,0:00:00.40,Default,Hallo\n");
    return path;
}

std::string small_file(const TempDir& dir, std::string_view name, std::string_view contents) {
    std::string path = dir / name;
    write_file(path, contents);
    return path;
}

// The packets of the streams a player plays, cover pictures and attachments aside.
std::string played_packets(const std::string& path) {
    // The capital V leaves out attached pictures, which a plain v would include, so the result is
    // the same with and without a cover. The question marks let a file lack a kind of stream. With
    // "-c copy" the packets are hashed as stored, without decoding, and "file:" keeps a colon in
    // the path from being read as a protocol.
    return run_ok("/usr/bin/ffmpeg",
                  {"-v", "error", "-i", "file:" + path, "-map", "0:V?", "-map", "0:a?", "-map",
                   "0:s?", "-c", "copy", "-f", "streamhash", "-hash", "sha256", "-"});
}

// What identifies a Matroska file and its tracks, as mkvmerge reports it.
std::vector<std::string> identifiers(const std::string& path) {
    std::string report = run_ok("/usr/bin/mkvmerge", {"-J", path});
    std::vector<std::string> found;
    // The first key includes the quote that opens its text value; the second is followed by a bare
    // number. Because the second begins with a quote, it does not match inside "segment_uid". A
    // value ends at the next quote, comma or line break, so "uid": 123, yields 123.
    for (std::string_view key : {"\"segment_uid\": \"", "\"uid\": "}) {
        for (auto at = report.find(key); at != std::string::npos; at = report.find(key, at + 1)) {
            auto begin = at + key.size();
            found.push_back(report.substr(begin, report.find_first_of("\",\n", begin) - begin));
        }
    }
    return found;
}

TEST(VideoRoad, a_matroska_file_loses_its_cover_and_attachments_and_gets_fresh_identifiers) {
    TempDir dir;
    std::string cover = dir / "Urlaub_Max.jpg";
    run_ok("/usr/bin/ffmpeg",
           {"-v", "error", "-f", "lavfi", "-i", "testsrc=s=32x32", "-frames:v", "1", cover});
    std::string notes = small_file(dir, "notizen.txt", "Treffpunkt Hauptstr. 5");
    std::string path =
        make_matroska(dir, "Film.mkv",
                      {"--title", "Film von Max Mustermann", "--attachment-description",
                       "Foto von Max Mustermann am See", "--attachment-name", "max_urlaub_2023.jpg",
                       "--attach-file", cover, "--attachment-description", "Notizen von Erika",
                       "--attach-file", notes});
    std::string packets = played_packets(path);
    auto identified = identifiers(path);
    // A wrong count here would mean that identifiers() no longer finds everything in the report,
    // and the comparison with the fresh ones would prove less than it seems to.
    ASSERT_EQ(identified.size(), 5u) << "segment, two tracks, two attachments";

    auto results = clean_files(AppHandle{}, {path}, PreserveMtime::No, WorkOnCopy::No);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error, std::nullopt);
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(results[0].remaining.empty()) << results[0].remaining.front().tag;
    // Covers the attachments' names, descriptions and contents: "Hauptstr" stands only inside the
    // attached notes. The last three are what the tools write about themselves.
    expect_none_left(path, {"Max Mustermann", "max_urlaub", "Erika", "notizen", "Hauptstr",
                            "Spur von Max", "mkvmerge", "libebml", "Lavc"});
    EXPECT_TRUE(test::decodes_cleanly(path));
    EXPECT_EQ(played_packets(path), packets);
    EXPECT_EQ(stream_kinds(packet_hashes(path)), (std::vector<char>{'v', 'a'})) << "no cover";
    auto fresh = identifiers(path);
    ASSERT_EQ(fresh.size(), 3u) << "segment and two tracks";
    // Each new value is compared with all the old ones, not just with the one in the same place,
    // so swapping identifiers between tracks would fail too.
    for (const auto& identifier : fresh)
        EXPECT_EQ(std::ranges::find(identified, identifier), identified.end()) << identifier;
}

TEST(VideoRoad, mkvpropedit_keeps_the_fonts_of_styled_subtitles_and_the_languages) {
    TempDir dir;
    // The contents are plain text, so a font has to be kept without being a valid one.
    std::string font = small_file(dir, "Schrift.ttf", "keine echte Schrift");
    std::string path = make_matroska(
        dir, "Film.mkv",
        {"--title", "Film von Max Mustermann", "--language", "1:de", "--attachment-description",
         "Schrift von Max Mustermann", "--attach-file", font},
        {ass_subtitle(dir)});
    std::string packets = packet_hashes(path);

    auto outcome = clean_one(real_tools(), path, PreserveMtime::No, WorkOnCopy::No);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    // packet_hashes covers attachments as well as played streams, so this also shows that the
    // font's bytes are unchanged.
    EXPECT_EQ(packet_hashes(path), packets);
    expect_none_left(path, {"Max Mustermann", "mkvmerge", "libebml"});
    std::string report = run_ok("/usr/bin/exiftool", {"-j", "-G1", "-a", path});
    EXPECT_NE(report.find("\"Matroska:AttachedFileName\": \"Schrift.ttf\""), std::string::npos);
    // mkvmerge counts tracks from 0 and ExifTool from 1, so the language set for "1:de" appears
    // under Track2. The three-letter "ger" is how Matroska's older language field writes German.
    EXPECT_NE(report.find("\"Track2:TrackLanguage\": \"ger\""), std::string::npos) << report;
}

TEST(VideoRoad, without_mkvpropedit_ffmpeg_remuxes_a_matroska_file_keeping_its_fonts) {
    TempDir dir;
    std::string font = small_file(dir, "Schrift.ttf", "keine echte Schrift");
    // A second font shows that all of them are carried over, in their order, and not just the
    // first.
    std::string second = small_file(dir, "Zwei.otf", "noch eine Schrift");
    std::string cover = dir / "Titelbild.png";
    run_ok("/usr/bin/ffmpeg",
           {"-v", "error", "-f", "lavfi", "-i", "testsrc=s=32x32", "-frames:v", "1", cover});
    std::string path = make_matroska(
        dir, "Film.mkv",
        {"--title", "Film von Max Mustermann", "--attach-file", font, "--attach-file", second,
         "--attachment-description", "Bild von Max Mustermann", "--attach-file", cover},
        {ass_subtitle(dir)});
    std::string packets = played_packets(path);

    // Answers as if mkvpropedit were not installed, with the system's text for a missing file.
    // Every other program really runs, so the fallback is tested with the real FFmpeg.
    ProcessRunner without_mkvpropedit =
        [](const ProcessSpec& process) -> std::expected<ProcessOutput, std::string> {
        if (process.program.ends_with("/mkvpropedit"))
            return std::unexpected(system_error_text(ENOENT));
        return run_process(process);
    };
    auto outcome =
        clean_one(real_tools(), path, PreserveMtime::No, WorkOnCopy::No, without_mkvpropedit);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    // Matroska requires a muxing and a writing application; bit-exact, FFmpeg
    // names itself without a version there.
    expect_none_left(path, {"Max Mustermann", "mkvmerge", "libebml", "Lavf59"});
    std::string names = run_ok("/usr/bin/exiftool", {"-a", "-s3", "-AttachedFileName", path});
    // "-s3" prints bare values, one to a line, so the exact match also proves that Titelbild.png
    // is gone.
    EXPECT_EQ(names, "Schrift.ttf\nZwei.otf\n");
    EXPECT_EQ(played_packets(path), packets);
    // Video, audio, subtitles and two attachments, the fonts. A surviving cover would add a sixth
    // entry.
    EXPECT_EQ(stream_kinds(packet_hashes(path)), (std::vector<char>{'v', 'a', 's', 't', 't'}));
}

TEST(VideoRoad, a_file_ffmpeg_cannot_read_stays_as_it_was_with_a_german_message) {
    for (const char* name : {"Kaputt.mkv", "Kaputt.avi"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        std::string path = dir / name;
        // The bytes begin like an AVI file but hold no streams, so under either name there is
        // nothing FFmpeg can read.
        write_file(path, "RIFF, aber kein Video\n");
        auto results = clean_files(AppHandle{}, {path}, PreserveMtime::No, WorkOnCopy::No);
        ASSERT_EQ(results.size(), 1u);
        ASSERT_TRUE(results[0].error.has_value());
        // Only the beginning is compared, since FFmpeg's own words follow the bracket.
        EXPECT_TRUE(
            results[0].error->starts_with("Nicht bereinigt, die Datei ist unverändert: Ton- und "
                                          "Bildspuren nicht lesbar (FFmpeg: "))
            << *results[0].error;
        // The message quotes FFmpeg, which may name the file it was working on; a name with
        // ".blanko-" in it must not reach the user.
        EXPECT_EQ(results[0].error->find(".blanko-"), std::string::npos) << *results[0].error;
        EXPECT_FALSE(results[0].ok);
        EXPECT_EQ(read_file(path), "RIFF, aber kein Video\n");
        EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{name});
    }
}

// FFmpeg killed while it writes the remuxed file: it reads at the clip's own
// speed here, so the kill always comes in the middle.
TEST(VideoRoad, a_remux_killed_halfway_leaves_the_original_and_no_temporary_file) {
    TempDir dir;
    std::string path =
        make_video(dir, "Kamera.avi", options({"-c:v", "mpeg4", "-c:a", "pcm_s16le"}));
    std::string original = read_file(path);
    ProcessRunner killed_while_remuxing =
        [](const ProcessSpec& process) -> std::expected<ProcessOutput, std::string> {
        // The remux is recognised by its "-map_metadata" argument; calls without it run normally.
        // If the remux stopped passing that argument, nothing would be killed and the ASSERT_FALSE
        // below would fail.
        if (std::ranges::find(process.arguments, "-map_metadata") == process.arguments.end())
            return run_process(process);
        // timeout sends KILL after 0.2 seconds, which FFmpeg cannot catch to tidy up after itself,
        // so removing the unfinished file is left to the caller. "-re" goes before the original
        // arguments because it is an input option and must precede "-i".
        ProcessSpec slow{.program = "/usr/bin/timeout",
                         .arguments = {"-s", "KILL", "0.2", process.program, "-re"}};
        slow.arguments.insert(slow.arguments.end(), process.arguments.begin(),
                              process.arguments.end());
        return run_process(slow);
    };
    auto outcome =
        clean_one(real_tools(), path, PreserveMtime::No, WorkOnCopy::No, killed_while_remuxing);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_TRUE(
        outcome.error().starts_with("Nicht bereinigt, die Datei ist unverändert: Neuschreiben des "
                                    "Videos fehlgeschlagen (FFmpeg: "))
        << outcome.error();
    EXPECT_EQ(outcome.error().find(".blanko-"), std::string::npos) << outcome.error();
    EXPECT_EQ(read_file(path), original);
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Kamera.avi"});
}

}  // namespace
}  // namespace blanko
