/*
 * Runs the cleaning of several files with real tools and checks what holds across a call: answers
 * do not depend on the number of workers, one ExifTool session serves several photos, and a
 * hanging tool fails only the file it was working on. FileWork carries the hooks for this, namely
 * the worker count, the progress callback and the function that starts a session. The PDF test
 * works one level lower, calling clean_one with a process runner that pretends a chosen tool has
 * stalled.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "removal/pipeline.h"
#include "removal/removal.h"
#include "support/test_support.h"
#include "system/child_process.h"

namespace blanko {
namespace {

namespace fs = std::filesystem;
using test::make_docx;
using test::make_jpeg;
using test::make_pdf;
using test::real_tools;
using test::TempDir;

// The same folder in two places, for a run on one thread and a run on many.
// Paths that lead to one file (a link, a hard link, the path twice), a copy's
// name given as an input before the copy exists, and a path to nothing.
std::vector<std::string> tangled_paths(const TempDir& dir) {
    auto photo = make_jpeg(dir, "Foto.jpg", {"-Artist=Erika", "-Make=Beispielkamera"});
    auto other = make_jpeg(dir, "Anderes.jpg", {"-Artist=Max"});
    auto letter = make_docx(dir, "Brief.docx");
    fs::create_symlink(photo, dir.path() / "Verweis.jpg");
    fs::create_hard_link(other, dir.path() / "Zweitname.jpg");
    // Ten paths lead to only three existing files. Foto.jpg comes up at positions 0, 1 and 6,
    // Anderes.jpg at 2, 5 and 8, while Foto_clean.jpg at 3 and 9 depends on whether a copy has
    // been made by then. That makes the result sensitive to order, which is what the comparison
    // needs.
    return {photo,  dir / "Verweis.jpg",   other, dir / "Foto_clean.jpg",
            letter, dir / "Zweitname.jpg", photo, dir / "fehlt.jpg",
            other,  dir / "Foto_clean.jpg"};
}

TEST(CleanFiles, files_cleaned_at_once_answer_exactly_as_one_after_another) {
    for (auto work_on_copy : {WorkOnCopy::Yes, WorkOnCopy::No}) {
        SCOPED_TRACE(work_on_copy == WorkOnCopy::Yes ? "on copies" : "in place");
        // Two separate folders are needed because cleaning changes the files; a second run over
        // the same ones would find them already cleaned.
        TempDir serial_dir, parallel_dir;
        auto serial_paths = tangled_paths(serial_dir);
        auto parallel_paths = tangled_paths(parallel_dir);
        std::vector<std::pair<std::size_t, std::size_t>> progress;
        auto serial = clean_files(AppHandle{}, serial_paths, PreserveMtime::Yes, work_on_copy,
                                  FileWork{.workers = 1});
        auto parallel = clean_files(
            AppHandle{}, parallel_paths, PreserveMtime::Yes, work_on_copy,
            FileWork{.progress = [&](std::size_t done,
                                     std::size_t total) { progress.emplace_back(done, total); },
                     .workers = 4});

        // The answers contain full paths, and the two folders differ in name. Rewriting the
        // parallel folder's path to the serial one leaves only real differences in outcome or
        // order to be compared.
        auto answer = to_json(parallel);
        for (auto at = answer.find(parallel_dir.path().string()); at != std::string::npos;
             at = answer.find(parallel_dir.path().string()))
            answer.replace(at, parallel_dir.path().string().size(), serial_dir.path().string());
        EXPECT_EQ(answer, to_json(serial));
        EXPECT_EQ(test::folder_entries(parallel_dir.path()),
                  test::folder_entries(serial_dir.path()));
        using Count = std::pair<std::size_t, std::size_t>;
        // Progress starts with a report of nothing done and ends with 10 of 10, so repeated and
        // missing paths count towards the total as well.
        EXPECT_EQ(progress.front(), Count(0, 10));
        EXPECT_EQ(progress.back(), Count(10, 10));
    }
}

// A warm ExifTool whose removal hangs for paths holding "haengt": the real
// session for everything else.
class HangingRemoval final : public ExiftoolSession {
public:
    explicit HangingRemoval(std::unique_ptr<ExiftoolSession> real) : real_(std::move(real)) {}
    ProcessOutput execute(const std::vector<std::string>& arguments,
                          std::chrono::milliseconds stall_limit, std::size_t output_limit,
                          std::chrono::seconds cpu_limit) override {
        // Only the removal call carries "-all=", and the path is expected as the last argument.
        // Reading the tags of the same file therefore still reaches the real session.
        bool removal = std::ranges::find(arguments, "-all=") != arguments.end();
        if (removal && arguments.back().find("haengt") != std::string::npos) {
            // Set for good: after one simulated hang ended() stays true, so this session reports
            // itself as finished even though the wrapped one still runs.
            hung_ = true;
            return ProcessOutput{.stalled = true};
        }
        return real_->execute(arguments, stall_limit, output_limit, cpu_limit);
    }
    bool ended() const override { return hung_ || real_->ended(); }

private:
    std::unique_ptr<ExiftoolSession> real_;
    bool hung_ = false;
};

// Every cleaned photo is read before and after; the call's warm ExifTool
// does both for all its files, through a folder of the call's own that is
// gone when the call is.
TEST(CleanFiles, one_exiftool_reads_all_photos_of_a_call_before_and_after) {
    TempDir dir;
    std::vector<std::string> photos;
    for (std::string name : {"eins.jpg", "zwei.jpg", "drei.jpg"})
        photos.push_back(make_jpeg(dir, name, {"-Artist=Erika"}));
    // The call's folder is made among the temporary files, here a folder of the test's own.
    TempDir temporary;
    const char* kept = std::getenv("TMPDIR");
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards kept
    // serves only to tell an unset variable from an empty one.
    const std::string kept_value = kept ? kept : "";
    ::setenv("TMPDIR", temporary.path().c_str(), 1);
    int started = 0;
    auto results =
        clean_files(AppHandle{}, photos, PreserveMtime::No, WorkOnCopy::No,
                    FileWork{.workers = 1, .start_session = [&](const ProcessSpec& exiftool) {
                                 ++started;
                                 return start_exiftool_session(exiftool);
                             }});
    ASSERT_EQ(results.size(), photos.size());
    for (const auto& result : results) {
        EXPECT_TRUE(result.ok) << result.path << ": " << result.error.value_or("");
        // The one planted tag is the artist, so a larger count would mean that other data was
        // reported as private.
        EXPECT_EQ(result.removed, 1u) << result.path;
    }
    if (kept)
        ::setenv("TMPDIR", kept_value.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    // One start for three photos shows that the readings before and after share a session; one per
    // photo would give 3.
    EXPECT_EQ(started, 1);
    // Checked after clean_files has returned, since the call's folder may exist while it runs.
    EXPECT_TRUE(fs::is_empty(temporary.path()));
    for (const auto& photo : photos)
        EXPECT_EQ(test::read_file(photo).find("Erika"), std::string::npos);
}

TEST(CleanFiles, a_tool_that_hangs_costs_only_its_file_with_a_german_message) {
    TempDir dir;
    // The hanging file sits in the middle, so the last photo shows that work goes on after the
    // hang and the first that earlier results survive it.
    auto first = make_jpeg(dir, "erstes.jpg", {"-Artist=Erika"});
    auto hanging = test::make_gif(dir, "haengt.gif", {"-Artist=Erika"});
    auto last = make_jpeg(dir, "letztes.jpg", {"-Artist=Erika"});
    auto results =
        clean_files(AppHandle{}, {first, hanging, last}, PreserveMtime::No, WorkOnCopy::No,
                    FileWork{.start_session = [](const ProcessSpec& exiftool)
                                 -> std::expected<std::unique_ptr<ExiftoolSession>, std::string> {
                        // Each session the call starts gets wrapped, including one started after
                        // the hang; letztes.jpg still succeeds because its path lacks "haengt".
                        auto real = start_exiftool_session(exiftool);
                        if (!real) return std::unexpected(real.error());
                        return std::make_unique<HangingRemoval>(std::move(*real));
                    }});
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results[0].ok);
    EXPECT_EQ(results[1].error,
              "Nicht bereinigt, die Datei ist unverändert: exiftool reagierte nicht mehr "
              "und wurde abgebrochen");
    EXPECT_FALSE(results[1].ok);
    EXPECT_TRUE(results[2].ok);
}

TEST(CleanFiles, every_tool_of_the_pdf_road_that_hangs_is_named_in_the_message) {
    TempDir dir;
    // One PDF serves all three rounds, which works because a failed run leaves it unchanged.
    auto pdf = make_pdf(dir, "Vertrag.pdf");
    for (std::string tool : {"gs", "qpdf", "exiftool"}) {
        SCOPED_TRACE(tool);
        ProcessRunner hangs =
            [&](const ProcessSpec& process) -> std::expected<ProcessOutput, std::string> {
            // ExifTool also reads tags, so for it only the removal call may stall; stalling the
            // reading as well would end the run at a different step. The other two tools stall on
            // any call.
            bool removal = std::ranges::find(process.arguments, "-all=") != process.arguments.end();
            // Returned without starting the process, so the test need not wait for a real time
            // limit.
            if (tool_name(process) == tool && (tool != "exiftool" || removal))
                return ProcessOutput{.stalled = true};
            return run_process(process);
        };
        auto outcome = clean_one(real_tools(), pdf, PreserveMtime::No, WorkOnCopy::No, hangs);
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error(), "Nicht bereinigt, die Datei ist unverändert: " + tool +
                                       " reagierte nicht mehr und wurde abgebrochen");
    }
}

}  // namespace
}  // namespace blanko
