// A file's names while it is cleaned: other names of the same file (hard
// links) show the cleaned contents too, and a file deleted or replaced
// meanwhile is said to be so and never appears again under its name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>

#include "reading/reading.h"
#include "removal/pipeline.h"
#include "support/media_fixtures.h"
#include "support/test_support.h"
#include "texts.h"

namespace blanko {
namespace {

using test::folder_entries;
using test::read_file;
using test::real_tools;
using test::TempDir;
using test::write_file;

struct Fixture {
    const char* what;
    std::function<std::string(const TempDir&)> make;
    std::vector<std::string> planted;  // found in the bytes before, nowhere after
};

const std::vector<Fixture>& fixtures() {
    static const std::vector<Fixture> all{
        {"photo",
         [](const TempDir& dir) {
             return test::make_jpeg(
                 dir, "Foto.jpg",
                 {"-Artist=Max Mustermann", "-GPSLatitude=48.137", "-GPSLatitudeRef=N"});
         },
         {"Max Mustermann"}},
        {"PDF", [](const TempDir& dir) { return test::make_pdf(dir, "Vertrag.pdf"); }, {}},
        {"MP3",
         [](const TempDir& dir) {
             return test::make_audio(dir, "Lied.mp3", {"-metadata", "artist=Max Mustermann"});
         },
         {"Max Mustermann"}},
        {"DOCX", [](const TempDir& dir) { return test::make_docx(dir, "Bericht.docx"); }, {}},
        {"MP4",
         [](const TempDir& dir) {
             return test::make_video(dir, "Clip.mp4",
                                     {"-metadata", "artist=Max Mustermann", "-c:v", "mpeg4"});
         },
         {"Max Mustermann"}},
    };
    return all;
}

struct stat status_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

TEST(OtherNames, every_name_of_a_file_with_hard_links_shows_the_cleaned_contents) {
    for (const auto& fixture : fixtures()) {
        SCOPED_TRACE(fixture.what);
        TempDir dir;
        const std::string path = fixture.make(dir);
        const std::string name = std::filesystem::path(path).filename().string();
        const std::string other = dir / ("zweiter Name von " + name);
        ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
        const timespec kept{.tv_sec = 1577880000, .tv_nsec = 0};
        const std::array<timespec, 2> times{kept, kept};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times.data(), 0), 0);
        const ino_t inode = status_of(path).st_ino;
        ASSERT_FALSE(read_tags(real_tools(), other)->private_items.empty());

        auto results = clean_files(AppHandle{}, {path}, PreserveMtime::Yes, WorkOnCopy::No);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_FALSE(results[0].error.has_value()) << *results[0].error;
        EXPECT_TRUE(results[0].ok);
        EXPECT_GT(results[0].removed, 0u);

        // One file still, under both names, cleaned and with its kept time.
        EXPECT_EQ(status_of(path).st_ino, inode);
        EXPECT_EQ(status_of(other).st_ino, inode);
        EXPECT_EQ(status_of(other).st_nlink, 2u);
        EXPECT_EQ(status_of(other).st_mtim.tv_sec, kept.tv_sec);
        auto tags = read_tags(real_tools(), other);
        ASSERT_TRUE(tags.has_value());
        EXPECT_TRUE(tags->private_items.empty());
        test::expect_none_left(other, fixture.planted);
        EXPECT_EQ(folder_entries(dir.path()),
                  (std::vector<std::string>{name, "zweiter Name von " + name}));
    }
}

// Run as a person who is not the superuser: their own read-only file with
// another name is cleaned under both names and stays read-only, as a rename
// in their folder would clean it; another's file they may not write is left
// as it was, with the reason, since renaming would leave its other name
// with the old contents.
TEST(OtherNames, a_read_only_file_of_ones_own_is_written_and_anothers_is_refused_with_the_reason) {
    if (::geteuid() != 0) GTEST_SKIP() << "the test changes to another user, which needs root";
    TempDir dir;
    const uid_t nobody = 65534;
    ASSERT_EQ(::chown(dir.path().c_str(), nobody, nobody), 0);
    const std::vector<std::string> kTags{"-Artist=Max Mustermann"};
    const std::string own = test::make_jpeg(dir, "Eigenes.jpg", kTags);
    const std::string foreign = test::make_jpeg(dir, "Fremdes.jpg", kTags);
    ASSERT_EQ(::link(own.c_str(), (dir / "Eigenes-Link.jpg").c_str()), 0);
    ASSERT_EQ(::link(foreign.c_str(), (dir / "Fremdes-Link.jpg").c_str()), 0);
    ASSERT_EQ(::chown(own.c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chmod(own.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(foreign.c_str(), 0644), 0);
    const std::string foreign_bytes = read_file(foreign);

    auto run = run_process({.program = "/usr/bin/setpriv",
                            .arguments = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                          BLANKO_CLI, "clean", own, foreign}});
    ASSERT_TRUE(run.has_value()) << run.error();
    EXPECT_EQ(run->exit_status, 1) << run->standard_output;
    EXPECT_NE(run->standard_output.find(std::string(texts::NOT_CLEANED) +
                                        std::string(texts::HAS_OTHER_NAMES)),
              std::string::npos)
        << run->standard_output;

    EXPECT_EQ(read_file(dir / "Eigenes-Link.jpg").find("Mustermann"), std::string::npos);
    EXPECT_EQ(status_of(own).st_mode & 07777, 0444u);
    EXPECT_EQ(status_of(own).st_nlink, 2u);
    EXPECT_EQ(read_file(foreign), foreign_bytes);
    EXPECT_EQ(status_of(foreign).st_nlink, 2u);
    EXPECT_EQ(folder_entries(dir.path()),
              (std::vector<std::string>{"Eigenes-Link.jpg", "Eigenes.jpg", "Fremdes-Link.jpg",
                                        "Fremdes.jpg"}));
}

// The real tools, and before the `moment`-th program the file is deleted or
// replaced: as a person or another program could do at any time.
struct Interference {
    int moment;
    std::function<void()> act;
    int started = 0;
    ProcessRunner runner() {
        return [this](const ProcessSpec& process) {
            if (++started == moment) act();
            return run_process(process);
        };
    }
};

const Fixture& fixture_named(std::string_view what) {
    return *std::ranges::find_if(fixtures(), [&](const Fixture& f) { return f.what == what; });
}

TEST(VanishedFile, a_file_deleted_at_any_moment_of_its_cleaning_is_reported_and_not_recreated) {
    for (const Fixture* fixture_pointer : {&fixture_named("photo"), &fixture_named("MP4")}) {
        const Fixture& fixture = *fixture_pointer;
        SCOPED_TRACE(fixture.what);
        TempDir source;
        const std::string path = fixture.make(source);
        const std::string name = std::filesystem::path(path).filename().string();
        const std::string original = read_file(path);
        for (int moment = 1;; ++moment) {
            SCOPED_TRACE("deleted before program " + std::to_string(moment));
            TempDir dir;
            const std::string file = dir / name;
            write_file(file, original);
            Interference deletion{.moment = moment, .act = [&] { ::unlink(file.c_str()); }};
            auto outcome =
                clean_one(real_tools(), file, PreserveMtime::No, WorkOnCopy::No, deletion.runner());
            if (deletion.started < moment) {
                // The whole cleaning ran before this moment came.
                EXPECT_TRUE(outcome.has_value());
                EXPECT_GT(moment, 2) << "the cleaning starts its tools through the runner";
                break;
            }
            ASSERT_FALSE(outcome.has_value());
            EXPECT_EQ(outcome.error(), texts::FILE_DELETED_MEANWHILE);
            EXPECT_TRUE(folder_entries(dir.path()).empty());
        }
    }
}

TEST(VanishedFile, a_file_replaced_during_its_cleaning_is_reported_and_the_new_one_kept) {
    for (const Fixture* fixture_pointer : {&fixture_named("photo"), &fixture_named("PDF")}) {
        const Fixture& fixture = *fixture_pointer;
        SCOPED_TRACE(fixture.what);
        TempDir source;
        const std::string path = fixture.make(source);
        const std::string name = std::filesystem::path(path).filename().string();
        const std::string original = read_file(path);
        for (int moment = 1;; ++moment) {
            SCOPED_TRACE("replaced before program " + std::to_string(moment));
            TempDir dir;
            const std::string file = dir / name;
            write_file(file, original);
            // Saved anew by another program: written beside it, renamed over it.
            Interference saving{.moment = moment, .act = [&] {
                                    write_file(dir / "neu", "die neue Fassung");
                                    std::filesystem::rename(dir / "neu", file);
                                }};
            auto outcome =
                clean_one(real_tools(), file, PreserveMtime::No, WorkOnCopy::No, saving.runner());
            if (saving.started < moment) {
                EXPECT_TRUE(outcome.has_value());
                EXPECT_GT(moment, 2) << "the cleaning starts its tools through the runner";
                break;
            }
            ASSERT_FALSE(outcome.has_value());
            EXPECT_EQ(outcome.error(), texts::FILE_REPLACED_MEANWHILE);
            EXPECT_EQ(read_file(file), "die neue Fassung");
            EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{name});
        }
    }
}

}  // namespace
}  // namespace blanko
