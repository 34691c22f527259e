/*
 * Checks that cleaning reuses the report made when a file was listed, and that it reads the file
 * again once the file has changed. One ReportCache is handed to read_metadata and then to
 * clean_files through the same FileWork, and a wrapped session counts the ExifTool executions, so
 * the number tells whether a reading was saved. A report is found by path and holds only while the
 * file is the one that was read. The tests therefore change files between the two calls, even
 * without touching size or modification time.
 */
#include "reading/report_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <fstream>

#include "removal/removal.h"
#include "support/test_support.h"

namespace blanko {
namespace {

using test::make_jpeg;
using test::read_file;
using test::TempDir;

// ExifTool sessions that count their executions: one per reading or writing.
struct CountedExecutions {
    // Shared by the starter and every session it makes, so the sum outlives the sessions, which
    // may end before the test looks at it. It is atomic because sessions can run on several
    // threads.
    std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);

    class Counting final : public ExiftoolSession {
    public:
        Counting(std::unique_ptr<ExiftoolSession> session, std::shared_ptr<std::atomic<int>> count)
            : session_(std::move(session)), count_(std::move(count)) {}
        ProcessOutput execute(const std::vector<std::string>& arguments,
                              std::chrono::milliseconds stall_limit, std::size_t output_limit,
                              std::chrono::seconds cpu_limit) override {
            // Counted before the call, so an execution that fails counts as well.
            ++*count_;
            return session_->execute(arguments, stall_limit, output_limit, cpu_limit);
        }
        // Passed on unchanged, so whoever holds the wrapper still learns that the process behind
        // it is gone.
        bool ended() const override { return session_->ended(); }

    private:
        std::unique_ptr<ExiftoolSession> session_;
        std::shared_ptr<std::atomic<int>> count_;
    };

    SessionStarter starter() const {
        // The pointer is copied into the lambda, which therefore stays valid without this struct.
        // A failed start is handed on as it is and leaves the count alone.
        return [count = count](const ProcessSpec& exiftool)
                   -> std::expected<std::unique_ptr<ExiftoolSession>, std::string> {
            auto session = start_exiftool_session(exiftool);
            if (!session) return std::unexpected(session.error());
            return std::make_unique<Counting>(std::move(*session), count);
        };
    }
};

const std::vector<std::string> kTags{"-Artist=Erika Mustermann", "-Make=Beispielfon",
                                     "-GPSLatitude=54.1788", "-GPSLatitudeRef=N"};

// The file's bytes changed in place, its size and modification time as they
// were: only the change time tells.
void change_in_place_keeping_the_time(const std::string& path) {
    // Taken before the write, since afterwards the old times would be lost. A failing ASSERT in
    // this helper ends only the helper, not the test that called it.
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::string bytes = read_file(path);
    auto at = bytes.find("Erika");
    ASSERT_NE(at, std::string::npos);
    {
        // Opening for reading and writing keeps the content; for writing alone it would be
        // emptied. "Paula" has the five bytes of "Erika", so the size stays. The inner block
        // closes the stream before the times are set back, or a late flush would change the
        // modification time again.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(at));
        file.write("Paula", 5);
    }
    // utimensat expects the access time first and the modification time second. Setting them moves
    // the change time forward.
    const std::array<timespec, 2> times{before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times.data(), 0), 0);
}

// One execution lists the photo, and a second reads the cleaned result. Reading the original again
// would make three. That the number removed equals the listed private entries shows the kept
// report was used for it.
TEST(ReportCache, cleaning_a_file_just_listed_reads_only_the_result) {
    TempDir dir;
    std::string photo = make_jpeg(dir, "Foto.jpg", kTags);
    ReportCache reports;
    CountedExecutions executions;
    const FileWork work{.workers = 1, .start_session = executions.starter(), .reports = &reports};
    auto listed = read_metadata(AppHandle{}, {photo}, road_knowledge(), work);
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_EQ(*executions.count, 1);

    auto cleaned = clean_files(AppHandle{}, {photo}, PreserveMtime::No, WorkOnCopy::No, work);
    ASSERT_EQ(cleaned.size(), 1u);
    EXPECT_TRUE(cleaned[0].ok);
    EXPECT_EQ(cleaned[0].removed, listed[0].private_items.size());
    // The result is read, the original not again; the photo's container
    // writer needs no ExifTool.
    EXPECT_EQ(*executions.count, 2);
    // The cleaned file is another file: its old report no longer holds.
    EXPECT_EQ(reports.find(photo), std::nullopt);
}

// In the first case two tags are added, so the old report would also give a wrong number removed.
// In the second that number stays the same, and only the third execution shows that the photo was
// read again.
TEST(ReportCache, a_photo_changed_between_reading_and_cleaning_is_read_again) {
    TempDir dir;
    struct Case {
        std::string_view name;
        void (*change)(const std::string& path);
    } cases[] = {
        {"rewritten with more tags",
         [](const std::string& path) {
             test::run_ok("/usr/bin/exiftool",
                          {"-q", "-overwrite_original", "-Model=BF-12", "-Software=BFOS", path});
         }},
        {"changed in place, size and time kept", change_in_place_keeping_the_time},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first seven characters, "rewritt" and "changed", give each case a file of its own.
        std::string photo = make_jpeg(dir, std::string(c.name.substr(0, 7)) + ".jpg", kTags);
        ReportCache reports;
        CountedExecutions executions;
        const FileWork work{
            .workers = 1, .start_session = executions.starter(), .reports = &reports};
        auto listed = read_metadata(AppHandle{}, {photo}, road_knowledge(), work);
        ASSERT_EQ(listed.size(), 1u);
        c.change(photo);
        EXPECT_EQ(reports.find(photo), std::nullopt);
        // This reading does not go through the counting starter, so it supplies the expected
        // number without disturbing the count.
        auto now = read_tags(test::real_tools(), photo);
        ASSERT_TRUE(now.has_value());

        auto cleaned = clean_files(AppHandle{}, {photo}, PreserveMtime::No, WorkOnCopy::No, work);
        ASSERT_EQ(cleaned.size(), 1u);
        EXPECT_TRUE(cleaned[0].ok);
        EXPECT_EQ(cleaned[0].removed, now->private_items.size());
        EXPECT_EQ(*executions.count, 3);  // listed, read again, result
        EXPECT_EQ(read_file(photo).find("Paula"), std::string::npos);
    }
}

TEST(ReportCache, the_oldest_reports_make_room_and_a_report_belongs_to_its_path) {
    TempDir dir;
    std::string first = make_jpeg(dir, "a.jpg", kTags);
    std::string second = make_jpeg(dir, "b.jpg");
    std::string link = dir / "verweis.jpg";
    ASSERT_EQ(::symlink(first.c_str(), link.c_str()), 0);
    // Room for one report: keeping the second file's pushes out the first's.
    ReportCache reports(1);
    TagLists lists{.private_items = {MetaItem{"IFD0", "Artist", "Erika"}}};
    reports.keep(first, *file_identity(first), lists);
    ASSERT_TRUE(reports.find(first).has_value());
    // The link leads to the same file, yet it was never read under this path and has no report.
    EXPECT_EQ(reports.find(link), std::nullopt);
    reports.keep(second, *file_identity(second), lists);
    EXPECT_EQ(reports.find(first), std::nullopt);
    EXPECT_TRUE(reports.find(second).has_value());
    // A report of a file that changed while it was read is not kept.
    auto before = *file_identity(first);
    // The identity in before is now out of date although size and modification time still agree,
    // so keeping the lists under it must leave nothing to find.
    change_in_place_keeping_the_time(first);
    reports.keep(first, before, lists);
    EXPECT_EQ(reports.find(first), std::nullopt);
}

}  // namespace
}  // namespace blanko
