/*
 * Plants recognisable texts in generated audio files, cleans them with the real tools and checks
 * that the texts are gone while the audio packets hash as before. FFmpeg options supply the common
 * tags, and the TagLib and RIFF helpers add further blocks before the first hash and tag reading,
 * so those readings describe the finished input. The failure tests check the opposite outcome: an
 * error message, the original bytes and no extra file in the folder. One test swaps in its own
 * process runner to fake a changed sound.
 */
#include <gtest/gtest.h>
#include <taglib/apetag.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/wavfile.h>

#include <algorithm>
#include <functional>

#include "reading/reading.h"
#include "removal/pipeline.h"
#include "support/media_fixtures.h"
#include "system/file_system.h"

namespace blanko {
namespace {

using test::expect_none_left;
using test::folder_entries;
using test::make_audio;
using test::packet_hashes;
using test::read_file;
using test::real_tools;
using test::TempDir;
using test::write_file;

// Texts searched for in each cleaned file of the table test. The first five are the values set by
// tag_options; "Lavf" is the name FFmpeg's muxers write into files by themselves.
const std::vector<std::string> kPlanted{"Max Mustermann", "Sprachmemo Geheim", "Privater Kommentar",
                                        "Urlaubsalbum",   "2023-05-01",        "Lavf"};

// Puts the shared tags first and the caller's options after them, so a case can add its codec,
// container or further metadata without repeating the planted values.
std::vector<std::string> tag_options(std::vector<std::string> extra) {
    std::vector<std::string> options{
        "-metadata", "artist=Max Mustermann",
        "-metadata", "title=Sprachmemo Geheim",
        "-metadata", "comment=Privater Kommentar",
        "-metadata", "album=Urlaubsalbum",
        "-metadata", "date=2023-05-01",
    };
    options.insert(options.end(), extra.begin(), extra.end());
    return options;
}

// Tag blocks FFmpeg does not write, added with TagLib.
void add_ape_tag(const std::string& path) {
    TagLib::MPEG::File file(path.c_str());
    // Passing true creates the APE tag when the file has none; without it the call could return
    // null.
    file.APETag(true)->setArtist("ApeKuenstler");
    // StripNone keeps the tag blocks already in the file, so the new one stands beside those from
    // FFmpeg. A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(file.save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone));
}

void add_id3v1_tag(const std::string& path) {
    TagLib::MPEG::File file(path.c_str());
    file.ID3v1Tag(true)->setArtist("IdEinsKuenstler");
    ASSERT_TRUE(file.save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone));
}

void add_flac_picture(const std::string& path) {
    TagLib::FLAC::File file(path.c_str());
    // A bare new is right here: addPicture hands the picture to the FLAC file, which frees it.
    // Deleting it here as well would free it twice.
    auto* picture = new TagLib::FLAC::Picture;
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType("image/png");
    picture->setDescription("Titelbild von Max");
    picture->setData(TagLib::ByteVector("kein echtes Bild", 16));
    file.addPicture(picture);
    ASSERT_TRUE(file.save());
}

void add_wav_id3_chunk(const std::string& path) {
    TagLib::RIFF::WAV::File file(path.c_str());
    file.ID3v2Tag()->setArtist("IdZweiKuenstler");
    ASSERT_TRUE(file.save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripNone));
}

// An ID3v2.3 tag with one artist frame.
std::string id3_tag(std::string_view artist) {
    // The leading zero byte is the frame's text encoding, ISO-8859-1, and counts towards the frame
    // size.
    std::string text = std::string(1, '\0') + std::string(artist);
    // The size goes into the last of four big-endian bytes, so the text must stay short.
    // "IdDreiKuenstler" has 15 characters, which makes 16 with the encoding byte. The two zero
    // bytes after the size are the frame flags.
    std::string frame = "TPE1" + std::string{'\0', '\0', '\0', static_cast<char>(text.size())} +
                        std::string(2, '\0') + text;
    // The two zero bytes are revision and flags. The tag size leaves out this ten-byte header: the
    // 16 bytes of text above plus 10 of frame header give 26. ID3v2 uses seven bits per size byte,
    // so one byte holds at most 127.
    return "ID3\3" + std::string(2, '\0') +
           std::string{'\0', '\0', '\0', static_cast<char>(frame.size())} + frame;
}

// What some cameras and recorders write into a WAV file: the Exif list, an
// ID3 chunk in lower case, and a marker's label in the associated data list.
void add_wav_exif_and_id3(const std::string& path) {
    // The label starts with the four-byte little-endian number of its cue point, here 1. The
    // explicit length 4 is needed because a plain C string would stop at the first zero byte.
    const std::string label = test::riff_chunk(
        "labl", std::string("\1\0\0\0", 4) + "Marke bei Paulas Stimme" + std::string(1, '\0'));
    test::append_wav_chunks(
        path, test::wav_exif_list("Beispielkamera", "BK-7", "Herstellerdaten Seriennummer 4711",
                                  "2023:05:01 10:00:00") +
                  test::riff_chunk("id3 ", id3_tag("IdDreiKuenstler")) +
                  test::riff_chunk("LIST", "adtl" + label));
}

TEST(AudioRoad, every_tag_block_goes_and_every_audio_packet_stays) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        // Left empty by rows whose tags FFmpeg can write alone; the loop tests it before calling.
        std::function<void(const std::string&)> add_more = {};
        std::vector<std::string> more_planted = {};
    };
    const std::vector<Case> cases{
        {"ID3v2.3 und ID3v1.mp3", tag_options({"-id3v2_version", "3", "-write_id3v1", "1"})},
        {"ID3v2.4 und APE.mp3",
         tag_options({"-id3v2_version", "4"}),
         add_ape_tag,
         {"ApeKuenstler"}},
        {"Bild.flac", tag_options({}), add_flac_picture, {"Titelbild von Max"}},
        {"INFO bext id3.wav",
         tag_options({"-write_bext", "1", "-metadata", "originator=Diktiergeraet von Max",
                      "-metadata", "origination_date=2023-05-01"}),
         add_wav_id3_chunk,
         {"Diktiergeraet von Max", "IdZweiKuenstler"}},
        {"Exif id3.wav",
         tag_options({}),
         add_wav_exif_and_id3,
         {"Beispielkamera", "BK-7", "Seriennummer 4711", "2023:05:01", "IdDreiKuenstler",
          "Paulas Stimme"}},
        {"Notiz.aiff", tag_options({"-write_id3v2", "1"})},
        // ExifTool rewrites an M4A's item list itself; it takes the general road.
        {"iTunes.m4a", tag_options({"-c:a", "aac", "-metadata", "composer=Max Mustermann"})},
        {"ADTS.aac",
         tag_options({"-c:a", "aac", "-f", "adts", "-write_id3v2", "1"}),
         add_id3v1_tag,
         {"IdEinsKuenstler"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = make_audio(dir, c.name, c.options);
        if (c.add_more) c.add_more(path);
        // Taken after all tags are planted and before cleaning, so a difference later can come
        // only from the cleaning.
        std::string sound = packet_hashes(path, true);
        auto before = read_tags(real_tools(), path);
        ASSERT_TRUE(before.has_value()) << before.error();
        // Guards against an empty success: a file in which hardly any private tag was found would
        // prove nothing about removal.
        ASSERT_GE(before->private_items.size(), 3u);

        auto results = clean_files(AppHandle{}, {path}, PreserveMtime::No, WorkOnCopy::No);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].error, std::nullopt);
        // Some private items may remain, but the count must add up: with 8 found before and 1
        // remaining, removed has to be 7.
        EXPECT_EQ(results[0].removed, before->private_items.size() - results[0].remaining.size());
        EXPECT_GE(results[0].removed, 3u);
        std::vector<std::string> planted = kPlanted;
        planted.insert(planted.end(), c.more_planted.begin(), c.more_planted.end());
        expect_none_left(path, planted);
        EXPECT_EQ(packet_hashes(path, true), sound);
        // The folder must hold just the original name, so neither a copy nor a working file may be
        // left behind.
        EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{c.name});
    }
}

TEST(AudioRoad, a_file_that_is_no_audio_stays_as_it_was_with_a_german_message) {
    TempDir dir;
    std::string path = dir / "Memo.mp3";
    write_file(path, "ID3 ist das nicht, nur Text\n");
    auto outcome = clean_one(real_tools(), path, PreserveMtime::No, WorkOnCopy::No);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_TRUE(outcome.error().starts_with(
        "Nicht bereinigt, die Datei ist unverändert: Ton- und Bildspuren nicht lesbar (FFmpeg: "))
        << outcome.error();
    // The message must not show the name of a working file, which would mean nothing to the user.
    EXPECT_EQ(outcome.error().find(".blanko-"), std::string::npos) << outcome.error();
    EXPECT_EQ(read_file(path), "ID3 ist das nicht, nur Text\n");
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Memo.mp3"});
}

// The one fault the real tools do not make on purpose: a rewrite that
// changes the sound. FFmpeg reports other packets for the result.
TEST(AudioRoad, a_result_whose_sound_differs_is_thrown_away) {
    TempDir dir;
    std::string path = make_audio(dir, "Memo.mp3", tag_options({}));
    std::string original = read_file(path);
    // Counts the successful streamhash calls, so that the first can pass untouched and the second
    // be falsified.
    int hashes = 0;
    ProcessRunner other_sound_afterwards =
        [&](const ProcessSpec& process) -> std::expected<ProcessOutput, std::string> {
        // The real tool runs in each case. The order of the conditions matters: the counter rises
        // only for a successful run whose arguments contain streamhash, so other tool calls do not
        // shift which one is falsified.
        auto output = run_process(process);
        if (output &&
            std::ranges::find(process.arguments, "streamhash") != process.arguments.end() &&
            ++hashes == 2)
            output->standard_output = "0,a,SHA256=0000\n";
        return output;
    };
    auto outcome =
        clean_one(real_tools(), path, PreserveMtime::No, WorkOnCopy::No, other_sound_afterwards);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(),
              "Nicht bereinigt, die Datei ist unverändert: Ton- oder Bildspuren hätten sich "
              "verändert");
    EXPECT_EQ(read_file(path), original);
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Memo.mp3"});
}

TEST(AudioRoad, the_cleaned_file_keeps_its_permission_bits_and_a_linked_file_is_cleaned_itself) {
    TempDir dir;
    std::string path = make_audio(dir, "Memo.flac", tag_options({}));
    // 0640 differs from the usual 0644, so a new file created with default permissions in place of
    // the old one would be noticed.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    std::string link = dir / "Verweis.flac";
    std::filesystem::create_symlink(path, link);
    auto outcome = clean_one(real_tools(), link, PreserveMtime::No, WorkOnCopy::No);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    // Replacing the path as given would turn the link into a regular file and leave the tagged
    // target untouched. This check and the two on the target rule that out.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(permission_bits(path), 0640);
    EXPECT_EQ(read_file(path).find("Max Mustermann"), std::string::npos);
}

}  // namespace
}  // namespace blanko
