/*
 * Tests the removal from the outside: what clean_files reports for each path and what it leaves on
 * disk. Most tests run the real tools on freshly made files and compare tag counts, bytes or times
 * from before and after. Where a tool has to fail or give a fixed answer, the test calls clean_one
 * instead and hands it a ProcessRunner of its own. Readings of the untouched file must come first,
 * because cleaning in place replaces it.
 */
#include "removal/pipeline.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <ctime>
#include <memory>

#include "reading/reading.h"
#include "removal/road.h"
#include "support/test_support.h"

namespace blanko {
namespace {

using test::folder_entries;
using test::make_docx;
using test::make_jpeg;
using test::make_pdf;
using test::read_file;
using test::real_tools;
using test::run_ok;
using test::TempDir;
using test::write_file;

// Each GPS reference counts as an entry of its own, so these seven assignments give at least seven
// private entries.
const std::vector<std::string> kPhotoTags{
    "-GPSLatitude=48.137",    "-GPSLatitudeRef=N",    "-GPSLongitude=11.575", "-GPSLongitudeRef=E",
    "-Artist=Max Mustermann", "-Make=Beispielkamera", "-Model=BK-1",
};

// An unreadable file also gives 0, but the failed expectation has marked the test by then, so a
// reading error cannot pass for a file without private entries.
std::size_t private_count(const Tools& tools, const std::string& path) {
    auto tags = read_tags(tools, path);
    EXPECT_TRUE(tags.has_value()) << path << ": " << (tags ? "" : tags.error());
    return tags ? tags->private_items.size() : 0;
}

std::string pixels(const std::string& path) {
    return run_ok("/usr/bin/convert", {path, "rgb:-"});
}

// 2020-01-01 12:00:00 UTC and some nanoseconds, which must survive too.
constexpr timespec kNewYearNoon{.tv_sec = 1577880000, .tv_nsec = 123456789};

void set_modification_time(const std::string& path, timespec time) {
    const timespec times[2] = {time, time};
    // ASSERT needs a function returning void and leaves only this helper, not the calling test.
    // Access and modification time are both set to the same value.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

timespec modification_time(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mtim;
}

// Seconds and nanoseconds are compared apart: a time restored in whole seconds would pass the
// first check and fail the second.
void expect_time(const std::string& path, timespec expected) {
    timespec actual = modification_time(path);
    EXPECT_EQ(actual.tv_sec, expected.tv_sec) << path;
    EXPECT_EQ(actual.tv_nsec, expected.tv_nsec) << path;
}

TEST(Removal, a_photo_cleaned_in_place_loses_its_private_entries_but_not_its_pixels) {
    TempDir dir;
    std::string path = make_jpeg(dir, "Foto.jpg", kPhotoTags);
    std::size_t before = private_count(real_tools(), path);
    // Without this floor, a file that never received its tags would satisfy the comparison of
    // removed with before as 0 == 0.
    ASSERT_GE(before, 7u);
    std::string image = pixels(path);

    auto results = clean_files(AppHandle{}, {path}, PreserveMtime::No, WorkOnCopy::No);
    ASSERT_EQ(results.size(), 1u);
    const auto& result = results[0];
    EXPECT_EQ(result.path, path);
    EXPECT_EQ(result.name, "Foto.jpg");
    EXPECT_EQ(result.output, std::nullopt);
    EXPECT_EQ(result.removed, before);
    EXPECT_TRUE(result.remaining.empty());
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.error, std::nullopt);
    EXPECT_EQ(pixels(path), image);
    // The cleaned file is alone in its folder: no copy, backup or working file may stay beside it.
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Foto.jpg"});
}

// The second run finds Foto_clean.jpg taken and must move on to the next free name instead of
// overwriting it. In both results path still names the original, while name and output describe
// the copy.
TEST(Removal, cleaning_a_copy_twice_makes_clean_then_clean_2_with_the_original_time) {
    TempDir dir;
    std::string path = make_jpeg(dir, "Foto.jpg", kPhotoTags);
    set_modification_time(path, kNewYearNoon);
    std::string original = read_file(path);

    auto first = clean_files(AppHandle{}, {path}, PreserveMtime::Yes, WorkOnCopy::Yes);
    auto second = clean_files(AppHandle{}, {path}, PreserveMtime::Yes, WorkOnCopy::Yes);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0].path, path);
    EXPECT_EQ(first[0].name, "Foto_clean.jpg");
    EXPECT_EQ(first[0].output, dir / "Foto_clean.jpg");
    EXPECT_TRUE(first[0].ok);
    EXPECT_EQ(second[0].path, path);
    EXPECT_EQ(second[0].name, "Foto_clean_2.jpg");
    EXPECT_EQ(second[0].output, dir / "Foto_clean_2.jpg");
    EXPECT_TRUE(second[0].ok);

    // Working on a copy must leave the original as it was, in its bytes and in its modification
    // time.
    EXPECT_EQ(read_file(path), original);
    expect_time(path, kNewYearNoon);
    expect_time(dir / "Foto_clean.jpg", kNewYearNoon);
    expect_time(dir / "Foto_clean_2.jpg", kNewYearNoon);
    EXPECT_EQ(private_count(real_tools(), dir / "Foto_clean_2.jpg"), 0u);
}

TEST(Removal, a_file_cleaned_in_place_keeps_its_modification_time_when_asked) {
    TempDir dir;
    std::string path = make_jpeg(dir, "Foto.jpg", kPhotoTags);
    set_modification_time(path, kNewYearNoon);
    auto results = clean_files(AppHandle{}, {path}, PreserveMtime::Yes, WorkOnCopy::No);
    // at(0) throws on an empty result list, so a missing result fails the test instead of reading
    // past the end.
    ASSERT_TRUE(results.at(0).ok);
    expect_time(path, kNewYearNoon);
}

TEST(Removal, a_pdf_and_an_office_document_come_out_without_private_entries) {
    TempDir dir;
    std::vector<std::string> paths{make_pdf(dir, "Vertrag.PDF"), make_docx(dir, "Brief.docx")};
    std::vector<std::size_t> before;
    // Counted ahead of the cleaning, since both documents are overwritten in place and removed is
    // compared with these numbers.
    for (const auto& path : paths) before.push_back(private_count(real_tools(), path));

    auto results = clean_files(AppHandle{}, paths, PreserveMtime::No, WorkOnCopy::No);
    ASSERT_EQ(results.size(), 2u);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        EXPECT_GE(before[i], 2u);
        EXPECT_EQ(results[i].path, paths[i]);
        EXPECT_EQ(results[i].error, std::nullopt);
        EXPECT_EQ(results[i].removed, before[i]);
        EXPECT_TRUE(results[i].remaining.empty());
        EXPECT_TRUE(results[i].ok);
    }
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"Brief.docx", "Vertrag.PDF"}));
}

TEST(Removal, the_road_is_chosen_by_the_lower_cased_extension) {
    // A TIFF takes ExifTool alone like every photo, with more of its tags named.
    const std::vector<std::pair<std::string, std::string_view>> cases{
        {"/a/foto.JPEG", "general"},
        {"/a/scan.tiff", "tiff"},
        {"/a/Vertrag.PDF", "pdf"},
        {"/a/Tabelle.XLSX", "office"},
        {"/a/Brief.docx", "office"},
        {"/a/Folien.pptx", "office"},
        {"/a/Makro.Docm", "office"},
        {"/a/Makro.xlsm", "office"},
        {"/a/Makro.PPTM", "office"},
        {"/a/archiv.zip", "general"},
        {"/a/ohne", "general"},
        {"/a/.pdf", "general"},
        {"/a/Vertrag.pdf.bak", "general"},
    };
    // Only the text of the path matters; none of these files is created. The last extension
    // decides, so "Vertrag.pdf.bak" is not a PDF, and "/a/.pdf" is a hidden file without an
    // extension. Whatever has no road of its own takes the general one.
    for (const auto& [path, road] : cases) EXPECT_EQ(road_for(path).name, road) << path;
}

// An ExifTool that reports `before` until it is asked to remove the tags,
// and `after` from then on; asked to remove them, it writes its output file.
ProcessRunner exiftool_reporting(std::string before, std::string after) {
    // The flag sits behind a shared pointer so that copies of the runner see the same state. A
    // plain captured bool would be separate in each copy, and a copy could go on reporting the old
    // tags after the removal.
    return [before, after, removed = std::make_shared<bool>(false)](
               const ProcessSpec& process) -> std::expected<ProcessOutput, std::string> {
        // The output option tells a removal from a mere reading; the argument after it is the file
        // to write.
        auto output = std::ranges::find(process.arguments, "-o");
        if (output != process.arguments.end()) {
            *removed = true;
            // A relative output name counts from the working directory of the process, which the
            // fake does not enter, so the folder is put in front by hand.
            std::string folder = process.working_directory;
            write_file(folder.empty() ? *(output + 1) : folder + "/" + *(output + 1),
                       "jpeg ohne Metadaten");
        }
        return ProcessOutput{.exit_status = 0, .standard_output = *removed ? after : before};
    };
}

// In the first case three entries shrink to one, so removed is 2. In the second, one entry grows
// to three: the unsigned difference 1 - 3 would wrap to a huge number, and 0 is expected instead.
TEST(Removal, removed_counts_the_difference_and_is_never_negative) {
    struct Case {
        const char* what;
        std::string before, after;
        std::uint64_t removed;
        std::size_t remaining;
    };
    const std::vector<Case> cases{
        {"one entry survives", R"([{"IFD0:Artist":"a","IFD0:Make":"b","IFD0:Model":"c"}])",
         R"([{"IFD0:Make":"b"}])", 2, 1},
        {"more entries afterwards", R"([{"IFD0:Artist":"a"}])",
         R"([{"IFD0:Artist":"a","IFD0:Make":"b","IFD0:Model":"c"}])", 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string path = dir / "Foto.jpg";
        // These four letters are no real JPEG, so the photo writer cannot take the file and the
        // removal goes to the fake ExifTool.
        write_file(path, "jpeg");
        auto outcome = clean_one(real_tools(), path, PreserveMtime::No, WorkOnCopy::No,
                                 exiftool_reporting(c.before, c.after));
        ASSERT_TRUE(outcome.has_value()) << outcome.error();
        EXPECT_EQ(outcome->removed, c.removed);
        EXPECT_EQ(outcome->remaining.size(), c.remaining);
    }
}

TEST(Removal, without_exiftool_every_kind_of_file_fails_with_the_tag_readers_message) {
    TempDir dir;
    // A tool directory that qualifies by its qpdf marker but lacks ExifTool:
    // Perl cannot open the script and prints nothing.
    Tools tools = test::empty_tool_dir(dir.path() / "tools");
    for (const auto& path : {make_jpeg(dir, "Foto.jpg", kPhotoTags), make_pdf(dir, "Vertrag.pdf"),
                             make_docx(dir, "Brief.docx")}) {
        SCOPED_TRACE(path);
        std::string before = read_file(path);
        // The tag reader is asked first and its message kept, so that the cleaning can be held to
        // exactly the same text.
        auto expected = read_tags(tools, path);
        ASSERT_FALSE(expected.has_value());
        EXPECT_TRUE(expected.error().starts_with("Metadaten nicht lesbar: ")) << expected.error();
        auto outcome = clean_one(tools, path, PreserveMtime::Yes, WorkOnCopy::No);
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error(), expected.error());
        EXPECT_EQ(read_file(path), before);
    }
}

TEST(Removal, exiftool_that_cannot_be_started_fails_only_the_general_road) {
    TempDir dir;
    // Only the call carrying "-all=" fails, as if the program were not there. Every other call
    // runs for real, so reading the tags still works and the failure hits the removal alone.
    ProcessRunner removal_fails =
        [](const ProcessSpec& command) -> std::expected<ProcessOutput, std::string> {
        for (const auto& argument : command.arguments)
            if (argument == "-all=") return std::unexpected(system_error_text(ENOENT));
        return run_process(command);
    };
    // A JPEG that the photo writer understands needs no writing by ExifTool and would never meet
    // the failing call; a GIF does.
    std::string photo = test::make_gif(dir, "Foto.gif", kPhotoTags);
    std::string before = read_file(photo);
    auto outcome = clean_one(real_tools(), photo, PreserveMtime::No, WorkOnCopy::No, removal_fails);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), "exiftool: No such file or directory (os error 2)");
    EXPECT_EQ(read_file(photo), before);

    // On the PDF road the same failure is ignored; Ghostscript and qpdf still work.
    std::string pdf = make_pdf(dir, "Vertrag.pdf");
    auto road = clean_one(real_tools(), pdf, PreserveMtime::No, WorkOnCopy::No, removal_fails);
    EXPECT_TRUE(road.has_value());
}

TEST(Removal, every_path_gets_one_result_in_order_and_failures_fill_the_record) {
    TempDir dir;
    std::string photo = make_jpeg(dir, "Foto.jpg", kPhotoTags);
    std::string missing = dir / "fehlt.jpg";
    EXPECT_TRUE(clean_files(AppHandle{}, {}, PreserveMtime::No, WorkOnCopy::Yes).empty());

    // The missing file stands between two good ones to show that a failure does not stop the rest.
    // The photo given twice is cleaned twice, and its second copy gets the next number.
    auto results =
        clean_files(AppHandle{}, {photo, missing, photo}, PreserveMtime::No, WorkOnCopy::Yes);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].name, "Foto_clean.jpg");
    EXPECT_EQ(results[2].name, "Foto_clean_2.jpg");
    const auto& failed = results[1];
    EXPECT_EQ(failed.path, missing);
    // No copy came into being, so the name falls back to that of the input and output stays empty.
    EXPECT_EQ(failed.name, "fehlt.jpg");
    EXPECT_EQ(failed.output, std::nullopt);
    EXPECT_EQ(failed.removed, 0u);
    EXPECT_TRUE(failed.remaining.empty());
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(
        failed.error,
        "Kopie fehlgeschlagen: Datei nicht gefunden (No such file or directory (os error 2))");
}

}  // namespace
}  // namespace blanko
