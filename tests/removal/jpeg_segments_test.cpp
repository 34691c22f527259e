/*
 * Small JPEG streams are put together from hand-made segments and given to strip_jpeg_metadata and
 * jpeg_has_metadata. No real image is decoded: the expected output is the same building blocks
 * joined without the metadata, so a comparison of strings shows that what stays is kept byte for
 * byte and in order.
 */
#include "removal/jpeg_segments.h"

#include <gtest/gtest.h>

namespace blanko {
namespace {

// A literal's bytes, the zeros inside it included.
template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

std::string segment(unsigned char marker, std::string_view payload) {
    // The length counts its own two bytes but not the marker, high byte first: a payload of 65
    // bytes gives 67, written 00 43.
    std::size_t length = payload.size() + 2;
    return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                       static_cast<char>(length & 0xFF)} +
           std::string(payload);
}

const std::string kStart = bytes("\xFF\xD8");
const std::string kJfif = segment(0xE0, bytes("JFIF\0\x01\x01\0\0\x01\0\x01\0\0"));
const std::string kAdobe = segment(0xEE, bytes("Adobe\0\x64\0\0\0\0\x01"));
const std::string kIcc = segment(0xE2, bytes("ICC_PROFILE\0\x01\x01profil"));
const std::string kQuantisation = segment(0xDB, std::string(65, '\x01'));
// The scan header and the picture data up to the end, with a byte stuffed
// after 0xFF and a restart marker, which must pass unchanged.
const std::string kScan = segment(0xDA, bytes("\x01\x01\x00\x00\x3F\x00")) +
                          bytes("\x12\xFF\x00\x34\xFF\xD0\x56\xFF\xD9");

struct Case {
    const char* what;
    std::string jpeg;
    std::optional<std::string> stripped;
};

TEST(JpegSegments, metadata_segments_go_and_what_the_decoder_needs_stays) {
    const std::string exif = segment(0xE1, bytes("Exif\0\0MM Max Mustermann"));
    const std::string xmp = segment(0xE1, bytes("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>"));
    const std::string iptc = segment(0xED, bytes("Photoshop 3.0\0 8BIM Erika"));
    const std::string comment = segment(0xFE, "Urlaub bei Erika");
    // This has the same marker as kJfif, which stays, so the marker alone cannot decide; the
    // identifier at the start of the payload must be looked at.
    const std::string thumbnail = segment(0xE0, bytes("JFXX\0\x10 kleines Bild"));
    const std::string maker = segment(0xE9, "Kamera 1234");
    // The last three cases have no stripped form. The cut EXIF segment declares 25 bytes after its
    // marker, but only 8 are there.
    const std::vector<Case> cases{
        {"EXIF, XMP, IPTC and a comment",
         kStart + kJfif + exif + xmp + iptc + comment + kQuantisation + kScan,
         kStart + kJfif + kQuantisation + kScan},
        {"the Adobe marker and the ICC profile stay",
         kStart + kAdobe + exif + kIcc + kQuantisation + kScan,
         kStart + kAdobe + kIcc + kQuantisation + kScan},
        {"a JFIF thumbnail and a maker's segment", kStart + kJfif + thumbnail + maker + kScan,
         kStart + kJfif + kScan},
        {"nothing to remove", kStart + kJfif + kQuantisation + kScan,
         kStart + kJfif + kQuantisation + kScan},
        {"no JPEG at all", bytes("GIF89a"), std::nullopt},
        {"a segment longer than the stream", kStart + exif.substr(0, 10), std::nullopt},
        {"no scan", kStart + kJfif + exif, std::nullopt},
    };
    for (const auto& [what, jpeg, stripped] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(strip_jpeg_metadata(jpeg), stripped);
        // Metadata is reported exactly when stripping would change the bytes, so an unreadable
        // stream counts as having none.
        EXPECT_EQ(jpeg_has_metadata(jpeg), stripped && *stripped != jpeg);
    }
}

}  // namespace
}  // namespace blanko
