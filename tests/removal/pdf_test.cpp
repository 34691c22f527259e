#include "removal/pdf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
    run_pdf_road(real_tools(), path, run_process);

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

TEST(PdfRoad, ghostscript_exiftool_and_qpdf_run_in_order_with_their_exact_command_lines) {
    TempDir dir;
    std::string path = make_pdf(dir, "Vertrag.pdf");
    Tools tools = real_tools();
    RecordingRunner recorder;
    run_pdf_road(tools, path, recorder.runner());

    ASSERT_EQ(recorder.started.size(), 3u);
    const auto& ghostscript = recorder.started[0];
    std::string share = (*tools.tool_dir / "gs-share").string();
    EXPECT_EQ(ghostscript.program, (*tools.tool_dir / "bin" / "gs").string());
    EXPECT_EQ(ghostscript.environment,
              (std::vector<std::pair<std::string, std::string>>{
                  {"GS_LIB", share + "/Resource/Init:" + share + "/lib:" + share +
                                 "/Resource:" + share + "/fonts"}}));
    EXPECT_EQ(
        ghostscript.arguments,
        (std::vector<std::string>{"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                                  "-dPDFSETTINGS=/prepress", "-dCompatibilityLevel=1.7",
                                  "-sOutputFile=" + path + ".blgs-tmp", path}));
    EXPECT_EQ(recorder.exit_statuses[0], 0);

    EXPECT_EQ(recorder.started[1].program, "/usr/bin/perl");
    EXPECT_EQ(recorder.started[1].arguments,
              (std::vector<std::string>{(*tools.tool_dir / "exiftool/bin/exiftool").string(),
                                        "-all=", "-overwrite_original", "-api",
                                        "largefilesupport=1", "--ICC_Profile:all", "-tagsFromFile",
                                        "@", "-Orientation", "-PNG:Gamma", path}));

    EXPECT_EQ(recorder.started[2].program, (*tools.tool_dir / "bin" / "qpdf").string());
    EXPECT_EQ(recorder.started[2].arguments,
              (std::vector<std::string>{"--linearize", "--replace-input", path}));
}

TEST(PdfRoad, a_pdf_that_ghostscript_rejects_keeps_its_content_and_leaves_no_temporary_file) {
    TempDir dir;
    std::string path = dir / "Kaputt.pdf";
    write_file(path, "kein PDF, nur Text\n");
    RecordingRunner recorder;
    run_pdf_road(real_tools(), path, recorder.runner());
    ASSERT_FALSE(recorder.exit_statuses.empty());
    EXPECT_NE(recorder.exit_statuses[0], 0);
    EXPECT_EQ(read_file(path), "kein PDF, nur Text\n");
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Kaputt.pdf"});
}

// Ghostscript outcomes the real program does not produce on demand.
struct GhostscriptOutcome {
    const char* what;
    std::optional<int> exit_status;  // absent: the program cannot be started
    std::optional<std::string> written;
};

TEST(PdfRoad, only_a_usable_ghostscript_output_replaces_the_document) {
    const std::vector<GhostscriptOutcome> outcomes{
        {"status 0 but an empty output", 0, ""},
        {"status 0 and no output at all", 0, std::nullopt},
        {"output written but status 1", 1, "%PDF-1.7 halb"},
        {"not started", std::nullopt, std::nullopt},
    };
    for (const auto& outcome : outcomes) {
        SCOPED_TRACE(outcome.what);
        TempDir dir;
        std::string path = dir / "Vertrag.pdf";
        write_file(path, "original");
        ProcessRunner fake_ghostscript =
            [&](const ProcessSpec& command) -> std::expected<ProcessOutput, std::string> {
            if (!command.program.ends_with("/gs")) return ProcessOutput{.exit_status = 0};
            if (!outcome.exit_status) return std::unexpected(system_error_text(ENOENT));
            if (outcome.written) write_file(path + ".blgs-tmp", *outcome.written);
            return ProcessOutput{.exit_status = *outcome.exit_status};
        };
        run_pdf_road(real_tools(), path, fake_ghostscript);
        EXPECT_EQ(read_file(path), "original");
        EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Vertrag.pdf"});
    }
}

TEST(PdfRoad, a_rewritten_pdf_keeps_its_permission_bits) {
    for (mode_t mode : {0600, 0660}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        std::string path = make_pdf(dir, "Privat.pdf");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        run_pdf_road(real_tools(), path, run_process);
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
        run_pdf_road(real_tools(), name, recorder.runner());
        ASSERT_EQ(recorder.exit_statuses.size(), 3u);
        if (ghostscript_reads_it) {
            EXPECT_EQ(recorder.exit_statuses[0], 0) << "Ghostscript";
        }
        EXPECT_EQ(recorder.exit_statuses[2], 0) << "qpdf";
        EXPECT_TRUE(is_linearized(name));
        // A page pattern or a command would have left files of other names.
        EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{name});
    }
}

}  // namespace
}  // namespace blanko
