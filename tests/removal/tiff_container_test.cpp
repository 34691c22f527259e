#include "removal/tiff_container.h"

#include <gtest/gtest.h>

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
using test::run_ok;
using test::TempDir;
using test::write_file;

constexpr const char* kAdobeRgbProfile = "/usr/share/color/icc/ghostscript/a98.icc";

// What a scanner, a camera and a photo program write into a TIFF, in every
// block that can carry it.
const std::vector<std::string> kScanTags{
    "-Orientation#=6",
    "-Make=Beispielscanner",
    "-Model=BS-3000",
    "-Software=ScanProgramm 4.2",
    "-Artist=Erika Mustermann",
    "-HostComputer=ERIKAS-PC",
    "-DocumentName=Steuerbescheid",
    "-ImageDescription=Vertraulicher Scan",
    "-ModifyDate=2023:05:01 18:42:10",
    "-DateTimeOriginal=2023:05:01 18:42:10",
    "-SerialNumber=SN-4711-0815",
    "-GPSLatitude=54.1788",
    "-GPSLatitudeRef=N",
    "-XPComment=Mit Lena am Strand",
    "-XMP-dc:Creator=Erika Mustermann",
    "-XMP-photoshop:City=Warnemuende",
    "-IPTC:Keywords=Urlaubsfoto",
};
const std::vector<std::string> kPlanted{
    "Beispielscanner", "BS-3000",     "ScanProgramm", "Erika",   "ERIKAS-PC",
    "Steuerbescheid",  "Vertraulich", "2023:05:01",   "SN-4711", "54.1788",
    "Lena am",         "Warnemuende", "Urlaubsfoto",
};

// A TIFF made by ImageMagick with `options` (compression, byte order, tiles,
// pages), then tagged by ExifTool.
std::string make_tiff(const TempDir& dir, std::string_view name, std::vector<std::string> options,
                      std::vector<std::string> tags = kScanTags) {
    std::string path = dir / name;
    std::vector<std::string> arguments{"-size", "48x40", "gradient:#c02020-#2040c0", "-profile",
                                       kAdobeRgbProfile};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(path);
    run_ok("/usr/bin/convert", arguments);
    tags.insert(tags.begin(), {"-q", "-overwrite_original"});
    tags.push_back(path);
    run_ok("/usr/bin/exiftool", tags);
    return path;
}

std::string rewritten(const std::string& path) {
    auto cleaned = tiff_without_metadata(read_file(path));
    EXPECT_TRUE(cleaned.has_value()) << path;
    std::string result = path + ".neu.tif";
    write_file(result, cleaned.value_or(""));
    return result;
}

void put16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}
void put32(std::string& out, std::uint32_t value) {
    put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}

// The Intel-ordered TIFF with a reduced image of one grey pixel in a
// sub-image directory, named in the first directory's place of its XMP (the
// one field between the picture's fields and the rest).
std::string with_sub_image(std::string tiff) {
    TiffReader reader{tiff, true};
    std::uint32_t first = reader.u32(4);
    std::size_t xmp = 0;
    for (std::size_t i = 0; i < reader.u16(first); ++i)
        if (reader.u16(first + 2 + i * 12) == 700) xmp = first + 2 + i * 12;
    EXPECT_NE(xmp, 0u) << "no XMP to make room";
    if (tiff.size() % 2) tiff.push_back('\0');
    std::string entry;
    put16(entry, 330);
    put16(entry, 4);
    put32(entry, 1);
    put32(entry, static_cast<std::uint32_t>(tiff.size()));
    tiff.replace(xmp, 12, entry);
    struct Short {
        std::uint16_t tag, value;
    } fields[] = {{256, 1}, {257, 1}, {258, 8}, {259, 1}, {262, 1},
                  {273, 8}, {277, 1}, {278, 1}, {279, 1}};
    put16(tiff, std::size(fields));
    for (auto field : fields) {
        put16(tiff, field.tag);
        put16(tiff, 3);
        put32(tiff, 1);
        put32(tiff, field.value);
    }
    put32(tiff, 0);
    return tiff;
}

// Strips and tiles, either byte order, several pages: each keeps its pixels,
// its orientation and colour profile, and nothing private, in the bytes too.
TEST(TiffContainer, scans_of_every_layout_keep_pixels_profile_and_pages_and_nothing_private) {
    ASSERT_TRUE(std::filesystem::exists(kAdobeRgbProfile));
    TempDir dir;
    struct Case {
        std::string name;
        std::vector<std::string> options;
    } cases[] = {
        {"Intel-LZW.tif", {"-compress", "lzw"}},
        {"Motorola-roh.tif", {"-define", "tiff:endian=msb", "-compress", "none"}},
        {"Kacheln.tif", {"-define", "tiff:tile-geometry=16x16", "-compress", "zip"}},
        {"Streifen.tif", {"-define", "tiff:rows-per-strip=3", "-compress", "none"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = make_tiff(dir, c.name, c.options);
        std::string ours = rewritten(path);
        expect_none_left(ours, kPlanted);
        EXPECT_EQ(private_entries(ours), (std::set<std::pair<std::string, std::string>>{}));
        EXPECT_EQ(decoded_pixels(ours), decoded_pixels(path));
        EXPECT_EQ(exiftool_value(ours, "Orientation"), "6");
        EXPECT_EQ(exiftool_value(ours, "ExifByteOrder"), exiftool_value(path, "ExifByteOrder"));
        EXPECT_EQ(exiftool_value(ours, "ICC_Profile"), exiftool_value(path, "ICC_Profile"));
        EXPECT_LT(read_file(ours).size(), read_file(path).size());
    }

    // Three pages, each with descriptive tags of its own.
    std::string pages = dir / "Seiten.tif";
    run_ok("/usr/bin/convert", {"-size", "20x20", "xc:red", "xc:green", "xc:blue", pages});
    run_ok("/usr/bin/exiftool", {"-q", "-overwrite_original", "-IFD0:Artist=Erika Mustermann",
                                 "-IFD1:PageName=Steuerbescheid", "-IFD2:Software=ScanProgramm",
                                 "-IFD2:DocumentName=Vertraulich", pages});
    std::string ours = rewritten(pages);
    expect_none_left(ours, kPlanted);
    EXPECT_EQ(private_entries(ours), (std::set<std::pair<std::string, std::string>>{}));
    EXPECT_EQ(decoded_pixels(ours), decoded_pixels(pages));
    EXPECT_EQ(exiftool_value(ours, "PageCount"), "3");
}

// A TIFF whose fields point where the writer does not follow is left to
// ExifTool, as is one that is not a classic TIFF.
TEST(TiffContainer, sub_images_old_jpeg_and_bigtiff_are_left_to_exiftool) {
    TempDir dir;
    const std::string plain = read_file(make_tiff(dir, "Scan.tif", {"-compress", "none"}));
    ASSERT_TRUE(tiff_without_metadata(plain).has_value());
    // The Artist field (0x013B) renamed in place, in the file's byte order.
    const auto renamed = [&](std::uint16_t tag) {
        std::string bytes = plain;
        std::string artist("\x3B\x01\x02\x00", 4);
        auto at = bytes.find(artist);
        EXPECT_NE(at, std::string::npos);
        bytes[at] = static_cast<char>(tag & 0xFF);
        bytes[at + 1] = static_cast<char>(tag >> 8);
        return bytes;
    };
    EXPECT_EQ(tiff_without_metadata(with_sub_image(plain)), std::nullopt) << "SubIFDs";
    EXPECT_EQ(tiff_without_metadata(renamed(513)), std::nullopt) << "JPEGInterchangeFormat";
    std::string big = dir / "Gross.tif";
    run_ok("/usr/bin/convert", {"-size", "8x8", "xc:red", "TIFF64:" + big});
    EXPECT_EQ(tiff_without_metadata(read_file(big)), std::nullopt) << "BigTIFF";
}

// Damaged files are given back to ExifTool (nothing), never misread: cut
// short anywhere, a byte changed anywhere, a directory that points to itself.
TEST(TiffContainer, damaged_tiffs_give_nothing_or_a_whole_tiff_and_never_crash) {
    TempDir dir;
    for (std::string name : {"Intel.tif", "Motorola.tif"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> options{"-compress", "lzw"};
        if (name.starts_with("Motorola"))
            options.insert(options.end(), {"-define", "tiff:endian=msb"});
        const std::string original = read_file(make_tiff(dir, name, options));
        for (std::size_t length = 0; length < original.size(); length += 5) {
            auto cut = tiff_without_metadata(std::string_view(original).substr(0, length));
            if (cut) {
                EXPECT_TRUE(cut->starts_with(original.substr(0, 2))) << "cut at " << length;
            }
        }
        std::mt19937 random(20261218);
        std::uniform_int_distribution<std::size_t> position(0, original.size() - 1);
        for (int round = 0; round < 3000; ++round) {
            std::string damaged = original;
            for (int changes = 0; changes < 1 + round % 4; ++changes)
                damaged[position(random)] = static_cast<char>(random() & 0xFF);
            auto result = tiff_without_metadata(damaged);
            if (!result) continue;
            EXPECT_LE(result->size(), damaged.size() + (64 << 10));
            EXPECT_TRUE(result->starts_with(damaged.substr(0, 4)));
        }
    }
    // The first directory's pointer to the next one names itself.
    std::string looped = read_file(make_tiff(dir, "Schleife.tif", {"-compress", "none"}, {}));
    TiffReader reader{looped, true};
    std::uint32_t first = reader.u32(4);
    std::size_t next = first + 2 + std::size_t{reader.u16(first)} * 12;
    looped.replace(next, 4, looped.substr(4, 4));
    EXPECT_EQ(tiff_without_metadata(looped), std::nullopt);
}

// The whole road: a scan the writer understands needs no ExifTool write; one
// with sub-images goes to ExifTool as before. Both end clean, with their pixels.
TEST(TiffContainer, the_tiff_road_writes_understood_scans_and_leaves_the_rest_to_exiftool) {
    TempDir dir;
    std::string ours = make_tiff(dir, "Scan.tif", {"-compress", "lzw"});
    std::string theirs = make_tiff(dir, "Vorschau.tif", {"-compress", "lzw"});
    write_file(theirs, with_sub_image(read_file(theirs)));
    ASSERT_EQ(tiff_without_metadata(read_file(theirs)), std::nullopt);
    std::vector<std::string> before{decoded_pixels(ours), decoded_pixels(theirs)};
    auto results = clean_files(AppHandle{}, {ours, theirs}, PreserveMtime::No, WorkOnCopy::No);
    ASSERT_EQ(results.size(), 2u);
    for (const auto& result : results) {
        SCOPED_TRACE(result.name);
        EXPECT_EQ(result.error, std::nullopt);
        EXPECT_TRUE(result.ok);
        EXPECT_GE(result.removed, 12u);
        EXPECT_TRUE(result.remaining.empty());
    }
    expect_none_left(ours, kPlanted);
    EXPECT_EQ((std::vector<std::string>{decoded_pixels(ours), decoded_pixels(theirs)}), before);
    EXPECT_EQ(exiftool_value(ours, "Orientation"), "6");
    EXPECT_EQ(test::folder_entries(dir.path()).size(), 2u);
}

}  // namespace
}  // namespace blanko
