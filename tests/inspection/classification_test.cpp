#include "inspection/classification.h"

#include <gtest/gtest.h>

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
        // How sound and pictures are stored, in every group; free texts of the
        // same containers stay private.
        {"RIFF", "AvgBytesPerSec", "88200", true},
        {"FLAC", "MD5Signature", "b2d9c923", true},
        {"Track1", "TrackLanguage", "ger", true},
        {"Matroska", "TimecodeScale", "1 ms", true},
        {"Track2", "LayoutFlags", "Mono", true},
        {"QuickTime", "HEVCConfigurationVersion", "1", true},
        {"IFD0", "StripOffsets", "276", true},
        {"PNG", "WhitePointX", "0.3127", true},
        {"HTML", "Viewport", "width=device-width", true},
        {"Track1", "TrackName", "Kamera von Max", false},
        {"Track1", "CodecName", "Max' Encoder", false},
        {"Track1", "VendorID", "Apple", false},
        {"HTML", "Title", "Brief an Oma", false},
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

}  // namespace
}  // namespace blanko
