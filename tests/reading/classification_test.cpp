#include "reading/classification.h"

#include <gtest/gtest.h>

#include <span>

namespace blanko {
namespace {

struct Entry {
    std::string group;
    std::string raw_tag;
    std::string value;
    bool technical;
};

TEST(Classification, the_four_tests_mark_exactly_these_entries_technical) {
    const Entry cases[] = {
        // Groups beginning with "ICC", with case.
        {"ICC_Profile", "ProfileCreator", "Erika", true},
        {"ICC-header", "Make", "x", true},
        {"ICC", "Anything", "x", true},
        {"icc_profile", "ProfileCreator", "Erika", false},
        {"IC", "Anything", "x", false},
        // The six groups, whole and with case.
        {"File", "Comment", "Hallo", true},
        {"FILE", "Comment", "Hallo", false},
        {"ZIP", "ZipFileName", "word/document.xml", true},
        {"JFIF", "Comment", "x", true},
        {"System", "Anything", "x", true},
        {"ExifTool", "Warning", "Bad IFD", true},
        {"Composite", "GPSPosition", "48 deg N, 11 deg E", true},
        {"Composites", "GPSPosition", "48 deg N, 11 deg E", false},
        {"GPS", "GPSLatitude", "48 deg", false},
        // Names from the table count in every group, after ASCII lower-casing only.
        {"IFD0", "ImageWidth", "4032", true},
        {"IFD0", "Orientation", "Rotate 90 CW", true},
        {"IFD0", "Make", "Beispielkamera", false},
        {"XMP-tiff", "ImageWidth", "4032", true},
        {"XMP-tiff", "Image Width", "4032", false},
        {"XMP-tiff", "IMAGEWIDTH", "4032", true},
        {"XMP-tiff", "ImageWidth2", "4032", false},
        {"", "Duration", "3 s", true},
        {"QuickTime", "FixedModel", "x", true},
        {"Track1", "PDFVersion", "1.7", true},
        // MP3's frame header with the LAME header, whose encoder name is part of
        // the sound's first frame; an encoder named elsewhere is software.
        {"MPEG", "Encoder", "LAME3.100", true},
        {"MPEG", "CopyrightFlag", "false", true},
        {"ItemList", "Encoder", "Lavf59.27.100", false},
        {"mpeg", "Encoder", "LAME3.100", false},
        // Dates: empty or zeroed values only, in any tag holding "date".
        {"ExifIFD", "CreateDate", "0000:00:00 00:00:00", true},
        {"ExifIFD", "CreateDate", "2023:05:01 10:00:00", false},
        {"ExifIFD", "CreateDate", " 0000-00-00", true},
        {"ExifIFD", "CreateDate", "0000:00:0", false},
        {"ExifIFD", "CreateDate", " \t", true},
        {"ExifIFD", "CreateDate", "", true},
        {"XMP-xmp", "Date", "0000:00:00", true},
        {"XMP-xmp", "Dat", "0000:00:00", false},
        {"XMP-xmp", "MetadataDate", "0000:00:00 00:00:00", true},
        {"XMP-xmp", "UPDATED", "0000-00-00T00:00", true},
        {"XMP-xmp", "Title", "0000:00:00", false},
        {"XMP-xmp", "MetadataDate", "x 0000:00:00", false},
    };
    for (const auto& [group, raw_tag, value, technical] : cases)
        EXPECT_EQ(is_technical(group, raw_tag, value), technical)
            << group << ":" << raw_tag << " = '" << value << "'";
}

struct FileEntry {
    std::string file_type;
    std::string group;
    std::string raw_tag;
    std::string value;
    bool technical;
};

void expect_classified(std::span<const FileEntry> cases) {
    for (const auto& [file_type, group, raw_tag, value, technical] : cases)
        EXPECT_EQ(is_technical(group, raw_tag, value, file_type), technical)
            << file_type << " " << group << ":" << raw_tag << " = '" << value << "'";
}

TEST(Classification, an_encoding_field_is_technical_in_its_own_formats_groups) {
    const FileEntry cases[] = {
        // WAV and AVI headers, WebP chunks.
        {"WAV", "RIFF", "Encoding", "Microsoft PCM", true},
        {"WAV", "RIFF", "AvgBytesPerSec", "88200", true},
        {"AVI", "RIFF", "StreamType", "Video", true},
        {"AVI", "RIFF", "Quality", "Default", true},
        {"AVI", "RIFF", "Codec", "FMP4", true},
        {"WEBP", "RIFF", "VP8Version", "0 (bicubic reconstruction, normal loop)", true},
        {"AIFF", "AIFF", "NumSampleFrames", "44100", true},
        {"FLAC", "FLAC", "MD5Signature", "b2d9c923", true},
        // The identification headers of Vorbis and Opus in an Ogg file.
        {"OGG", "Vorbis", "NominalBitrate", "80 kbps", true},
        {"OGG", "Vorbis", "VorbisVersion", "0", true},
        {"OPUS", "Opus", "OpusVersion", "1", true},
        {"OPUS", "Opus", "OutputGain", "1", true},
        // Matroska's segment and its track entries; a track entry's fields
        // count in Matroska files of every kind.
        {"MKV", "Matroska", "TimecodeScale", "1 ms", true},
        {"MKV", "Track1", "TrackType", "Video", true},
        {"MKV", "Track12", "TrackLanguage", "ger", true},
        {"WEBM", "Track2", "CodecID", "A_OPUS", true},
        {"MKA", "Track1", "CropLeft", "0", true},
        // QuickTime's movie and tracks, HEIF's items.
        {"MOV", "Track2", "LayoutFlags", "Mono", true},
        {"MP4", "QuickTime", "HandlerClass", "Media Handler", true},
        {"HEIC", "QuickTime", "HEVCConfigurationVersion", "1", true},
        {"HEIC", "Meta", "PrimaryItemReference", "2", true},
        // TIFF's layout in every image directory.
        {"TIFF", "IFD0", "StripOffsets", "276", true},
        {"TIFF", "IFD3", "PhotometricInterpretation", "RGB", true},
        {"DNG", "SubIFD", "TileOffsets", "(Binary data 24 bytes)", true},
        {"DNG", "SubIFD2", "SampleFormat", "Unsigned", true},
        // Colour and animation chunks of PNG, GIF and WebP.
        {"PNG", "PNG", "WhitePointX", "0.3127", true},
        {"PNG", "PNG", "BackgroundColor", "65535 65535 65535", true},
        {"PNG", "PNG-cICP", "ColorPrimaries", "BT.709", true},
        {"GIF", "GIF", "AnimationIterations", "Infinite", true},
        // What the browser is told.
        {"HTML", "HTTP-equiv", "ContentType", "text/html; charset=utf-8", true},
        {"HTML", "HTTP-equiv", "HTTPEquivXUACompatible", "IE=edge", true},
        {"HTML", "HTML", "Viewport", "width=device-width", true},
        // A book's package document, which the EPUB road reads itself; the
        // same groups in another kind of file are free keys.
        {"EPUB", "XML-dc", "Title", "Das Buch", true},
        {"EPUB", "XML-dc", "Creator", "Alex Marchant", true},
        {"EPUB", "XML-calibre", "Timestamp", "2024:03:07", true},
        {"EPUB", "XML", "ManifestItemHref", "cover.jpg", true},
        {"XML", "XML-dc", "Creator", "Alex Marchant", false},
        {"SVG", "XML-dc", "Title", "Entwurf", false},
        {"EPUB", "XMP-dc", "Creator", "Alex Marchant", false},
        // Free texts of the same containers stay private.
        {"MKV", "Track1", "TrackName", "Kamera von Max", false},
        {"MP4", "Track1", "CodecName", "Max' Encoder", false},
        {"MP4", "Track1", "VendorID", "Apple", false},
        {"HTML", "HTML", "Title", "Brief an Oma", false},
    };
    expect_classified(cases);
}

TEST(Classification, a_field_name_in_a_group_of_free_keys_stays_private) {
    const FileEntry cases[] = {
        // Keys that whoever wrote the file chose, spelling a field's name.
        {"PNG", "PNG", "Quality", "Max Mustermann", false},
        {"PNG", "PNG", "Codec", "Max Mustermann", false},
        {"HTML", "HTML", "Codec", "Max Mustermann", false},
        {"HTML", "HTML", "ContentType", "Max Mustermann", false},
        {"HTML", "HTML", "ContentLanguage", "de", false},
        {"HTML", "HTTP-equiv", "Refresh", "0; url=https://example.org/max", false},
        {"MOV", "UserData", "TrackType", "Max Mustermann 0171 2345678", false},
        {"MOV", "UserData", "PlayMode", "SEQ_PLAY", false},
        {"MOV", "Keys", "Quality", "Max", false},
        {"MP4", "ItemList", "TrackNumber", "3 of 12", false},
        {"FLAC", "Vorbis", "TrackNumber", "3", false},
        {"FLAC", "Vorbis", "Quality", "Max Mustermann", false},
        {"FLAC", "Vorbis", "NominalBitrate", "Max Mustermann", false},
        {"OPUS", "Vorbis", "Encoder", "Lavc59.37.100 libopus", false},
        {"APE", "APE", "Codec", "Max", false},
        {"WMV", "ASF", "Codec", "Max", false},
        {"MKV", "Matroska", "TrackNumber", "3", false},
        {"MKV", "Matroska", "Codec", "Max", false},
        {"JPEG", "XMP-xmp", "Quality", "Max", false},
        {"JPEG", "XMP-ns1", "StreamType", "Max", false},
        // A QuickTime track holds the keys its writer named: Matroska's track
        // fields count only in Matroska files.
        {"MOV", "Track1", "TrackType", "Max Mustermann 0171 2345678", false},
        {"MP4", "Track1", "Codec", "Max", false},
        {"MP4", "Track2", "TrackLanguage", "ger", false},
        {"", "Track1", "TrackType", "Video", false},
        // Camera maker notes and the crop settings of editing programs.
        {"JPEG", "Nikon", "Quality", "Fine", false},
        {"JPEG", "Canon", "Quality", "Fine", false},
        {"JPEG", "XMP-crs", "CropLeft", "0.1", false},
        {"JPEG", "PhotoMechanic", "CropLeft", "12", false},
        {"JPEG", "FotoStation", "CropLeft", "12", false},
        {"JPEG", "NikonCapture", "CropLeft", "12", false},
        // Fields of another format's group, and groups nobody listed.
        {"JPEG", "IFD0", "Quality", "Max", false},
        {"WAV", "RIFF", "StripOffsets", "8", false},
        {"PNG", "PNG", "Viewport", "Max", false},
        {"XYZ", "Unseen", "Encoding", "Max", false},
        {"XYZ", "Unseen3", "StripOffsets", "8", false},
        {"MKV", "TrackX", "TrackType", "Video", false},
        {"MKV", "Track", "TrackType", "Video", false},
        {"TIFF", "IFD", "StripOffsets", "8", false},
        {"TIFF", "ifd0", "StripOffsets", "8", false},
        // The general table's names still count in every group.
        {"PNG", "PNG", "ImageWidth", "64", true},
        {"FLAC", "Vorbis", "SampleRate", "44100", true},
    };
    expect_classified(cases);
}

TEST(Classification, exiftools_own_warnings_are_technical_in_the_group_it_files_them_in) {
    const FileEntry cases[] = {
        {"MP4", "Track3", "Warning",
         "[minor] The ExtractEmbedded option may find more tags in the media data", true},
        {"MKV", "Chapter1", "Warning", "Unknown chapter", true},
        {"JPEG", "IFD1", "Warning", "[minor] Bad IFD1 directory", true},
        {"JPEG", "ExifTool", "Error", "File format error", true},
        {"CRW", "CIFF", "Warning", "Bad CIFF directory", true},
        // The same names as keys of the file's author.
        {"PNG", "PNG", "Warning", "Max Mustermann", false},
        {"JPEG", "XMP-ns1", "Warning", "Max Mustermann", false},
        {"HTML", "HTML", "Error", "Max Mustermann", false},
        {"MP4", "Keys", "Warning", "Max Mustermann", false},
        {"MP4", "Track3", "Warnings", "Max Mustermann", false},
        {"MP3", "ID3v2_3", "Warning", "Max Mustermann", false},
    };
    expect_classified(cases);
}

}  // namespace
}  // namespace blanko
