// What the encoding fields' tables move from private to technical on files
// as phones, cameras, editors and FFmpeg write them: every moved entry must
// be one format's own field in that format's group, and nothing a person
// wrote (names, phone numbers, keys of their choosing) may move.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "reading/classification.h"
#include "reading/tag_reader.h"
#include "support/media_fixtures.h"
#include "support/test_support.h"
#include "system/text.h"

namespace blanko {
namespace {

using test::make_audio;
using test::make_video;
using test::read_file;
using test::run_ok;
using test::TempDir;
using test::write_file;

// Planted wherever a person could write a text. The test at the end searches the technical entries
// for the part "Mustermann", so a new value here must keep that word or the search must change
// with it.
constexpr std::string_view kPerson = "Max Mustermann 0171 2345678";

// The classification by the technical groups, the general table of names
// and the empty dates alone: without the encoding fields' tables and the
// rule for ExifTool's warnings.
bool general_rule(std::string_view group, std::string_view raw_tag, std::string_view value) {
    // Group names count with their case, and a hit here settles the entry before its name or value
    // is looked at.
    if (group.starts_with("ICC") ||
        std::ranges::find(TECHNICAL_GROUPS, group) != TECHNICAL_GROUPS.end())
        return true;
    // The table lookup and the search for "date" both use the lowered name: "ImageWidth" is looked
    // up as "imagewidth", so an entry of TECHNICAL_TAGS with a capital letter could never match.
    auto lower = ascii_lower(raw_tag);
    if (std::ranges::find(TECHNICAL_TAGS, lower) != TECHNICAL_TAGS.end()) return true;
    auto trimmed = trim_white_space(value);
    // "CreateDate" with "0000:00:00 00:00:00" passes, with "2023:05:01 10:00:00" it does not. The
    // empty case cannot come up through classify, which drops blank values before it asks this
    // function.
    return lower.find("date") != std::string::npos &&
           (trimmed.empty() || trimmed.starts_with("0000:00:00") ||
            trimmed.starts_with("0000-00-00"));
}

// The outcome for one file, split so that the test can ask two separate questions: which fields
// the tables moved, and whether a planted text ended up on the wrong side.
struct Classified {
    // Names without values, because track IDs, offsets and the like may differ from run to run
    // while the set of fields is compared exactly.
    std::set<std::string> moved;           // "Group:RawTag" made technical by the tables
    // Values without their names, so a planted text is found whichever tag carries it. One private
    // occurrence is enough here; a second, technical one shows up only in the set below.
    std::set<std::string> private_values;  // values of the private entries
    std::set<std::string> technical;       // "Group:RawTag = value" of every technical entry
};

// Reads the file with ExifTool as the tag reader does and sorts its entries.
Classified classify(const std::string& path) {
    // -G1 puts the specific group before each name ("Track1:CodecID", "IFD0:Artist"), which is the
    // form the tables are keyed by, and -a keeps tags that occur more than once. The JSON is an
    // array with one object per file, hence at(0) below.
    auto report = nlohmann::json::parse(
        run_ok("/usr/bin/exiftool", {"-j", "-G1", "-a", "-api", "largefilesupport=1", path}));
    const auto& members = report.at(0);
    // Read before the loop because the verdict on every entry depends on it. Without the member
    // the type is empty, and fields that count only in certain kinds of file then stay private.
    std::string file_type = members.value("File:FileType", "");
    Classified result;
    for (const auto& [name, json_value] : members.items()) {
        auto colon = name.find(':');
        // ExifTool's "SourceFile" member has no group and is no metadata of the file.
        if (colon == std::string::npos) continue;
        std::string group = name.substr(0, colon), raw_tag = name.substr(colon + 1);
        // These tags appear in none of the three sets, so an expected list in cases() must not
        // name them.
        if (std::ranges::find(SKIPPED_TAGS, ascii_lower(raw_tag)) != SKIPPED_TAGS.end()) continue;
        std::string value = value_to_string(json_value);
        if (trim_white_space(value).empty()) continue;
        // The real classification with the file type decides first; general_rule is consulted only
        // for entries it calls technical.
        if (!is_technical(group, raw_tag, value, file_type)) {
            result.private_values.insert(value);
            continue;
        }
        result.technical.insert(name + " = " + value);
        // An entry that the general rule would have passed as well was not moved by the tables.
        // "File:FileType" is technical through its group and stays out, while "PNG:WhitePointX"
        // goes in.
        if (!general_rule(group, raw_tag, value)) result.moved.insert(name);
    }
    return result;
}

// A PNG text chunk with any keyword, as an editor or a script writes it.
void add_png_text(const std::string& path, std::string_view keyword, std::string_view text) {
    std::string bytes = read_file(path);
    // The zero byte between keyword and text is added as a single char; inside a string literal it
    // would end the literal's text early.
    std::string chunk = "tEXt" + std::string(keyword) + '\0' + std::string(text);
    // A PNG chunk's length counts its data only, so the four bytes of "tEXt" come off. For the
    // keyword "Codec" and kPerson the chunk string has 4 + 5 + 1 + 27 = 37 bytes and the length is
    // 33.
    uint32_t length = htonl(static_cast<uint32_t>(chunk.size() - 4));
    // The checksum covers type and data but not the length, which is why it is taken before the
    // frame is put together. Both numbers are stored with the high byte first.
    uint32_t crc = htonl(static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()))));
    std::string framed(reinterpret_cast<const char*>(&length), 4);
    framed += chunk;
    framed.append(reinterpret_cast<const char*>(&crc), 4);
    // IEND has no data and so takes 12 bytes: length, type and checksum, four each. The file must
    // end right after it. Repeated calls keep their order, each new chunk landing behind the last
    // one added.
    bytes.insert(bytes.size() - 12, framed);  // before IEND
    write_file(path, bytes);
}

// The size counts its own four bytes and the four of the type, so a payload of 4 bytes gives 12.
// The type must be exactly four bytes long, which is not checked. Boxes nest by passing finished
// boxes as the payload.
std::string mp4_box(std::string_view type, std::string_view payload) {
    uint32_t size = htonl(static_cast<uint32_t>(8 + payload.size()));
    return std::string(reinterpret_cast<const char*>(&size), 4) + std::string(type) +
           std::string(payload);
}

// Built with an explicit length, since most of these numbers contain zero bytes that would cut off
// a C string.
std::string be32(uint32_t value) {
    value = htonl(value);
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

// Keys of the writer's choosing in the first track of an MP4 whose movie
// box comes after its media data (as FFmpeg writes it), so no sample
// offset moves: a 'meta' box with 'hdlr' mdta, 'keys' and 'ilst'.
void add_track_keys(const std::string& path,
                    const std::vector<std::pair<std::string, std::string>>& keys) {
    // 'keys' starts with a zero word for version and flags, then the number of keys.
    std::string keys_payload = be32(0) + be32(static_cast<uint32_t>(keys.size()));
    std::string items;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The size of a key entry includes itself and the "mdta" namespace: "TrackType" with its 9
        // letters gives 17.
        keys_payload +=
            be32(static_cast<uint32_t>(8 + keys[i].first.size())) + "mdta" + keys[i].first;
        // An item in 'ilst' has no name of its own: its box type is the number of its key, counted
        // from 1. Both lists are therefore filled in the same loop and must keep the same order.
        items += mp4_box(be32(static_cast<uint32_t>(i + 1)),
                         mp4_box("data", be32(1) + be32(0) + keys[i].second));
    }
    std::string meta =
        mp4_box("meta", mp4_box("hdlr", be32(0) + be32(0) + "mdta" + std::string(13, '\0')) +
                            mp4_box("keys", keys_payload) + mp4_box("ilst", items));

    // The new file grows in `out` while `bytes` stays as read, so the offsets of the walk remain
    // valid.
    std::string bytes = read_file(path), out;
    // Copied with memcpy because a box may start at any offset. The walk relies on each box giving
    // its full length in this 32-bit field.
    auto size_at = [&](std::size_t at) {
        uint32_t size;
        std::memcpy(&size, bytes.data() + at, 4);
        return std::size_t{ntohl(size)};
    };
    for (std::size_t at = 0; at < bytes.size(); at += size_at(at)) {
        std::string type = bytes.substr(at + 4, 4);
        std::string payload = bytes.substr(at + 8, size_at(at) - 8);
        if (type == "moov") {
            // A failed ASSERT leaves only this function, before anything is written. The caller's
            // lambda runs on, and the test notices the failure once the file has been made.
            ASSERT_EQ(at + size_at(at), bytes.size()) << "the movie box must come last";
            std::string children;
            bool added = false;
            // Walks the children of 'moov' by their own sizes; the step forward stands at the end
            // of the body, using the size read from the old bytes and not the grown child.
            for (std::size_t inner = 0; inner < payload.size();) {
                uint32_t raw;
                std::memcpy(&raw, payload.data() + inner, 4);
                std::size_t size = ntohl(raw);
                std::string child_type = payload.substr(inner + 4, 4);
                std::string child = payload.substr(inner + 8, size - 8);
                // Only the first track gets the keys. Appending to the payload is enough, as
                // mp4_box on the next line works out the larger size.
                if (child_type == "trak" && !added) child += meta, added = true;
                children += mp4_box(child_type, child);
                inner += size;
            }
            // The 'moov' size is worked out anew below in the same way, so both boxes around the
            // new 'meta' fit it. Other boxes are rebuilt with the content they had.
            payload = children;
        }
        out += mp4_box(type, payload);
    }
    write_file(path, out);
}

// One kind of file together with what is expected of it. The test runs `make`, classifies the file
// at the path it returns and compares.
struct Case {
    std::string name;
    // Creates the file inside the given folder, which is deleted after the case, and returns its
    // path.
    std::function<std::string(const TempDir&)> make;
    std::set<std::string> moved;  // exactly what the tables make technical
    // Each must equal the whole value of some private entry, as ExifTool prints it. A list given
    // in cases() replaces this default, so it has to name kPerson again if that is still to be
    // checked.
    std::vector<std::string> planted = {std::string(kPerson)};  // values that stay private
};

// The lambdas run after this function has returned, so they capture `person`, `tags` and `with` by
// value; references would dangle.
std::vector<Case> cases() {
    const std::string person(kPerson);
    const std::vector<std::string> tags{"-metadata", "artist=" + person, "-metadata",
                                        "comment=" + person};
    // Joins two option lists, the first one in front. `options` is a copy, so `tags` stays
    // unchanged for the other cases.
    auto with = [](std::vector<std::string> options, const std::vector<std::string>& more) {
        options.insert(options.end(), more.begin(), more.end());
        return options;
    };
    return {
        {"a camera photo with maker notes and an editor's crop",
         [=](const TempDir& dir) {
             std::string path = test::make_jpeg(dir, "Foto.jpg");
             // A Nikon maker note as cameras write it: its own TIFF header and
             // one directory with the version and the picture quality.
             std::string ifd = std::string("\0\x02", 2) + std::string("\0\x01\0\x07", 4) + be32(4) +
                               "0210" + std::string("\0\x04\0\x02", 4) + be32(6) +
                               be32(8 + 2 + 24 + 4) + be32(0);
             // The 10 bytes before "MM" are the note's own heading, and offsets count from "MM".
             // The quality text needs 6 bytes, more than the 4 that fit in an entry, so it lies
             // behind the directory: 8 bytes of header, 2 for the count, 2 entries of 12 and 4 for
             // the link to a next directory make 38. A further entry would move it by 12.
             write_file(dir / "nikon.bin", std::string("Nikon\0\x02\x10\0\0", 10) +
                                               std::string("MM\0\x2a", 4) + be32(8) + ifd +
                                               std::string("FINE \0", 6));
             // Needs nikon.bin on disk, as "<=" loads a tag from a file. Nothing may move in this
             // case: the crop values and the note's quality, expected back as "Fine", stay
             // private.
             run_ok("/usr/bin/exiftool",
                    {"-q", "-overwrite_original", "-Make=NIKON CORPORATION", "-Model=NIKON D70",
                     "-MakerNotes<=" + dir / "nikon.bin", "-Artist=" + person,
                     "-XMP-crs:CropLeft=0.1", "-XMP-crs:CropTop=0.05", "-XMP-crs:HasCrop=1",
                     "-XMP-dc:Creator=" + person, path});
             return path;
         },
         {},
         {person, "Fine", "0.1"}},
        {"a PNG with text chunks named like encoding fields",
         [=](const TempDir& dir) {
             std::string path = dir / "Bild.png";
             run_ok("/usr/bin/convert",
                    {"-size", "32x24", "gradient:red-blue", "-define", "png:color-type=6", path});
             // These keywords spell fields of other formats. The expected list holds only values
             // from PNG's own chunks, so one of the three turning up there fails the case.
             add_png_text(path, "Quality", person);
             add_png_text(path, "Codec", person);
             add_png_text(path, "StreamType", person);
             return path;
         },
         {"PNG:WhitePointX", "PNG:WhitePointY", "PNG:RedX", "PNG:RedY", "PNG:GreenX", "PNG:GreenY",
          "PNG:BlueX", "PNG:BlueY", "PNG:BackgroundColor"}},
        {"an MP4 with user data, track keys and a subtitle track",
         [=](const TempDir& dir) {
             // The subtitle becomes input 2 of the -map options, so make_video has to supply
             // inputs 0 and 1 ahead of these. It yields the third track that the expected "Track3"
             // entries belong to.
             write_file(dir / "text.srt", "1\n00:00:00,000 --> 00:00:00,400\nHallo\n");
             std::string path =
                 make_video(dir, "Clip.mp4",
                            with({"-i", dir / "text.srt", "-map", "0", "-map", "1", "-map", "2",
                                  "-c:v", "libx264", "-c:a", "aac", "-c:s", "mov_text", "-metadata",
                                  "track=3/12", "-metadata:s:v:0", "language=ger"},
                                 tags));
             // Has to come before the ExifTool call: it needs the box order that FFmpeg left, and
             // ExifTool rewrites the file.
             add_track_keys(path, {{"TrackType", person},
                                   {"com.apple.quicktime.codec", person},
                                   {"Quality", person}});
             run_ok("/usr/bin/exiftool",
                    {"-q", "-overwrite_original", "-UserData:TrackType=" + person,
                     "-UserData:PlayMode=" + person, path});
             return path;
         },
         {"Track3:OtherFormat", "Track3:Warning"},
         {person, "3 of 12"}},
        {"a QuickTime movie",
         [=](const TempDir& dir) {
             return make_video(dir, "Film.mov",
                               with(tags, {"-c:v", "libx264", "-c:a", "pcm_s16le"}));
         },
         {"Track1:HandlerClass", "Track2:HandlerClass", "Track2:LayoutFlags"}},
        {"a Matroska video with tags and track names",
         [=](const TempDir& dir) {
             // The same words occur on both sides here: the track's own number is expected to
             // move, while the "track" and "quality" tags and the audio track's title are not.
             return make_video(
                 dir, "Film.mkv",
                 with(tags, {"-c:v", "libx264", "-c:a", "libopus", "-metadata", "track=3",
                             "-metadata", "quality=" + person, "-metadata:s:a:0", "title=" + person,
                             "-metadata:s:v:0", "language=ger"}));
         },
         {"Matroska:DocTypeReadVersion", "Matroska:TimecodeScale", "Track1:TrackNumber",
          "Track1:TrackUID", "Track1:TrackLanguage", "Track1:TrackDefault", "Track1:CodecID",
          "Track1:TrackType", "Track1:VideoScanType", "Track2:TrackNumber", "Track2:TrackUID",
          "Track2:TrackLanguage", "Track2:TrackDefault", "Track2:CodecID", "Track2:TrackType"}},
        {"a WAV with an INFO list",
         [=](const TempDir& dir) {
             return make_audio(dir, "Memo.wav", with(tags, {"-c:a", "pcm_s16le"}));
         },
         {"RIFF:Encoding", "RIFF:NumChannels", "RIFF:AvgBytesPerSec"}},
        {"an AVI",
         [=](const TempDir& dir) {
             // "RIFF:Quality" is expected to move because it is a field of the AVI stream header;
             // in the FLAC case below the same word is a comment key and stays private.
             return make_video(dir, "Alt.avi", with(tags, {"-c:v", "mpeg4", "-c:a", "pcm_s16le"}));
         },
         {"RIFF:FrameRate", "RIFF:MaxDataRate", "RIFF:StreamCount", "RIFF:StreamType",
          "RIFF:VideoCodec", "RIFF:Quality", "RIFF:AudioCodec", "RIFF:AudioSampleCount",
          "RIFF:VideoFrameCount", "RIFF:Encoding", "RIFF:NumChannels", "RIFF:AvgBytesPerSec"}},
        {"a FLAC with Vorbis comments named like encoding fields",
         [=](const TempDir& dir) {
             // The track number is planted as "3" too, so a Vorbis comment that merely shares a
             // field's name is checked by its value as well.
             return make_audio(dir, "Lied.flac",
                               with(tags, {"-metadata", "track=3", "-metadata", "quality=" + person,
                                           "-metadata", "codec=" + person}));
         },
         {"FLAC:BlockSizeMin", "FLAC:BlockSizeMax", "FLAC:FrameSizeMin", "FLAC:FrameSizeMax",
          "FLAC:TotalSamples", "FLAC:MD5Signature"},
         {person, "3"}},
        {"an AIFF",
         [=](const TempDir& dir) {
             return make_audio(dir, "Notiz.aiff", with(tags, {"-c:a", "pcm_s16be"}));
         },
         {"AIFF:NumChannels", "AIFF:NumSampleFrames"}},
        {"a web page with meta names of its author's choosing",
         [=](const TempDir& dir) {
             std::string path = dir / "Seite.html";
             // The http-equiv lines and the viewport are instructions to the browser and are
             // expected to move. The four names that carry the person's text are not, though
             // "codec" and "quality" sound like encoding fields.
             write_file(path,
                        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
                        "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">\n"
                        "<meta name=\"viewport\" content=\"width=device-width\">\n"
                        "<meta name=\"codec\" content=\"" +
                            person +
                            "\">\n"
                            "<meta name=\"quality\" content=\"" +
                            person +
                            "\">\n"
                            "<meta name=\"content-language\" content=\"" +
                            person +
                            "\">\n"
                            "<meta name=\"author\" content=\"" +
                            person +
                            "\">\n"
                            "<title>Brief</title>\n</head>\n<body>x</body>\n</html>\n");
             return path;
         },
         {"HTTP-equiv:ContentType", "HTTP-equiv:HTTPEquivXUACompatible", "HTML:Viewport"}},
        {"an SVG drawing",
         [=](const TempDir& dir) {
             std::string path = dir / "Plan.svg";
             // The title's id is expected to move, but its text and the data-owner attribute hold
             // the person's name and must stay private.
             write_file(path,
                        "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" "
                        "id=\"svg5\" viewBox=\"0 0 20 10\" "
                        "preserveAspectRatio=\"xMidYMid\" data-owner=\"" +
                            person + "\"><title id=\"t1\">" + person +
                            "</title><rect width=\"5\" height=\"5\"/></svg>\n");
             return path;
         },
         {"SVG:SVGVersion", "SVG:ID", "SVG:Xmlns", "SVG:ViewBox", "SVG:PreserveAspectRatio",
          "SVG:TitleId"}},
        {"a TIFF scan",
         [=](const TempDir& dir) {
             std::string path = dir / "Scan.tif";
             run_ok("/usr/bin/convert",
                    {"-size", "32x24", "gradient:red-blue", "-compress", "lzw", path});
             // ExifTool adds the artist to the finished scan, so the name sits in IFD0 right
             // beside the layout fields that move.
             run_ok("/usr/bin/exiftool", {"-q", "-overwrite_original", "-Artist=" + person, path});
             return path;
         },
         {"IFD0:PhotometricInterpretation", "IFD0:FillOrder", "IFD0:StripOffsets",
          "IFD0:RowsPerStrip", "IFD0:StripByteCounts", "IFD0:PageNumber", "IFD0:Predictor",
          "IFD0:WhitePoint", "IFD0:PrimaryChromaticities"}},
        {"an animated GIF",
         [=](const TempDir& dir) {
             std::string path = dir / "Gruss.gif";
             run_ok("/usr/bin/convert",
                    {"-size", "32x24", "-delay", "10", "xc:red", "xc:blue", "-loop", "0", path});
             run_ok("/usr/bin/exiftool",
                    {"-q", "-overwrite_original", "-XMP-dc:Creator=" + person, path});
             return path;
         },
         {"GIF:GIFVersion", "GIF:HasColorMap", "GIF:ColorResolutionDepth", "GIF:BitsPerPixel",
          "GIF:BackgroundColor", "GIF:AnimationIterations"}},
        {"a WebP photo",
         [=](const TempDir& dir) {
             std::string path = dir / "Foto.webp";
             run_ok("/usr/bin/convert", {"-size", "32x24", "gradient:red-blue", path});
             run_ok("/usr/bin/exiftool",
                    {"-q", "-overwrite_original", "-XMP-dc:Creator=" + person, path});
             return path;
         },
         {"RIFF:VP8Version", "RIFF:HorizontalScale", "RIFF:VerticalScale", "RIFF:WebP_Flags"}},
        {"a HEIF photo",
         [=](const TempDir& dir) {
             std::string path = dir / "Foto.heic";
             // The long list below comes from the HEVC settings and item data that the encoder
             // writes, so this case needs an ImageMagick that can write HEIC.
             run_ok("/usr/bin/convert", {"-size", "32x24", "gradient:red-blue", path});
             run_ok("/usr/bin/exiftool",
                    {"-q", "-overwrite_original", "-XMP-dc:Creator=" + person, path});
             return path;
         },
         {"QuickTime:HEVCConfigurationVersion", "QuickTime:GeneralProfileSpace",
          "QuickTime:GeneralTierFlag", "QuickTime:GeneralProfileIDC",
          "QuickTime:GenProfileCompatibilityFlags", "QuickTime:ConstraintIndicatorFlags",
          "QuickTime:GeneralLevelIDC", "QuickTime:MinSpatialSegmentationIDC",
          "QuickTime:ParallelismType", "QuickTime:BitDepthLuma", "QuickTime:BitDepthChroma",
          "QuickTime:AverageFrameRate", "QuickTime:ConstantFrameRate",
          "QuickTime:NumTemporalLayers", "QuickTime:TemporalIDNested",
          "QuickTime:ImageSpatialExtent", "QuickTime:ImagePixelDepth", "Meta:PrimaryItemReference",
          "Meta:MetaImageSize"}},
    };
}

TEST(EncodingFields, on_everyday_files_only_each_formats_own_fields_move_to_technical) {
    for (const auto& c : cases()) {
        TempDir dir;
        std::string path = c.make(dir);
        // Ends the whole test, not just this case, since a file that was not built as intended
        // would make the comparisons below meaningless. The EXPECT checks further down let the
        // remaining cases run.
        if (::testing::Test::HasFatalFailure()) return;
        auto classified = classify(path);
        // Compares in both directions: a field that moves without being listed fails, and so does
        // a listed field that no longer moves.
        EXPECT_EQ(classified.moved, c.moved) << c.name;
        for (const auto& planted : c.planted)
            EXPECT_TRUE(classified.private_values.contains(planted))
                << c.name << ": " << planted << " is not listed as private";
        // Nothing that holds what a person wrote counts as technical.
        for (const auto& entry : classified.technical)
            EXPECT_EQ(entry.find("Mustermann"), std::string::npos) << c.name << ": " << entry;
    }
}

}  // namespace
}  // namespace blanko
