/*
 * Real image files are made with ImageMagick, tagged with ExifTool and cleaned, and what
 * picture_of and jpeg_layout say about their bytes is compared before and after. Raw pixel dumps
 * and decode_warnings give a second opinion from outside the code under test. The first three
 * tests send files on disk through clean_files or clean_one; the later ones edit bytes in memory
 * and call the parsers directly. The tests share only constants and helpers, and each works in
 * temporary folders of its own, so their order does not matter.
 */
#include "removal/image_data.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "removal/motion_photo.h"
#include "removal/pipeline.h"
#include "removal/removal.h"
#include "support/media_fixtures.h"

namespace blanko {
namespace {

using test::expect_none_left;
using test::read_file;
using test::real_tools;
using test::run_ok;
using test::TempDir;
using test::write_file;

// The result is only a view into contents, so the string must outlive it. A temporary will do when
// the view is used up within the same expression, as in picture_of_file.
ImageBytes bytes_of(const std::string& contents) {
    return {reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()};
}

std::optional<std::string> picture_of_file(const std::string& path) {
    return picture_of(bytes_of(read_file(path)));
}

// ImageMagick's complaints while decoding every pixel of the file (libjpeg's
// "Corrupt JPEG data: ..." among them); empty when it decodes cleanly.
std::string decode_warnings(const std::string& path) {
    // Writing to null: makes convert decode the image and throw the result away. The text of a
    // failed run is returned like a warning, so it reaches the callers' comparison too.
    auto result = run_process(
        {.program = "/usr/bin/convert", .arguments = {"-regard-warnings", path, "null:"}});
    if (!result) return result.error();
    return result->standard_error;
}

std::string make_photo(const TempDir& dir, std::string_view name,
                       const std::vector<std::string>& convert_arguments,
                       const std::vector<std::string>& tags) {
    std::string path = dir / name;
    std::vector<std::string> arguments = convert_arguments;
    arguments.push_back(path);
    run_ok("/usr/bin/convert", arguments);
    arguments = tags;
    // -overwrite_original keeps ExifTool from leaving a backup beside the photo, which would show
    // up where a test lists the folder. Without tags ExifTool merely reads the file, which stays
    // as convert wrote it.
    arguments.insert(arguments.begin(), {"-q", "-overwrite_original"});
    arguments.push_back(path);
    run_ok("/usr/bin/exiftool", arguments);
    return path;
}

const std::vector<std::string> kPlanted{"-Artist=Max Mustermann", "-GPSLatitude=48.137",
                                        "-GPSLatitudeRef=N", "-XMP:Creator=Max Mustermann",
                                        "-Comment=Urlaub bei Oma"};

TEST(ImageData, every_kind_of_photo_keeps_its_picture_through_cleaning) {
    struct Case {
        const char* name;
        std::vector<std::string> convert_arguments;
    };
    // The entries differ in how image data is stored, not just in file type: a baseline and a
    // progressive JPEG, PNGs with and without a palette, a GIF of two frames, an LZW-compressed
    // TIFF.
    const std::vector<Case> cases{
        {"Foto.jpg", {"-size", "64x48", "gradient:red-blue", "-quality", "90"}},
        {"Schrittweise.jpg", {"-size", "64x48", "gradient:red-blue", "-interlace", "JPEG"}},
        {"Grafik.png", {"-size", "32x32", "gradient:white-black"}},
        {"Palette.png",
         {"-size", "16x16", "gradient:red-blue", "-colors", "4", "-type", "Palette"}},
        {"Bild.webp", {"-size", "32x32", "gradient:yellow-green"}},
        {"Trick.gif", {"-delay", "10", "-size", "8x8", "xc:red", "xc:blue", "-loop", "0"}},
        {"Scan.tif", {"-size", "20x12", "gradient:white-black", "-compress", "lzw"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = make_photo(dir, c.name, c.convert_arguments, kPlanted);
        auto picture = picture_of_file(path);
        ASSERT_TRUE(picture.has_value());
        std::string pixels = run_ok("/usr/bin/convert", {path, "rgba:-"});

        auto results = clean_files(AppHandle{}, {path}, PreserveMtime::No, WorkOnCopy::No);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].error, std::nullopt);
        // Fields were planted, so a count of zero would mean that cleaning had recognised nothing.
        EXPECT_GE(results[0].removed, 1u);
        expect_none_left(path, {"Mustermann", "48.137", "Urlaub"});
        EXPECT_EQ(picture_of_file(path), picture);
        EXPECT_EQ(run_ok("/usr/bin/convert", {path, "rgba:-"}), pixels);
        EXPECT_EQ(decode_warnings(path), "");
    }
}

// A rewrite that changed the picture, which ExifTool never makes: a bit of
// the image data flipped in its output. (JPEG, PNG, WebP and TIFF are
// written by our own container writers, whose results the same check covers;
// GIF is the kind ExifTool still writes.)
TEST(ImageData, a_cleaned_photo_whose_picture_differs_is_thrown_away) {
    for (std::string name : {"Grafik.gif"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        std::string path = make_photo(dir, name, {"-size", "40x30", "gradient:red-blue"}, kPlanted);
        std::string original = read_file(path);
        // The real tool runs first, then the output file named by the argument after -o is damaged
        // before clean_one gets to see it. Calls without -o, and runs that failed, pass through
        // unchanged.
        ProcessRunner flips_a_bit = [&](const ProcessSpec& process) {
            auto output = run_process(process);
            auto option = std::ranges::find(process.arguments, "-o");
            if (output && option != process.arguments.end() &&
                option + 1 != process.arguments.end()) {
                std::string written = read_file(*(option + 1));
                // Twenty bytes before the end is still compressed image data in this GIF, ahead of
                // the zero byte and the trailer byte that close the file.
                written[written.size() - 20] ^= 0x01;
                write_file(*(option + 1), written);
            }
            return output;
        };
        auto outcome =
            clean_one(real_tools(), path, PreserveMtime::No, WorkOnCopy::No, flips_a_bit);
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(
            outcome.error(),
            "Nicht bereinigt, die Datei ist unverändert: die Bilddaten hätten sich verändert");
        EXPECT_EQ(read_file(path), original);
        EXPECT_EQ(test::folder_entries(dir.path()), std::vector<std::string>{name});
    }
}

// A photo with a few stray bytes at the end of its scan, which a decoder
// reading it in blocks takes silently as part of the scan in the file as it
// is. ExifTool alone makes the header 1 KB shorter, so the blocks end
// elsewhere and the bytes show: "1 extraneous bytes before marker 0xd9".
TEST(ImageData, a_damaged_jpeg_decodes_as_cleanly_after_cleaning_as_before) {
    TempDir dir;
    std::string path =
        make_photo(dir, "Beschädigt.jpg",
                   {"-seed", "7", "-size", "600x400", "plasma:fractal", "-quality", "92"},
                   {"-Artist=Max Mustermann", "-GPSLatitude=48.137", "-GPSLatitudeRef=N",
                    "-XMP:Description=" + std::string(1000, 'x')});
    std::string bytes = read_file(path);
    ASSERT_TRUE(bytes.ends_with("\xff\xd9"));
    // The five bytes go between the scan data and the two-byte end marker. 0x55 starts no marker,
    // so a decoder can take them for more scan data.
    bytes.insert(bytes.size() - 2, std::string(5, '\x55'));
    write_file(path, bytes);
    // The fixture is checked in both states first, silent as it is and noisy once the header is
    // shorter; otherwise silence after cleaning would prove nothing.
    ASSERT_EQ(decode_warnings(path), "");
    std::string by_exiftool_alone = dir / "exiftool.jpg";
    run_ok("/usr/bin/exiftool", {"-q", "-all=", "-o", by_exiftool_alone, path});
    ASSERT_NE(decode_warnings(by_exiftool_alone).find("extraneous bytes before marker 0xd9"),
              std::string::npos)
        << "the fixture no longer shows how a shorter header uncovers stray bytes";
    std::filesystem::remove(by_exiftool_alone);
    std::string pixels = run_ok("/usr/bin/convert", {path, "rgb:-"});

    auto results = clean_files(AppHandle{}, {path}, PreserveMtime::No, WorkOnCopy::No);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error, std::nullopt);
    expect_none_left(path, {"Mustermann", "48.137", std::string(100, 'x')});
    EXPECT_EQ(decode_warnings(path), "");
    EXPECT_EQ(run_ok("/usr/bin/convert", {path, "rgb:-"}), pixels);
    auto before = jpeg_layout(bytes_of(bytes));
    auto after = jpeg_layout(bytes_of(read_file(path)));
    ASSERT_TRUE(before && after);
    EXPECT_EQ(after->first_scan % kJpegBlock, before->first_scan % kJpegBlock);
    // Together with the equal remainders this means the scan starts where it did or whole blocks
    // earlier, never later.
    EXPECT_LT(after->first_scan, before->first_scan + kJpegBlock);
}

// Results no real tool makes: what the check must refuse, and what is only
// metadata.
TEST(ImageData, a_changed_image_is_another_picture_and_removed_metadata_is_not) {
    TempDir dir;
    std::string jpeg = read_file(
        make_photo(dir, "a.jpg", {"-size", "40x30", "gradient:red-blue"}, {"-Artist=Max"}));
    std::string png =
        read_file(make_photo(dir, "a.png", {"-size", "40x30", "gradient:red-blue"}, {}));
    std::string gif = read_file(make_photo(dir, "a.gif", {"-size", "8x8", "xc:red"}, {}));
    auto sos = jpeg.find("\xff\xda");
    auto idat = png.find("IDAT");
    ASSERT_NE(sos, std::string::npos);
    ASSERT_NE(idat, std::string::npos);

    struct Case {
        const char* what;
        std::string original;
        std::string result;
        bool same_picture;
    };
    auto changed = [](std::string bytes, std::size_t at) {
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        return bytes;
    };
    auto inserted = [](std::string bytes, std::size_t at, std::string_view what) {
        bytes.insert(at, what);
        return bytes;
    };
    // A PNG's image data cut into two chunks (the checksums play no part here).
    const auto big_endian = [](std::uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    };
    std::uint32_t length = 0;
    // The four bytes before the chunk type are its length, high byte first. The unsigned cast
    // keeps a byte of 0x80 or more from being sign-extended.
    for (std::size_t i = idat - 4; i < idat; ++i) length = (length << 8) | std::uint8_t(png[i]);
    // The case that flips idat + 8 hits the fifth data byte, so there must be at least five.
    ASSERT_GT(length, 4u);
    // The first chunk gets two data bytes and a zero checksum, the second the remaining length - 2
    // bytes and the original checksum. With 50 data bytes that makes 2 and 48, and joined they are
    // the same data.
    std::string png_split = png.substr(0, idat - 4) + big_endian(2) + "IDAT" +
                            png.substr(idat + 4, 2) + std::string(4, '\0') +
                            big_endian(length - 2) + "IDAT" + png.substr(idat + 6);
    // The offsets follow from the formats. Ten bytes past the start of the quantisation marker is
    // the sixth table value, behind marker, length and table number. The comment put after the
    // start marker has 6 bytes, so the scan moves within its block; the two 0xEF segments take
    // 65532 and 4 bytes, 65536 together, so it lands at the same place one block on. A GIF ends
    // with the image's closing zero and the trailer byte, so size - 3 is its last byte of
    // compressed data.
    const std::vector<Case> cases{
        {"a flipped bit in the scan", jpeg, changed(jpeg, jpeg.size() - 10), false},
        {"a JPEG's tables changed", jpeg, changed(jpeg, jpeg.find("\xff\xdb") + 10), false},
        {"the scan moved by a segment", jpeg,
         inserted(jpeg, 2, std::string("\xff\xfe\x00\x04zz", 6)), false},
        {"the scan moved by a whole block", jpeg,
         inserted(jpeg, 2,
                  std::string("\xff\xef\xff\xfa", 4) + std::string(65528, '\0') +
                      std::string("\xff\xef\x00\x02", 4)),
         true},
        {"a JPEG's trailer cut off", jpeg + "Kameradaten", jpeg, true},
        {"a PNG's image data changed", png, changed(png, idat + 8), false},
        {"a PNG's image data cut into two chunks", png, png_split, true},
        {"a PNG's text chunk removed",
         inserted(png, idat - 4, std::string("\0\0\0\x03tEXtabc\0\0\0\0", 15)), png, true},
        {"a GIF's comment removed",
         inserted(gif, gif.size() - 1, std::string("\x21\xfe\x03Max\x00", 7)), gif, true},
        {"a GIF's image changed", gif, changed(gif, gif.size() - 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto measured = picture_of(bytes_of(c.original));
        ASSERT_TRUE(measured.has_value());
        // A result that cannot be parsed gives an empty optional, which never equals measured and
        // so counts as another picture.
        EXPECT_EQ(picture_of(bytes_of(c.result)) == measured, c.same_picture);
    }
}

TEST(ImageData, a_scan_can_be_put_at_any_place_of_its_block) {
    TempDir dir;
    std::string jpeg = read_file(
        make_photo(dir, "a.jpg", {"-size", "40x30", "gradient:red-blue"}, {"-Artist=Max"}));
    auto layout = jpeg_layout(bytes_of(jpeg));
    ASSERT_TRUE(layout.has_value());
    auto picture = picture_of(bytes_of(jpeg));
    // Shifts of 1 to 3 are the awkward ones, because a marker segment takes at least four bytes. 0
    // asks for the place the scan already has.
    for (std::uint64_t shift : {0u, 1u, 2u, 3u, 4u, 5u, 1000u, 65531u, 65535u}) {
        SCOPED_TRACE(shift);
        std::uint64_t place = (layout->first_scan + shift) % kJpegBlock;
        auto moved = with_scan_at(bytes_of(jpeg), place);
        auto moved_layout = jpeg_layout(moved);
        ASSERT_TRUE(moved_layout.has_value());
        EXPECT_EQ(moved_layout->first_scan % kJpegBlock, place);
        // Whatever is added must lie before the scan, so the file grows by exactly as much as the
        // scan moves.
        EXPECT_EQ(moved.size() - jpeg.size(), moved_layout->first_scan - layout->first_scan);
        std::string path = dir / "moved.jpg";
        write_file(path, std::string(moved.begin(), moved.end()));
        EXPECT_EQ(decode_warnings(path), "");
        // The same picture, at its new place.
        auto moved_picture = picture_of(moved);
        ASSERT_TRUE(moved_picture.has_value());
        // Only the part from the last space on is compared, since what stands before it may change
        // with the scan's place.
        EXPECT_EQ(moved_picture->substr(moved_picture->rfind(' ')),
                  picture->substr(picture->rfind(' ')));
    }
}

// Every kind of file cut short and with each of its bytes flipped: the
// parsers stay inside the bytes they are given (the sanitizer build checks
// every access) and find the same picture each time they read the same bytes.
TEST(ImageData, damaged_containers_are_read_within_their_bytes) {
    TempDir dir;
    std::vector<std::string> files;
    for (auto [name, arguments] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"a.jpg", {"-size", "8x8", "gradient:red-blue"}},
             {"b.jpg", {"-size", "8x8", "gradient:red-blue", "-interlace", "JPEG"}},
             {"a.png", {"-size", "8x8", "gradient:red-blue"}},
             {"a.webp", {"-size", "8x8", "gradient:red-blue"}},
             {"a.gif", {"-size", "8x8", "gradient:red-blue"}},
             {"a.tif", {"-size", "8x8", "gradient:red-blue"}},
         })
        files.push_back(read_file(make_photo(dir, name, arguments, {"-Artist=Max"})));
    for (const auto& file : files) {
        for (std::size_t at = 0; at < file.size(); ++at) {
            // Each position gives two damaged files: one with all eight bits of that byte
            // inverted, and one that ends just before it, which is empty when at is 0.
            std::string flipped = file;
            flipped[at] = static_cast<char>(~flipped[at]);
            for (const auto& bytes : {flipped, file.substr(0, at)}) {
                auto picture = picture_of(bytes_of(bytes));
                EXPECT_EQ(picture_of(bytes_of(bytes)), picture);
                if (jpeg_layout(bytes_of(bytes))) {
                    // Moving the scan may add bytes but not lose any, even in a damaged file. The
                    // answer of find_motion_photo is ignored, as only its reading is exercised.
                    auto moved = with_scan_at(bytes_of(bytes), 100);
                    EXPECT_GE(moved.size(), bytes.size());
                    (void)find_motion_photo(bytes_of(bytes));
                }
            }
        }
    }
}

}  // namespace
}  // namespace blanko
