// A folder of everyday files, as phones, recorders, scanners and word
// processors write them, cleaned in one go: nothing private may be left, not
// even an entry that only describes how the sound or the picture is stored.
#include <gtest/gtest.h>

#include "reading/reading.h"
#include "removal/removal.h"
#include "support/media_fixtures.h"

namespace blanko {
namespace {

using test::folder_entries;
using test::make_audio;
using test::make_video;
using test::packet_hashes;
using test::run_ok;
using test::TempDir;
using test::write_file;

// Who, what, where, when and with what, as FFmpeg writes it into every format.
const std::vector<std::string> kPhoneTags{
    "-metadata", "artist=Max Mustermann",
    "-metadata", "title=Sprachmemo",
    "-metadata", "comment=Privat",
    "-metadata", "album=Urlaub",
    "-metadata", "date=2023-05-01",
    "-metadata", "creation_time=2023-05-01T10:00:00Z",
    "-metadata", "location=+48.1370+011.5750/",
    "-metadata", "make=Beispielfon",
    "-metadata", "model=BF-12",
    "-metadata", "encoder=Beispielfon Rekorder 2.1",
};

std::vector<std::string> tagged(std::vector<std::string> codecs) {
    codecs.insert(codecs.end(), kPhoneTags.begin(), kPhoneTags.end());
    return codecs;
}

// What a device adds that FFmpeg does not: ExifTool writes it afterwards.
void add_tags(const std::string& path, std::vector<std::string> tags) {
    tags.insert(tags.begin(), {"-q", "-overwrite_original"});
    tags.push_back(path);
    run_ok("/usr/bin/exiftool", tags);
}

std::string make_image(const TempDir& dir, std::string_view name,
                       std::vector<std::string> convert_arguments) {
    std::string path = dir / name;
    convert_arguments.insert(convert_arguments.begin(), {"-size", "24x16", "gradient:red-blue"});
    convert_arguments.push_back(path);
    run_ok("/usr/bin/convert", convert_arguments);
    return path;
}

// QuickTime's sample description names the software's maker; an iPhone's
// says "appl" where FFmpeg writes "FFMP".
void name_apple_as_vendor(const std::string& path) {
    std::string bytes = test::read_file(path);
    auto vendor = bytes.find("FFMP");
    ASSERT_NE(vendor, std::string::npos);
    bytes.replace(vendor, 4, "appl");
    write_file(path, bytes);
}

const std::vector<std::string> kImageTags{
    "-Artist=Max Mustermann",
    "-Make=Beispielfon",
    "-Model=BF-12",
    "-Software=Scan 3.1",
    "-ModifyDate=2023:05:01 10:00:00",
    "-GPSLatitude=48.137",
    "-GPSLatitudeRef=N",
    "-XMP:Creator=Max Mustermann",
};

TEST(Everyday, a_folder_of_everyday_files_keeps_nothing_private_and_plays_as_before) {
    TempDir dir;
    std::vector<std::string> media{
        make_audio(dir, "Memo.mp3", tagged({"-c:a", "libmp3lame", "-q:a", "4"})),
        make_audio(dir, "Lied.flac", tagged({"-c:a", "flac"})),
        make_audio(dir, "Diktat.wav", tagged({"-c:a", "pcm_s16le", "-write_bext", "1"})),
        make_audio(dir, "Notiz.aiff", tagged({"-c:a", "pcm_s16be", "-write_id3v2", "1"})),
        make_audio(dir, "Sprache.m4a", tagged({"-c:a", "aac"})),
        make_audio(dir, "Roh.aac", tagged({"-c:a", "aac", "-f", "adts", "-write_id3v2", "1"})),
        make_video(dir, "Clip.mp4", tagged({"-c:v", "libx264", "-c:a", "aac"})),
        make_video(dir, "Clip.m4v", tagged({"-c:v", "libx264", "-c:a", "aac"})),
        make_video(dir, "Telefon.mov", tagged({"-c:v", "libx264", "-c:a", "aac"})),
        make_video(dir, "Film.mkv", tagged({"-c:v", "libx264", "-c:a", "libopus"})),
        make_video(dir, "Alt.avi", tagged({"-c:v", "mpeg4", "-c:a", "libmp3lame"})),
    };
    name_apple_as_vendor(dir / "Telefon.mov");
    add_tags(dir / "Telefon.mov",
             {"-Keys:Make=Apple", "-Keys:Model=iPhone 13",
              "-Keys:GPSCoordinates=48.137, 11.575, 520", "-UserData:Make=Apple"});
    std::vector<std::string> images{
        make_image(dir, "Foto.jpg", {}),
        make_image(dir, "Bild.png", {}),
        make_image(dir, "Scan.tif", {"-compress", "lzw"}),
        make_image(dir, "Zeichnung.gif", {}),
        make_image(dir, "Bild.webp", {}),
    };
    for (const auto& image : images) add_tags(image, kImageTags);
    add_tags(dir / "Foto.jpg", {"-Orientation#=6"});
    write_file(dir / "Brief.html",
               "<!DOCTYPE html>\n<html lang=\"de\"><head>\n"
               "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
               "<meta name=\"viewport\" content=\"width=device-width\">\n"
               "<meta name=\"generator\" content=\"LibreOffice 7.4\"/>\n"
               "<meta name=\"author\" content=\"Max Mustermann\"/>\n"
               "<meta name=\"created\" content=\"2023-05-01T10:00:00\"/>\n"
               "<title>Brief an Oma</title>\n</head><body><p>Hallo</p></body></html>\n");

    std::vector<std::string> packets;
    for (const auto& path : media) packets.push_back(packet_hashes(path));
    std::vector<std::string> paths = expand_paths({dir.path().string()}, taken_from_folders);
    ASSERT_EQ(paths.size(), media.size() + images.size() + 1);

    auto results = clean_files(AppHandle{}, paths, PreserveMtime::No, WorkOnCopy::No);
    ASSERT_EQ(results.size(), paths.size());
    for (const auto& result : results) {
        SCOPED_TRACE(result.name);
        EXPECT_EQ(result.error, std::nullopt);
        EXPECT_GE(result.removed, 3u);
        std::vector<std::string> left;
        for (const auto& item : result.remaining) left.push_back(item.group + " · " + item.tag);
        // The page's title is its content, the one entry that stays.
        if (result.name == "Brief.html")
            EXPECT_EQ(left, std::vector<std::string>{"HTML · Title"});
        else
            EXPECT_EQ(left, std::vector<std::string>{});
    }
    for (std::size_t i = 0; i < media.size(); ++i)
        EXPECT_EQ(packet_hashes(media[i]), packets[i]) << media[i];
    EXPECT_EQ(run_ok("/usr/bin/exiftool", {"-s3", "-n", "-Orientation", dir / "Foto.jpg"}), "6\n");
    EXPECT_EQ(folder_entries(dir.path()).size(), paths.size());
}

}  // namespace
}  // namespace blanko
