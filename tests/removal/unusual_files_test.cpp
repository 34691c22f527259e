// Files as people have them, not as tools make them: read-only, with odd
// names, damaged. Each is cleaned whole, or refused and left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <random>

#include "reading/reading.h"
#include "removal/pipeline.h"
#include "removal/working_copy.h"
#include "support/media_fixtures.h"
#include "support/test_support.h"

namespace blanko {
namespace {

using test::folder_entries;
using test::make_audio;
using test::make_docx;
using test::make_jpeg;
using test::make_pdf;
using test::make_video;
using test::read_file;
using test::real_tools;
using test::TempDir;
using test::write_file;

const std::vector<std::string> kTags{"-metadata", "artist=Max Mustermann"};

// ExifTool reads "%d" and "%f" in an output name as parts of the input's name.
TEST(UnusualFiles, a_percent_sign_in_a_name_works_with_the_copy_switch) {
    TempDir dir;
    // Made under a plain name: ExifTool, tagging it, would read the "%" too.
    std::string path = dir / "Prozent%d%s%f.jpg";
    std::filesystem::rename(make_jpeg(dir, "Foto.jpg", {"-Artist=Max Mustermann"}), path);
    std::string before = read_file(path);
    auto results = clean_files(AppHandle{}, {path}, PreserveMtime::No, WorkOnCopy::Yes);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error, std::nullopt);
    EXPECT_TRUE(results[0].ok);
    EXPECT_EQ(results[0].output, dir / "Prozent%d%s%f_clean.jpg");
    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(read_file(dir / "Prozent%d%s%f_clean.jpg").find("Mustermann"), std::string::npos);
}

// Run as the files' owner, who is not the superuser: where the folder lets
// them replace a read-only file, ExifTool replaces it, and so does every
// road; the file stays read-only. The copy switch works on them too.
TEST(UnusualFiles, a_read_only_file_in_its_owners_folder_is_cleaned_by_every_road) {
    if (::geteuid() != 0) GTEST_SKIP() << "the test changes to another user, which needs root";
    TempDir dir;
    std::vector<std::string> paths{
        make_jpeg(dir, "Foto.jpg", {"-Artist=Max Mustermann"}),
        make_pdf(dir, "Vertrag.pdf"),
        make_docx(dir, "Brief.docx"),
        make_audio(dir, "Lied.mp3", kTags),
        make_audio(dir, "Memo.m4a", {"-c:a", "aac", "-metadata", "artist=Max Mustermann"}),
        make_video(dir, "Clip.mp4", {"-c:v", "mpeg4", "-metadata", "artist=Max Mustermann"}),
        make_video(dir, "Film.mkv", {"-c:v", "mpeg4", "-metadata", "artist=Max Mustermann"}),
    };
    write_file(dir / "Seite.html",
               "<html><head><meta name=\"author\" content=\"Max Mustermann\"></head></html>");
    paths.push_back(dir / "Seite.html");
    const uid_t nobody = 65534;
    ASSERT_EQ(::chown(dir.path().c_str(), nobody, nobody), 0);
    for (const auto& path : paths) {
        ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    }
    for (bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "on a copy" : "in place");
        std::vector<std::string> arguments{"--reuid=65534", "--regid=65534", "--clear-groups",
                                           BLANKO_CLI, "clean"};
        if (copy) arguments.push_back("--copy");
        arguments.insert(arguments.end(), paths.begin(), paths.end());
        auto run = run_process({.program = "/usr/bin/setpriv", .arguments = arguments});
        ASSERT_TRUE(run.has_value()) << run.error();
        EXPECT_EQ(run->exit_status, 0) << run->standard_output << run->standard_error;
        for (const auto& path : paths) {
            std::string cleaned = copy ? copy_name(path, kFirstCopyNumber) : path;
            SCOPED_TRACE(cleaned);
            EXPECT_EQ(read_file(cleaned).find("Mustermann"), std::string::npos);
            EXPECT_EQ(permission_bits(cleaned), 0444u);
        }
    }
}

// Bytes flipped in the movie header, where the QuickTime road and ExifTool
// edit, and the end cut off, as a damaged download or card has them: a
// variant that plays before cleaning plays afterwards, or it is left
// exactly as it was.
TEST(UnusualFiles, a_damaged_m4a_that_plays_still_plays_after_cleaning_or_stays_as_it_was) {
    TempDir fixtures;
    std::string original = read_file(make_audio(
        fixtures, "Memo.m4a",
        {"-c:a", "aac", "-metadata", "artist=Max Mustermann", "-metadata", "title=Geheim"}));
    const std::size_t movie = original.find("moov") - 4;
    std::size_t movie_size = 0;
    for (int i = 0; i < 4; ++i)
        movie_size = (movie_size << 8) | static_cast<unsigned char>(original[movie + i]);
    ASSERT_LT(movie + movie_size, original.size() + 1);
    std::mt19937 random(20261216);
    for (int variant = 0; variant < 30; ++variant) {
        std::string bytes = original;
        if (variant % 6 == 5) {
            bytes.resize(bytes.size() * (70 + variant) / 100);
        } else {
            for (int flips = 0; flips < 1 + variant % 3; ++flips)
                bytes[movie + 8 + random() % (movie_size - 8)] ^=
                    static_cast<char>(1 + random() % 255);
        }
        TempDir dir;
        std::string path = dir / "Memo.m4a";
        write_file(path, bytes);
        if (!test::decodes_cleanly(path)) continue;
        SCOPED_TRACE("variant " + std::to_string(variant));
        auto results = clean_files(AppHandle{}, {path}, PreserveMtime::No, WorkOnCopy::No);
        ASSERT_EQ(results.size(), 1u);
        if (results[0].error) {
            EXPECT_EQ(read_file(path), bytes) << *results[0].error;
        } else {
            EXPECT_TRUE(test::decodes_cleanly(path));
        }
        EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Memo.m4a"});
    }
}

// Browsers note where a download came from beside the file. The card shows
// it; neither the cleaned file nor the cleaned copy carries it on, and
// every other attribute stays.
TEST(UnusualFiles, the_download_address_is_shown_and_left_off_the_cleaned_file_and_copy) {
    TempDir dir;
    std::string photo = make_jpeg(dir, "Foto.jpg", {"-Artist=Max Mustermann"});
    std::string plain = make_jpeg(dir, "Schlicht.jpg");
    for (const auto& path : {photo, plain}) {
        auto set = [&](const char* name, std::string_view value) {
            return ::setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
        };
        if (!set("user.xdg.origin.url", "https://example.org/max/urlaub.jpg") ||
            !set("user.xdg.referrer.url", "https://example.org/max/") ||
            !set("user.blanko.eigenes", "bleibt"))
            GTEST_SKIP() << "this file system takes no user attributes";
    }
    auto reports = read_metadata(AppHandle{}, {photo, plain}, road_knowledge());
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& report : reports) {
        SCOPED_TRACE(report.name);
        std::vector<std::string> origin;
        for (const auto& item : report.private_items)
            if (item.group == "Herkunft") origin.push_back(item.tag + ": " + item.value);
        EXPECT_EQ(origin,
                  (std::vector<std::string>{"Download-Adresse: https://example.org/max/urlaub.jpg",
                                            "Verweisende Seite: https://example.org/max/"}));
    }
    for (auto copy : {WorkOnCopy::Yes, WorkOnCopy::No}) {
        auto results = clean_files(AppHandle{}, {photo, plain}, PreserveMtime::No, copy);
        for (const auto& result : results) {
            SCOPED_TRACE(result.name);
            EXPECT_TRUE(result.ok) << result.error.value_or("");
            std::string cleaned = result.output.value_or(result.path);
            char value[64] = {};
            EXPECT_LT(::getxattr(cleaned.c_str(), "user.xdg.origin.url", value, sizeof value), 0);
            EXPECT_LT(::getxattr(cleaned.c_str(), "user.xdg.referrer.url", value, sizeof value), 0);
            EXPECT_EQ(::getxattr(cleaned.c_str(), "user.blanko.eigenes", value, sizeof value), 6);
        }
    }
}

}  // namespace
}  // namespace blanko
