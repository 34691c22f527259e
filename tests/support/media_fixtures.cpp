/*
 * Makes the sound and video files for the tests and measures a file before and after cleaning. The
 * makers wrap those of fixtures.cpp, and further functions add what FFmpeg is not asked for: cover
 * comments, raw RIFF chunks and a remux by mkvmerge. The checks look at a file from several sides:
 * hashes of its packets, decoded pixels, single tags, private entries and a search of its raw
 * bytes. A typical WAV test builds chunks with riff_chunk or wav_exif_list and adds them with
 * append_wav_chunks.
 */
#include "support/media_fixtures.h"

#include <gtest/gtest.h>
#include <taglib/flacpicture.h>

#include <filesystem>

#include "reading/reading.h"
#include "support/fixtures.h"

namespace blanko::test {

std::string make_audio(const TempDir& dir, std::string_view name,
                       const std::vector<std::string>& options) {
    std::string path = dir / name;
    made_by([&] { fixture::audio(path, options); });
    return path;
}

std::string make_video(const TempDir& dir, std::string_view name,
                       const std::vector<std::string>& options) {
    std::string path = dir / name;
    made_by([&] { fixture::video(path, options); });
    return path;
}

// The comment fields of Ogg hold text, so the binary picture block has to go in as Base64.
std::string ogg_cover_comment(std::string_view description) {
    TagLib::FLAC::Picture picture;
    picture.setType(TagLib::FLAC::Picture::FrontCover);
    picture.setMimeType("image/png");
    // Naming UTF-8 matters for umlauts: TagLib reads a std::string as Latin-1 by default.
    picture.setDescription(TagLib::String(std::string(description), TagLib::String::UTF8));
    // 16 is the length of the text without its closing null. These bytes are no PNG, although the
    // block's MIME type says so.
    picture.setData(TagLib::ByteVector("kein echtes Bild", 16));
    TagLib::ByteVector encoded = picture.render().toBase64();
    return "METADATA_BLOCK_PICTURE=" + std::string(encoded.data(), encoded.size());
}

std::string riff_chunk(std::string_view name, std::string_view body) {
    std::string chunk(name);
    // The size counts the body without the padding byte. A body of 5 bytes gives 05 00 00 00, the
    // body and one null byte, 14 bytes in all. The name should have four characters, which is not
    // checked here.
    auto size = static_cast<std::uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<char>((size >> (8 * i)) & 0xff));
    chunk.append(body);
    if (body.size() % 2 == 1) chunk.push_back('\0');
    return chunk;
}

std::string wav_exif_list(std::string_view make, std::string_view model,
                          std::string_view maker_notes, std::string_view time) {
    // A LIST chunk's body begins with its type, here "exif", followed by complete chunks. Their
    // headers and padding count towards the outer size: a maker of 3 letters adds 8 + 3 + 1 = 12
    // bytes.
    return riff_chunk("LIST", "exif" + riff_chunk("ever", "0220") + riff_chunk("ecor", make) +
                                  riff_chunk("emdl", model) + riff_chunk("emnt", maker_notes) +
                                  riff_chunk("etim", time));
}

void append_wav_chunks(const std::string& path, const std::string& chunks) {
    std::string bytes = read_file(path) + chunks;
    // A file that does not begin with RIFF is left as it was, because the assertion returns before
    // anything is written.
    ASSERT_EQ(bytes.substr(0, 4), "RIFF");
    // The RIFF size leaves out the first 8 bytes, the name and the size field itself. A file of
    // 1000 bytes after appending gets 992, stored as e0 03 00 00. With the old size a reader could
    // take the new chunks for data outside the RIFF form.
    auto size = static_cast<std::uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((size >> (8 * i)) & 0xff);
    write_file(path, bytes);
}

std::string make_matroska(const TempDir& dir, std::string_view name,
                          const std::vector<std::string>& mkvmerge_options,
                          const std::vector<std::string>& more_inputs) {
    // This intermediate file lies in the same folder, so `name` must not be "roh.mkv". The title
    // of its video track is one more planted value that reaches the result.
    std::string video = make_video(
        dir, "roh.mkv", {"-c:v", "libx264", "-c:a", "flac", "-metadata:s:v", "title=Spur von Max"});
    std::string path = dir / name;
    std::vector<std::string> arguments{"-q", "-o", path};
    // mkvmerge applies track options to the input file that follows them, so they stand before the
    // video and do not reach `more_inputs`.
    arguments.insert(arguments.end(), mkvmerge_options.begin(), mkvmerge_options.end());
    arguments.push_back(video);
    arguments.insert(arguments.end(), more_inputs.begin(), more_inputs.end());
    run_ok("/usr/bin/mkvmerge", arguments);
    std::filesystem::remove(video);
    return path;
}

std::string packet_hashes(const std::string& path, bool audio_only) {
    // With "-c copy" the packets are hashed as stored, without decoding. Equal hashes before and
    // after cleaning show that the encoded streams were kept, while tags of the container do not
    // count. FFmpeg treats an embedded cover as a video stream, so a file whose cover is removed
    // needs `audio_only`.
    return run_ok("/usr/bin/ffmpeg",
                  {"-v", "error", "-i", "file:" + path, "-map", audio_only ? "0:a" : "0", "-c",
                   "copy", "-f", "streamhash", "-hash", "sha256", "-"});
}

bool decodes_cleanly(const std::string& path) {
    auto result = run_process(
        {.program = "/usr/bin/ffmpeg",
         .arguments = {"-nostdin", "-v", "error", "-i", "file:" + path, "-f", "null", "-"}});
    // FFmpeg can report damaged frames and still exit with 0, so its standard error has to be
    // empty as well. A failed run is an answer here and gives false.
    return result && result->exit_status == 0 && result->standard_error.empty();
}

void expect_none_left(const std::string& path, const std::vector<std::string>& planted) {
    auto tags = read_tags(real_tools(), path);
    ASSERT_TRUE(tags.has_value()) << tags.error();
    std::string bytes = read_file(path);
    // The byte search misses text that is compressed or encoded in another way, and the search of
    // the entries misses what read_tags does not list, so both are made. Matches are substrings,
    // and an empty value would be found in any file. EXPECT lets the loop go on and report each
    // leftover.
    for (const auto& value : planted) {
        EXPECT_EQ(bytes.find(value), std::string::npos) << value << " is still in the file";
        for (const auto* list : {&tags->private_items, &tags->technical_items})
            for (const auto& item : *list)
                EXPECT_EQ(item.value.find(value), std::string::npos)
                    << value << " is still in " << item.group << " · " << item.tag;
    }
}

std::string decoded_pixels(const std::string& path) {
    // The output has no header, so metadata cannot make two results differ. A 48×32 picture at 8
    // bits a channel gives 48 · 32 · 3 = 4608 bytes. Width and height are not part of it.
    return run_ok("/usr/bin/convert", {path, "rgb:-"});
}

std::string exiftool_value(const std::string& path, const std::string& tag) {
    // -b prints the bare value without the tag's name or a line end, so the result can be compared
    // directly.
    return run_ok("/usr/bin/exiftool", {"-b", "-n", "-" + tag, path});
}

std::set<std::pair<std::string, std::string>> private_entries(const std::string& path) {
    auto tags = read_tags(real_tools(), path);
    // ASSERT cannot be used in a function that returns a value. A failed read marks the test and
    // gives an empty set, which alone would look like a file without private entries. Values and
    // repeated entries are dropped.
    EXPECT_TRUE(tags.has_value());
    std::set<std::pair<std::string, std::string>> entries;
    if (tags)
        for (const auto& item : tags->private_items) entries.emplace(item.group, item.tag);
    return entries;
}

}  // namespace blanko::test
