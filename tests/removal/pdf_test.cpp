#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "removal/pipeline.h"
#include "support/test_support.h"

namespace blanko {
namespace {

using test::folder_entries;
using test::make_pdf;
using test::read_file;
using test::real_tools;
using test::run_ok;
using test::TempDir;
using test::write_file;

bool is_linearized(const std::string& path) {
    auto result = run_process(
        {.program = "/usr/bin/qpdf", .arguments = {"--check-linearization", path_argument(path)}});
    return result && result->exit_status == 0;
}

// The PDF road as the pipeline takes it, on the document in place.
std::expected<CleanOutcome, std::string> run_pdf_road(const Tools& tools, const std::string& path,
                                                      const ProcessRunner& run) {
    return clean_one(tools, path, PreserveMtime::No, WorkOnCopy::No, run);
}

// Runs the real programs and keeps what was started and how it ended.
struct RecordingRunner {
    std::vector<ProcessSpec> started;
    std::vector<int> exit_statuses;
    ProcessRunner runner() {
        return [this](const ProcessSpec& command) {
            started.push_back(command);
            auto result = run_process(command);
            exit_statuses.push_back(result ? result->exit_status : -2);
            return result;
        };
    }
};

// Goes into a folder for the length of a test and back afterwards.
class InFolder {
public:
    explicit InFolder(const std::filesystem::path& folder)
        : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

TEST(PdfRoad, a_pdf_loses_author_and_title_for_good_and_comes_out_linearized) {
    TempDir dir;
    std::string path = make_pdf(dir, "Vertrag.pdf");
    ASSERT_TRUE(run_pdf_road(real_tools(), path, run_process).has_value());

    std::string report = run_ok("/usr/bin/exiftool", {"-j", "-G1", "-a", path});
    EXPECT_NE(report.find("\"PDF:PageCount\": 1"), std::string::npos) << report;
    EXPECT_EQ(report.find("Mustermann"), std::string::npos) << report;
    EXPECT_EQ(report.find("Geheimer"), std::string::npos) << report;
    // ExifTool alone only hides the old values behind an update; the rewrites
    // must have dropped them from the file.
    EXPECT_EQ(read_file(path).find("Mustermann"), std::string::npos);
    EXPECT_TRUE(is_linearized(path));
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Vertrag.pdf"});
}

// The started programs that write: Ghostscript, ExifTool's removal (not
// its readings) and qpdf's rewrite.
std::vector<ProcessSpec> writers(const std::vector<ProcessSpec>& started) {
    std::vector<ProcessSpec> found;
    for (const auto& process : started)
        if (process.program.ends_with("/gs") ||
            (process.program == "/usr/bin/perl" &&
             std::ranges::find(process.arguments, "-all=") != process.arguments.end()) ||
            (!process.arguments.empty() && process.arguments[0] == "--linearize"))
            found.push_back(process);
    return found;
}

TEST(PdfRoad, ghostscript_exiftool_and_qpdf_write_in_order_into_a_private_folder) {
    TempDir dir;
    std::string path = make_pdf(dir, "Vertrag.pdf");
    Tools tools = real_tools();
    RecordingRunner recorder;
    ASSERT_TRUE(run_pdf_road(tools, path, recorder.runner()).has_value());

    auto written = writers(recorder.started);
    ASSERT_EQ(written.size(), 3u);
    const auto& ghostscript = written[0];
    std::string share = (*tools.tool_dir / "gs-share").string();
    EXPECT_EQ(ghostscript.program, (*tools.tool_dir / "bin" / "gs").string());
    std::string gs_output = ghostscript.arguments.at(7).substr(std::string("-sOutputFile=").size());
    std::string folder = gs_output.substr(0, gs_output.rfind('/'));
    // Its temporary folder is the private one, and it may read the document
    // and write into that folder, nothing else.
    EXPECT_EQ(ghostscript.environment, (std::vector<std::pair<std::string, std::string>>{
                                           {"GS_LIB", share + "/Resource/Init:" + share + "/lib:" +
                                                          share + "/Resource:" + share + "/fonts"},
                                           {"TMPDIR", folder + "/"}}));
    ASSERT_EQ(ghostscript.arguments.size(), 11u);
    EXPECT_EQ(ghostscript.arguments[8], "--permit-file-read=" + path);
    EXPECT_EQ(ghostscript.arguments[9], "--permit-file-write=" + folder + "/");
    EXPECT_EQ(
        std::vector<std::string>(ghostscript.arguments.begin(), ghostscript.arguments.begin() + 7),
        (std::vector<std::string>{"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                                  "-dPDFSETTINGS=/prepress", "-dCompatibilityLevel=1.7"}));
    // The output lies in a folder of our own with an unpredictable name.
    std::string folder_start = "-sOutputFile=" + dir / ".Vertrag.pdf.blanko-";
    EXPECT_TRUE(ghostscript.arguments[7].starts_with(folder_start)) << ghostscript.arguments[7];
    EXPECT_TRUE(ghostscript.arguments[7].ends_with("/ghostscript.pdf"));
    EXPECT_EQ(ghostscript.arguments[10], path);

    // ExifTool writes a new file in the same folder, never one of its own
    // beside the document.
    const auto& exiftool = written[1];
    EXPECT_EQ(exiftool.working_directory, "");
    EXPECT_EQ(exiftool.arguments,
              (std::vector<std::string>{(*tools.tool_dir / "exiftool/bin/exiftool").string(),
                                        "-all=", "-api", "largefilesupport=1", "--ICC_Profile:all",
                                        "-tagsFromFile", "@", "-Orientation", "-PNG:Gamma", "-o",
                                        folder + "/exiftool.pdf", gs_output}));

    // qpdf writes an output of its own, never over its input.
    EXPECT_EQ(written[2].program, (*tools.tool_dir / "bin" / "qpdf").string());
    EXPECT_EQ(
        written[2].arguments,
        (std::vector<std::string>{"--linearize", folder + "/exiftool.pdf", folder + "/qpdf.pdf"}));
    EXPECT_TRUE(is_linearized(path));
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Vertrag.pdf"});
}

TEST(PdfRoad, a_file_that_is_no_pdf_keeps_its_content_and_leaves_no_temporary_file) {
    TempDir dir;
    std::string path = dir / "Kaputt.pdf";
    write_file(path, "kein PDF, nur Text\n");
    RecordingRunner recorder;
    auto cleaned = run_pdf_road(real_tools(), path, recorder.runner());
    ASSERT_FALSE(cleaned.has_value());
    // Ghostscript would run it as a program: it reaches no tool.
    EXPECT_EQ(cleaned.error(),
              "Nicht bereinigt, die Datei ist unverändert: kein PDF: die Datei beginnt nicht mit "
              "einem PDF-Kopf");
    EXPECT_TRUE(std::ranges::none_of(recorder.started, [](const ProcessSpec& process) {
        return process.program.ends_with("/gs");
    }));
    EXPECT_EQ(read_file(path), "kein PDF, nur Text\n");
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Kaputt.pdf"});
}

// Ghostscript outcomes the real program does not produce on demand, or only
// on a full disk or a damaged file.
struct GhostscriptOutcome {
    const char* what;
    std::optional<int> exit_status;  // absent: the program cannot be started
    std::optional<std::string> written;
};

TEST(PdfRoad, only_a_ghostscript_output_with_every_page_is_used) {
    TempDir fixtures;
    std::string one_page = read_file(make_pdf(fixtures, "one.pdf", 1));
    const std::vector<GhostscriptOutcome> outcomes{
        {"status 0 but an empty output", 0, ""},
        {"status 0 and no output at all", 0, std::nullopt},
        {"status 0 and a cut-off output (a full disk)", 0, one_page.substr(0, one_page.size() / 2)},
        {"status 0 but a page lost (a damaged input drawn as one page)", 0, one_page},
        {"output written but status 1", 1, one_page},
        {"not started", std::nullopt, std::nullopt},
    };
    for (const auto& outcome : outcomes) {
        SCOPED_TRACE(outcome.what);
        TempDir dir;
        std::string path = make_pdf(dir, "Vertrag.pdf", 2);
        ProcessRunner fake_ghostscript =
            [&](const ProcessSpec& command) -> std::expected<ProcessOutput, std::string> {
            if (!command.program.ends_with("/gs")) return run_process(command);
            if (!outcome.exit_status) return std::unexpected(system_error_text(ENOENT));
            std::string output = command.arguments.at(7).substr(13);
            if (outcome.written) write_file(output, *outcome.written);
            return ProcessOutput{.exit_status = *outcome.exit_status};
        };
        ASSERT_TRUE(run_pdf_road(real_tools(), path, fake_ghostscript).has_value());
        EXPECT_EQ(test::pdf_pages(path), 2);
        EXPECT_TRUE(is_linearized(path));
        EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Vertrag.pdf"});
    }
}

TEST(PdfRoad, a_rewritten_pdf_keeps_its_permission_bits) {
    for (mode_t mode : {0600, 0660}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        std::string path = make_pdf(dir, "Privat.pdf");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(run_pdf_road(real_tools(), path, run_process).has_value());
        EXPECT_TRUE(is_linearized(path));
        EXPECT_EQ(permission_bits(path), mode);
    }
}

struct OddName {
    std::string name;
    bool ghostscript_reads_it;  // Ghostscript refuses any input path holding "%pipe%"
};

TEST(PdfRoad, file_names_are_never_read_as_patterns_pipes_options_or_argument_files) {
    const std::vector<OddName> names{{"Rechnung 100%d.pdf", true},
                                     {"%pipe%touch eingeschleust.pdf", false},
                                     {"@liste.pdf", true},
                                     {"-q.pdf", true}};
    for (const auto& [name, ghostscript_reads_it] : names) {
        SCOPED_TRACE(name);
        TempDir dir;
        make_pdf(dir, name);
        InFolder inside(dir.path());
        RecordingRunner recorder;
        auto cleaned = run_pdf_road(real_tools(), name, recorder.runner());
        ASSERT_TRUE(cleaned.has_value()) << cleaned.error();
        for (std::size_t i = 0; i < recorder.started.size(); ++i) {
            if (recorder.started[i].program.ends_with("/gs") && ghostscript_reads_it) {
                EXPECT_EQ(recorder.exit_statuses[i], 0) << "Ghostscript";
            }
        }
        EXPECT_TRUE(is_linearized(name));
        // A page pattern or a command would have left files of other names.
        EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{name});
    }
}

}  // namespace
}  // namespace blanko
