#include "services/bundle.h"

#include <gtest/gtest.h>

#include "services/update_support.h"
#include "support/test_support.h"
#include "texts.h"

namespace blanko {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::run_ok;
using test::TempDir;
using test::write_file;

// Width and height from a PNG's header chunk.
std::pair<int, int> png_size(const fs::path& path) {
    const std::string bytes = read_file(path);
    if (bytes.size() < 24 || bytes.substr(1, 3) != "PNG") return {0, 0};
    auto number = [&](std::size_t at) {
        return (static_cast<unsigned char>(bytes[at]) << 24) |
               (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) |
               static_cast<unsigned char>(bytes[at + 3]);
    };
    return {number(16), number(20)};
}

TEST(Bundle, installing_the_build_gives_a_bundle_that_uses_its_own_tool_directory) {
    TempDir dir;
    const fs::path root = dir.path() / "blanko";
    run_ok(BLANKO_CMAKE, {"--install", BLANKO_BUILD_DIR, "--prefix", root.string()});

    // The window and its desktop file are there when the build has the window.
    std::vector<std::string> files{"bin/blanko-cli"};
    if (BLANKO_HAS_WINDOW)
        files.insert(files.end(), {"bin/blanko", "share/applications/app.blanko.desktop"});
    for (const auto& file : files) EXPECT_TRUE(fs::is_regular_file(root / file)) << file;
    // The tool directory keeps its links to the system's tools.
    EXPECT_TRUE(fs::is_symlink(root / "share/blanko/tools/bin/qpdf"));
    EXPECT_TRUE(fs::exists(root / "share/blanko/tools/exiftool/bin/exiftool"));
    const fs::path icons = root / "share/blanko/icons";
    EXPECT_EQ(png_size(icons / "32x32.png"), std::make_pair(32, 32));
    EXPECT_EQ(png_size(icons / "128x128.png"), std::make_pair(128, 128));
    EXPECT_EQ(png_size(icons / "128x128@2x.png"), std::make_pair(256, 256));
    EXPECT_EQ(read_file(icons / "icon.icns").substr(0, 4), "icns");
    EXPECT_EQ(read_file(icons / "icon.ico").substr(0, 4), std::string("\0\0\1\0", 4));

    auto marker = read_bundle_marker(root);
    ASSERT_TRUE(marker.has_value()) << marker.error();
    EXPECT_EQ(marker->version, "2.0.0");
    EXPECT_EQ(marker->platform, configured_updater_settings().platform);
    const AppHandle installed{.resource_dir = root / "share/blanko",
                              .updater = configured_updater_settings()};
    EXPECT_EQ(locate_updatable_bundle(installed), root);

    // blanko-cli started from the tree runs the tree's ExifTool: here one
    // that answers what no real one would.
    const fs::path exiftool = root / "share/blanko/tools/exiftool/bin/exiftool";
    fs::remove(exiftool);
    write_file(exiftool,
               "print '[{\"SourceFile\":\"x\",\"IFD0:Artist\":\"Aus dem Programmordner\"}]';\n");
    write_file(dir / "foto.jpg", "");
    const auto answer =
        run_ok((root / "bin/blanko-cli").string(),
               {"invoke", "read_metadata", R"({"paths":[")" + dir / "foto.jpg" + R"("]})"});
    EXPECT_NE(answer.find("Aus dem Programmordner"), std::string::npos) << answer;
}

TEST(Bundle, only_a_bundle_in_a_folder_of_its_own_may_be_replaced) {
    TempDir dir;
    const auto settings = configured_updater_settings();
    auto resource_dir_of = [&](const fs::path& root) {
        return AppHandle{.resource_dir = root / "share/blanko", .updater = settings};
    };
    const fs::path bundle = dir.path() / "Programme/blanko";
    test::make_bundle(bundle, "2.0.0");
    EXPECT_EQ(locate_updatable_bundle(resource_dir_of(bundle)), bundle);

    const auto not_a_bundle = texts::not_updatable(texts::NOT_A_BUNDLE);
    // A development build runs from its build folder: there is no tree.
    EXPECT_EQ(
        locate_updatable_bundle(
            AppHandle{.resource_dir = dir.path() / "build/../share/blanko", .updater = settings})
            .error(),
        not_a_bundle);
    EXPECT_EQ(locate_updatable_bundle(AppHandle{.updater = settings}).error(), not_a_bundle);
    // Installed by a package manager: no marker in the tree.
    const fs::path usr = dir.path() / "usr";
    test::make_bundle(usr, "2.0.0");
    fs::remove(usr / "share/blanko/bundle.json");
    EXPECT_EQ(locate_updatable_bundle(resource_dir_of(usr)).error(), not_a_bundle);
    // A bundle for another platform is not this program's.
    const fs::path other = dir.path() / "other/blanko";
    test::make_bundle(other, "2.0.0");
    write_file(other / "share/blanko/bundle.json",
               R"({"identifier":"app.blanko","version":"2.0.0","platform":"linux-riscv64"})");
    EXPECT_EQ(locate_updatable_bundle(resource_dir_of(other)).error(), not_a_bundle);
    // Installed into a prefix that other programs share (/usr/local,
    // ~/.local): swapping it would take their files away.
    for (const char* foreign : {"lib", "bin/exiftool", "share/man"}) {
        const fs::path local = dir.path() / "local" / fs::path(foreign).filename();
        test::make_bundle(local, "2.0.0");
        fs::create_directories(local / foreign);
        EXPECT_EQ(locate_updatable_bundle(resource_dir_of(local)).error(),
                  texts::not_updatable(texts::bundle_foreign_entry(local.string())))
            << foreign;
    }
}

}  // namespace
}  // namespace blanko
