#include "removal/photo_container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "reading/reading.h"
#include "removal/exiftool_step.h"
#include "removal/removal.h"
#include "support/media_fixtures.h"
#include "system/process.h"

namespace blanko {
namespace {

using test::decoded_pixels;
using test::exiftool_value;
using test::expect_none_left;
using test::private_entries;
using test::read_file;
using test::real_tools;
using test::run_ok;
using test::TempDir;
using test::write_file;

constexpr const char* kAdobeRgbProfile = "/usr/share/color/icc/ghostscript/a98.icc";

// What a phone writes into a photo, in every block that can carry it.
const std::vector<std::string> kPhoneTags{
    "-Orientation#=6",
    "-Make=Beispielfon",
    "-Model=BF-12 Pro",
    "-Software=BFOS 17.2",
    "-Artist=Erika Mustermann",
    "-DateTimeOriginal=2023:05:01 18:42:10",
    "-SerialNumber=SN-4711-0815",
    "-GPSLatitude=54.1788",
    "-GPSLatitudeRef=N",
    "-GPSLongitude=12.0822",
    "-GPSLongitudeRef=E",
    "-UserComment=Mit Lena am Strand",
    "-XMP-dc:Creator=Erika Mustermann",
    "-XMP-photoshop:City=Warnemuende",
    "-Comment=Urlaubsfoto Warnemuende",
};
const std::vector<std::string> kPlanted{
    "Beispielfon", "BF-12 Pro", "BFOS",    "Erika Mustermann", "2023:05:01",  "SN-4711",
    "54.1788",     "54 deg",    "Lena am", "Warnemuende",      "Urlaubsfoto",
};

std::string make_photo(const TempDir& dir, std::string_view name,
                       std::vector<std::string> tags = kPhoneTags) {
    std::string path = dir / name;
    run_ok("/usr/bin/convert",
           {"-size", "40x24", "gradient:#c02020-#2040c0", "-profile", kAdobeRgbProfile, path});
    tags.insert(tags.begin(), {"-q", "-overwrite_original"});
    if (name.ends_with(".jpg")) tags.push_back("-IPTC:City=Warnemuende");
    tags.push_back(path);
    run_ok("/usr/bin/exiftool", tags);
    return path;
}

// The file as our writer leaves it, beside the original.
std::string rewritten(const std::string& path) {
    auto cleaned = photo_without_metadata(read_file(path));
    EXPECT_TRUE(cleaned.has_value()) << path;
    std::string result = path + ".neu" + std::filesystem::path(path).extension().string();
    write_file(result, cleaned.value_or(""));
    return result;
}

// The same file as ExifTool's removal leaves it.
std::string rewritten_by_exiftool(const std::string& path) {
    // ExifTool refuses to write a WebP into a name ending in ".webp"; without
    // an extension it keeps the input's kind.
    std::string extension = std::filesystem::path(path).extension().string();
    std::string result = path + ".exiftool" + (extension == ".webp" ? "" : extension);
    auto finished = run_process(exiftool_removal(real_tools(), path, result));
    EXPECT_TRUE(finished && finished->exit_status == 0);
    return result;
}

TEST(PhotoContainer, a_phone_photo_keeps_pixels_orientation_and_profile_and_nothing_private) {
    ASSERT_TRUE(std::filesystem::exists(kAdobeRgbProfile));
    TempDir dir;
    for (std::string name : {"Handy.jpg", "Handy.png", "Handy.webp"}) {
        SCOPED_TRACE(name);
        std::string path = make_photo(dir, name);
        ASSERT_EQ(exiftool_value(path, "Orientation"), "6");
        std::string ours = rewritten(path);
        std::string theirs = rewritten_by_exiftool(path);

        expect_none_left(ours, kPlanted);
        EXPECT_EQ(decoded_pixels(ours), decoded_pixels(path));
        EXPECT_EQ(exiftool_value(ours, "Orientation"), "6");
        EXPECT_EQ(exiftool_value(ours, "ICC_Profile"), exiftool_value(path, "ICC_Profile"));
        // Nothing private that ExifTool's own removal would not leave either.
        auto left = private_entries(ours);
        auto left_by_exiftool = private_entries(theirs);
        EXPECT_TRUE(std::ranges::includes(left_by_exiftool, left));
        EXPECT_EQ(decoded_pixels(ours), decoded_pixels(theirs));
    }
}

TEST(PhotoContainer, thumbnails_trailers_and_private_blocks_of_a_jpeg_go_whole) {
    TempDir dir;
    // A thumbnail with tags of its own, inside the EXIF block.
    std::string thumbnail = dir / "klein.jpg";
    run_ok("/usr/bin/convert", {"-size", "8x8", "xc:red", thumbnail});
    run_ok("/usr/bin/exiftool", {"-q", "-overwrite_original", "-Artist=Vorschau Person",
                                 "-Comment=Vorschau Kommentar", thumbnail});
    std::string path = make_photo(dir, "Foto.jpg");
    run_ok("/usr/bin/exiftool",
           {"-q", "-overwrite_original", "-ThumbnailImage<=" + thumbnail, path});
    std::string bytes = read_file(path);
    // A JFIF block whose thumbnail is 2x2 pixels of text, a maker's block,
    // and a second picture after the end of the first.
    std::string jfif(
        "\xFF\xE0\x00\x1C"
        "JFIF\0\x01\x02\x01\x00\x48\x00\x48\x02\x02",
        18);
    jfif += "GeheimnisXYZ";
    std::string maker("\xFF\xE9\x00\x12Hersteller-Daten", 20);
    bytes.insert(2, jfif + maker);
    bytes += "\xFF\xD8\xFF\xFE\x00\x0EZweitbild-Text\xFF\xD9";
    write_file(path, bytes);

    std::string ours = rewritten(path);
    std::vector<std::string> planted = kPlanted;
    planted.insert(planted.end(), {"Vorschau", "GeheimnisXYZ", "Hersteller", "Zweitbild"});
    expect_none_left(ours, planted);
    EXPECT_EQ(decoded_pixels(ours), decoded_pixels(path));
    EXPECT_TRUE(private_entries(ours).empty());
}

TEST(PhotoContainer, private_chunks_and_text_after_the_end_of_a_png_go) {
    TempDir dir;
    std::string path =
        make_photo(dir, "Grafik.png",
                   {"-PNG:Artist=Erika Mustermann", "-PNG:Comment=Urlaubsfoto Warnemuende",
                    "-PNG:Gamma=1.8", "-Orientation#=3"});
    std::string bytes = read_file(path);
    // A maker's own ancillary chunk before IEND, text after it.
    std::string chunk(
        "\0\0\0\x0Bprvt"
        "Beispielfon\0\0\0\0",
        23);
    bytes.insert(bytes.size() - 12, chunk);
    bytes += "BF-12 Pro angehaengt";
    write_file(path, bytes);

    std::string ours = rewritten(path);
    expect_none_left(ours, kPlanted);
    EXPECT_EQ(decoded_pixels(ours), decoded_pixels(path));
    EXPECT_EQ(exiftool_value(ours, "PNG:Gamma"), "1.8");
    EXPECT_EQ(exiftool_value(ours, "Orientation"), "3");
    EXPECT_TRUE(read_file(ours).ends_with(std::string("IEND\xAE\x42\x60\x82", 8)));
}

TEST(PhotoContainer, an_orientation_is_read_in_either_byte_order_and_nowhere_else) {
    std::string big = minimal_exif(8);
    EXPECT_EQ(exif_orientation(big), 8);
    // The same directory in Intel byte order, after another entry.
    std::string little(
        "II*\0\x08\0\0\0\x02\0"
        "\x0F\x01\x02\0\x04\0\0\0Abc\0"
        "\x12\x01\x03\0\x01\0\0\0\x05\0\0\0"
        "\0\0\0\0",
        38);
    EXPECT_EQ(exif_orientation(little), 5);
    struct Case {
        std::string_view name;
        std::string tiff;
    } cases[] = {
        {"empty", ""},
        {"no TIFF header", "XX*\0\x08\0\0\0"},
        {"directory past the end", std::string("MM\0*\0\0\xFF\xFF", 8)},
        {"entries past the end", big.substr(0, 20)},
        {"value out of range", minimal_exif(9)},
        {"value zero", minimal_exif(0)},
    };
    for (const auto& c : cases) EXPECT_EQ(exif_orientation(c.tiff), std::nullopt) << c.name;
}

// Damaged files are given back to ExifTool (nothing), never misread: cut
// short anywhere, a byte changed anywhere, a length past the end.
TEST(PhotoContainer, damaged_containers_give_nothing_or_a_clean_container_and_never_crash) {
    TempDir dir;
    for (std::string name : {"Foto.jpg", "Grafik.png", "Bild.webp"}) {
        SCOPED_TRACE(name);
        const std::string original = read_file(make_photo(dir, name));
        const std::string signature = original.substr(0, 4);
        for (std::size_t length = 0; length < original.size(); length += 7) {
            auto cut = photo_without_metadata(std::string_view(original).substr(0, length));
            // A cut-off file has no end marker: it is always left to ExifTool.
            EXPECT_EQ(cut, std::nullopt) << "cut at " << length;
        }
        std::mt19937 random(20261217);
        std::uniform_int_distribution<std::size_t> position(0, original.size() - 1);
        for (int round = 0; round < 3000; ++round) {
            std::string damaged = original;
            for (int changes = 0; changes < 1 + round % 4; ++changes)
                damaged[position(random)] = static_cast<char>(random() & 0xFF);
            auto result = photo_without_metadata(damaged);
            if (!result) continue;
            EXPECT_LE(result->size(), damaged.size() + 64);
            EXPECT_TRUE(result->starts_with(signature.substr(0, 2)));
        }
    }
    // A segment or chunk whose length reaches past the end.
    std::string jpeg(
        "\xFF\xD8\xFF\xE1\xFF\xF0"
        "Exif\0\0MM\0*",
        16);
    EXPECT_EQ(jpeg_without_metadata(jpeg), std::nullopt);
    std::string png(
        "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\0\0\0\0"
        "\x7F\xFF\xFF\xFFIDAT",
        41);
    EXPECT_EQ(png_without_metadata(png), std::nullopt);
}

// An animation keeps every frame and its timing; an EXIF chunk without an
// orientation goes whole, and the header no longer announces it.
TEST(PhotoContainer, an_animated_webp_keeps_its_frames_and_loses_its_metadata) {
    TempDir dir;
    std::string path = dir / "Animation.webp";
    run_ok("/usr/bin/convert",
           {"-delay", "20", "-size", "24x16", "xc:red", "xc:blue", "-loop", "0", path});
    run_ok("/usr/bin/exiftool", {"-q", "-overwrite_original", "-Artist=Erika Mustermann",
                                 "-XMP-dc:Creator=Erika Mustermann", path});
    std::string ours = rewritten(path);
    expect_none_left(ours, kPlanted);
    EXPECT_EQ(run_ok("/usr/bin/convert", {ours, "rgba:-"}),
              run_ok("/usr/bin/convert", {path, "rgba:-"}));
    EXPECT_EQ(exiftool_value(ours, "Duration"), exiftool_value(path, "Duration"));
    EXPECT_EQ(exiftool_value(ours, "WebP_Flags"), "2");  // animation only
    std::string bytes = read_file(ours);
    EXPECT_EQ(bytes.size(), 8 + std::size_t(static_cast<unsigned char>(bytes[4])) +
                                (std::size_t(static_cast<unsigned char>(bytes[5])) << 8));
}

TEST(PhotoContainer, a_png_with_a_critical_chunk_it_does_not_know_is_left_to_exiftool) {
    TempDir dir;
    std::string bytes = read_file(make_photo(dir, "Grafik.png", {"-PNG:Artist=Erika"}));
    std::string chunk("\0\0\0\x01XYZW\x01\0\0\0\0", 13);
    bytes.insert(bytes.size() - 12, chunk);
    EXPECT_EQ(png_without_metadata(bytes), std::nullopt);
}

// The whole road: a JPEG the writer understands needs no ExifTool write; one
// it does not (its end is missing) goes to ExifTool as before, which refuses
// it, and the file stays as it was.
TEST(PhotoContainer, the_road_writes_understood_photos_and_leaves_damaged_ones_to_exiftool) {
    TempDir dir;
    std::string whole = make_photo(dir, "Ganz.jpg");
    std::string cut = make_photo(dir, "Abgeschnitten.jpg");
    std::string bytes = read_file(cut);
    bytes.resize(bytes.size() - 2);
    write_file(cut, bytes);
    auto results = clean_files(AppHandle{}, {whole, cut}, PreserveMtime::No, WorkOnCopy::No);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].error, std::nullopt);
    EXPECT_TRUE(results[0].ok);
    EXPECT_GE(results[0].removed, 10u);
    expect_none_left(whole, kPlanted);
    EXPECT_EQ(exiftool_value(whole, "Orientation"), "6");
    ASSERT_TRUE(results[1].error.has_value());
    EXPECT_NE(results[1].error->find("EOI"), std::string::npos) << *results[1].error;
    EXPECT_EQ(read_file(cut), bytes);
    EXPECT_EQ(test::folder_entries(dir.path()).size(), 2u);
}

}  // namespace
}  // namespace blanko
