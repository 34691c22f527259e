#include "removal/quicktime.h"

#include <gtest/gtest.h>

#include "removal/removal.h"
#include "support/media_fixtures.h"

namespace blanko {
namespace {

using test::make_video;
using test::packet_hashes;
using test::read_file;
using test::run_ok;
using test::TempDir;
using test::write_file;

// Every handler names Apple as its maker, as an iPhone's recording does.
void name_apple_in_every_handler(const std::string& path) {
    std::string bytes = read_file(path);
    for (auto at = bytes.find("hdlr"); at != std::string::npos; at = bytes.find("hdlr", at + 1))
        bytes.replace(at + 16, 4, "appl");
    write_file(path, bytes);
}

std::string vendor_and_name_entries(const std::string& path) {
    return run_ok("/usr/bin/exiftool", {"-a", "-s", "-VendorID", "-HandlerVendorID",
                                        "-HandlerDescription", "-Track*Name", path});
}

// The places where two files of one length differ.
std::vector<std::size_t> differences(const std::string& a, const std::string& b) {
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) places.push_back(i);
    return places;
}

TEST(QuickTimeRoad,
     makers_codes_and_names_of_handlers_and_tracks_become_zeros_and_every_packet_stays) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool apple_handlers;
        std::size_t changed_codes;  // and the names' letters
    };
    const std::vector<Case> cases{
        // FFmpeg's QuickTime names itself in the video's sample description.
        {"FFmpeg.mov", {"-c:v", "libx264", "-c:a", "aac"}, false, 4},
        // An iPhone-like file: the movie header first, Apple in the media and
        // data handlers of both tracks too.
        {"Telefon.mov",
         {"-c:v", "libx264", "-c:a", "aac", "-movflags", "faststart"},
         true,
         4 + 4 * 4},
        // MP4's sample descriptions hold zeros; FFmpeg names Apple only in
        // the handler of the iTunes-style tags it writes.
        {"Clip.mp4", {"-c:v", "libx264", "-c:a", "aac"}, false, 4},
        // Names an editor gave a track and its handler.
        {"Schnitt.mov",
         {"-c:v", "libx264", "-c:a", "aac", "-metadata:s:v", "title=Spur von Max Mustermann",
          "-metadata:s:a", "handler_name=Ton von Max Mustermann"},
         false,
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = make_video(dir, c.name, c.options);
        if (c.apple_handlers) name_apple_in_every_handler(path);
        std::string before = read_file(path);
        std::string packets = packet_hashes(path);

        ASSERT_TRUE(clean_quicktime(path).has_value());
        std::string after = read_file(path);
        ASSERT_EQ(after.size(), before.size());
        auto changed = differences(before, after);
        std::size_t name_letters = 0;
        for (std::string_view name : {"VideoHandler", "SoundHandler", "DataHandler",
                                      "Spur von Max Mustermann", "Ton von Max Mustermann"})
            for (auto at = before.find(name); at != std::string::npos;
                 at = before.find(name, at + 1))
                name_letters += name.size();
        EXPECT_GE(changed.size(), c.changed_codes + name_letters);
        // Zeros, or the type of a track's name become free space.
        auto in_free_type = [&](std::size_t place) {
            auto free = after.find("free", place < 3 ? 0 : place - 3);
            return free != std::string::npos && free <= place &&
                   before.compare(free, 4, "name") == 0;
        };
        for (auto place : changed) EXPECT_TRUE(after[place] == '\0' || in_free_type(place));
        EXPECT_EQ(vendor_and_name_entries(path), "");
        EXPECT_EQ(after.find("Max Mustermann"), std::string::npos);
        EXPECT_EQ(packet_hashes(path), packets);
    }
}

// FFmpeg's chapter titles, one line per chapter with its start.
std::string chapter_titles(const std::string& path) {
    return run_ok("/usr/bin/ffprobe",
                  {"-v", "error", "-show_entries", "chapter=start_time:chapter_tags=title", "-of",
                   "csv=p=0", "file:" + path});
}

// The sound's and the picture's packets; the chapter track's own change.
std::string sound_and_picture(const std::string& path) {
    return run_ok("/usr/bin/ffmpeg", {"-v", "error", "-i", "file:" + path, "-map", "0:v?", "-map",
                                      "0:a", "-c", "copy", "-f", "streamhash", "-"});
}

TEST(QuickTimeRoad, chapter_titles_go_and_the_chapters_keep_their_times) {
    TempDir dir;
    std::string chapters = dir / "kapitel.txt";
    write_file(chapters,
               ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=250\n"
               "title=Kapitel bei Oma\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=250\nEND=500\n"
               "title=Abschied\n");
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"Kapitel.mp4", {"-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-c:a", "aac"}},
        {"Kapitel.mov", {"-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-c:a", "aac"}},
        {"Hoerbuch.m4a", {"-map", "1:a", "-c:a", "aac"}},
    };
    for (auto [name, options] : cases) {
        SCOPED_TRACE(name);
        options.insert(options.begin(), {"-i", chapters, "-map_chapters", "2"});
        std::string path = make_video(dir, name, options);
        ASSERT_EQ(chapter_titles(path), "0.000000,Kapitel bei Oma\n0.250000,Abschied\n");
        std::string packets = sound_and_picture(path);

        // The whole road: ExifTool takes FFmpeg's second copy of the titles,
        // the Nero chapter list in the user data.
        auto results = clean_files(AppHandle{}, {path}, PreserveMtime::No, WorkOnCopy::No);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].error, std::nullopt);
        EXPECT_EQ(chapter_titles(path), "0.000000,               \n0.250000,        \n");
        test::expect_none_left(path, {"Kapitel bei Oma", "Abschied"});
        EXPECT_EQ(sound_and_picture(path), packets);
    }
}

TEST(QuickTimeRoad, a_file_without_a_readable_movie_header_is_left_as_it_is) {
    TempDir dir;
    std::string whole = read_file(make_video(dir, "Ganz.mov", {"-c:v", "libx264"}));
    const std::vector<std::pair<const char*, std::string>> cases{
        {"kein Film", "Das ist kein Film, nur Text mit FFMP und appl darin."},
        {"abgeschnitten", whole.substr(0, whole.find("stsd") + 40)},
        {"leer", ""},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        std::string path = dir / "Kaputt.mov";
        write_file(path, bytes);
        EXPECT_TRUE(clean_quicktime(path).has_value());
        EXPECT_EQ(read_file(path), bytes);
    }
    EXPECT_FALSE(clean_quicktime(dir / "fehlt.mov").has_value());
}

}  // namespace
}  // namespace blanko
