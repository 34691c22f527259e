/*
 * Checks that cleaning a picture in place leaves its look alone. Pictures are made with
 * ImageMagick and given tags with ExifTool, then clean_files rewrites them under the same path.
 * Whatever must survive, such as pixels, profile or orientation, is therefore read before the
 * cleaning and compared with a second reading afterwards. The external programs have to be
 * installed, since nothing here is faked.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "reading/reading.h"
#include "removal/removal.h"
#include "support/media_fixtures.h"

namespace blanko {
namespace {

using test::expect_none_left;
using test::folder_entries;
using test::real_tools;
using test::run_ok;
using test::TempDir;

// An Adobe RGB (1998) compatible profile; Ghostscript's shared files hold one.
constexpr const char* kAdobeRgbProfile = "/usr/share/color/icc/ghostscript/a98.icc";

// With -n the value comes as a number, so an orientation reads "6" and not as a phrase; -b gives
// raw bytes, which lets a whole ICC profile be compared as a string.
std::string exiftool_value(const std::string& path, const std::string& tag) {
    return run_ok("/usr/bin/exiftool", {"-b", "-n", "-" + tag, path});
}

// Every page's pixels as plain RGB, so that a changed image shows as a change.
std::string pixels(const std::string& path) {
    // ImageMagick does not turn the picture by its Orientation tag unless told to, so these are
    // the stored pixels. A lost tag would not show here and has to be checked on its own.
    return run_ok("/usr/bin/convert", {path, "rgb:-"});
}

// The picture must exist before ExifTool can tag it, and both programs take the file as their last
// argument. Without -overwrite_original ExifTool would leave a backup of the file in the folder.
std::string make_image(const TempDir& dir, std::string_view name,
                       const std::vector<std::string>& convert_arguments,
                       const std::vector<std::string>& tags) {
    std::string path = dir / name;
    std::vector<std::string> arguments = convert_arguments;
    arguments.push_back(path);
    run_ok("/usr/bin/convert", arguments);
    arguments = tags;
    arguments.insert(arguments.begin(), {"-q", "-overwrite_original"});
    arguments.push_back(path);
    run_ok("/usr/bin/exiftool", arguments);
    return path;
}

TEST(PhotoLook, a_portrait_wide_gamut_photo_stays_upright_and_colour_managed) {
    ASSERT_TRUE(std::filesystem::exists(kAdobeRgbProfile));
    TempDir dir;
    const std::vector<std::string> gradient{"-size", "24x16", "gradient:#c02020-#2040c0",
                                            "-profile", kAdobeRgbProfile};
    const std::vector<std::string> tags{"-Orientation#=6",
                                        "-Artist=Max Mustermann",
                                        "-Make=Beispielfon",
                                        "-Model=BF-12",
                                        "-GPSLatitude=48.137",
                                        "-GPSLatitudeRef=N",
                                        "-XMP:Creator=Max Mustermann"};
    for (std::string name : {"Hochformat.jpg", "Hochformat.png"}) {
        SCOPED_TRACE(name);
        std::string path = make_image(dir, name, gradient, tags);
        std::string profile = exiftool_value(path, "ICC_Profile");
        // Guards the comparison below: if no profile had been embedded, two empty values would
        // count as equal.
        ASSERT_GT(profile.size(), 100u);
        ASSERT_EQ(exiftool_value(path, "Orientation"), "6");
        std::string image = pixels(path);

        auto results = clean_files(AppHandle{}, {path}, PreserveMtime::No, WorkOnCopy::No);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].error, std::nullopt);
        // Six of the seven planted tags have to go and only the orientation stays, so five is a
        // lower bound and not the exact count.
        EXPECT_GE(results[0].removed, 5u);
        // PNG's colour chunks count as private; none of them names anyone.
        if (name.ends_with(".jpg")) {
            EXPECT_TRUE(results[0].ok);
        }
        expect_none_left(path, {"Max Mustermann", "Beispielfon", "BF-12", "48.137"});
        EXPECT_EQ(exiftool_value(path, "Orientation"), "6");
        EXPECT_EQ(exiftool_value(path, "ICC_Profile"), profile);
        EXPECT_EQ(pixels(path), image);
    }
}

TEST(PhotoLook, a_png_keeps_its_gamma) {
    TempDir dir;
    std::string path = make_image(
        dir, "Grafik.png", {"-size", "8x8", "xc:#808080", "-define", "png:include-chunk=gAMA"},
        {"-PNG:Gamma=1.8", "-Artist=Max Mustermann"});
    // Makes sure the value was really planted. 1.8 differs from the 2.2 usual for sRGB, so a gamma
    // replaced by that default would be noticed.
    ASSERT_EQ(exiftool_value(path, "PNG:Gamma"), "1.8");
    auto results = clean_files(AppHandle{}, {path}, PreserveMtime::No, WorkOnCopy::No);
    ASSERT_EQ(results.size(), 1u);
    expect_none_left(path, {"Max Mustermann"});
    EXPECT_EQ(exiftool_value(path, "PNG:Gamma"), "1.8");
}

TEST(PhotoLook, every_page_of_a_scanned_tiff_loses_its_descriptive_tags_but_not_its_map) {
    TempDir dir;
    std::string page = dir / "seite.tif";
    run_ok("/usr/bin/convert", {"-size", "20x12", "gradient:white-black", page});
    std::string path = dir / "Scan.tif";
    // The same page given twice makes a TIFF with two directories, IFD0 and IFD1, which the tags
    // below address one by one.
    run_ok("/usr/bin/convert", {page, page, "-compress", "lzw", path});
    // The single page must be gone before the folder is listed at the end of the test.
    std::filesystem::remove(page);
    std::vector<std::string> tags{"-q", "-overwrite_original", "-ModelTiePoint=0 0 0 11.5 48.1 0"};
    for (std::string directory : {"IFD0", "IFD1"}) {
        for (std::string assignment :
             {"Artist=Max Mustermann", "Copyright=(c) Max Mustermann", "Make=Scannerfirma",
              "Model=SC-7", "Software=ScanProgramm 2", "ImageDescription=Brief an die Bank",
              "ModifyDate=2023:05:01 10:00:00", "HostComputer=laptop-von-max",
              "DocumentName=Kontoauszug", "PageName=Seite eins", "XPAuthor=Max Mustermann"})
            tags.push_back("-" + directory + ":" + assignment);
    }
    tags.push_back(path);
    run_ok("/usr/bin/exiftool", tags);
    std::string image = pixels(path);

    auto results = clean_files(AppHandle{}, {path}, PreserveMtime::No, WorkOnCopy::No);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error, std::nullopt);
    // Eleven assignments in two directories make 22 tags. Cleaning the first page alone would
    // account for only 11 of them and miss this bound.
    EXPECT_GE(results[0].removed, 20u);
    expect_none_left(path,
                     {"Max Mustermann", "Scannerfirma", "SC-7", "ScanProgramm", "Brief an die Bank",
                      "2023", "laptop-von-max", "Kontoauszug", "Seite eins"});
    // A GeoTIFF tie point links a pixel to map coordinates: here pixel 0,0 to 11.5, 48.1. It is
    // part of what the scan shows, so it has to survive.
    EXPECT_EQ(exiftool_value(path, "ModelTiePoint"), "0 0 0 11.5 48.1 0");
    EXPECT_EQ(pixels(path), image);
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Scan.tif"});
}

}  // namespace
}  // namespace blanko
