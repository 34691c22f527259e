// The PDF road: Ghostscript writes the document anew (which drops what
// ExifTool's incremental update would only hide), ExifTool strips what is
// left, qpdf linearizes and so rewrites every object once more.
#include "removal/pdf.h"

#include <sys/stat.h>
#include <unistd.h>

#include "removal/pipeline.h"

namespace blanko {

namespace {

// Ghostscript and qpdf read meaning into the start of a name: "%pipe%..."
// or "|..." as an output is a command to run, "@name" an argument file for
// qpdf, "-" an option. A path relative to the working folder is written as
// "./path" so that none of these can come from a file name.
std::string explicit_path(const std::string& path) {
    if (path.starts_with('/')) return path;
    return "./" + path;
}

// Ghostscript reads its output name as a pattern ("%d" numbers the pages,
// one file each); "%%" stands for a literal percent sign.
std::string ghostscript_output_name(const std::string& path) {
    std::string escaped;
    for (char c : explicit_path(path)) {
        if (c == '%') escaped += '%';
        escaped += c;
    }
    return escaped;
}

std::optional<ProcessSpec> ghostscript_process(const Tools& tools) {
    if (tools.tool_dir) {
        auto share = *tools.tool_dir / "gs-share";
        std::string library_path = (share / "Resource" / "Init").string() + ":" +
                                   (share / "lib").string() + ":" + (share / "Resource").string() +
                                   ":" + (share / "fonts").string();
        return ProcessSpec{.program = (*tools.tool_dir / "bin" / "gs").string(),
                           .environment = {{"GS_LIB", library_path}}};
    }
    if (auto found = find_tool_opt("gs")) return ProcessSpec{.program = found->string()};
    return std::nullopt;
}

std::optional<std::string> qpdf_program(const Tools& tools) {
    if (tools.tool_dir) return (*tools.tool_dir / "bin" / "qpdf").string();
    if (auto found = find_tool_opt("qpdf")) return found->string();
    return std::nullopt;
}

bool is_non_empty_file(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

void rewrite_with_ghostscript(const Tools& tools, const std::string& path, const ProcessRunner& run,
                              const FileOperations& files) {
    auto process = ghostscript_process(tools);
    if (!process) return;
    auto temporary = temporary_sibling(path, ".blgs-tmp");
    if (!temporary) return;
    auto mode = permission_bits(path);

    process->arguments = {"-q",
                          "-dNOPAUSE",
                          "-dBATCH",
                          "-dSAFER",
                          "-sDEVICE=pdfwrite",
                          "-dPDFSETTINGS=/prepress",
                          "-dCompatibilityLevel=1.7",
                          "-sOutputFile=" + ghostscript_output_name(*temporary),
                          path_argument(explicit_path(path))};
    auto finished = run(*process);
    bool usable = finished && finished->exit_status == 0 && is_non_empty_file(*temporary);
    // Ghostscript creates its output as a new file; the document it replaces
    // keeps its own permission bits, so a private file stays private.
    if (usable && mode) usable = files.chmod(temporary->c_str(), *mode) == 0;
    if (usable && files.rename(temporary->c_str(), path.c_str()) == 0) return;
    ::unlink(temporary->c_str());
}

void linearize_with_qpdf(const Tools& tools, const std::string& path, const ProcessRunner& run,
                         const FileOperations& files) {
    auto program = qpdf_program(tools);
    if (!program) return;
    auto mode = permission_bits(path);
    (void)run(ProcessSpec{
        .program = *program,
        .arguments = {"--linearize", "--replace-input", path_argument(explicit_path(path))}});
    // qpdf replaces the file by a new one made with the default permissions.
    if (mode && permission_bits(path) != mode) files.chmod(path.c_str(), *mode);
}

}  // namespace

void run_pdf_road(const Tools& tools, const std::string& path, const ProcessRunner& run,
                  const FileOperations& files) {
    rewrite_with_ghostscript(tools, path, run, files);
    (void)run(exiftool_removal(tools, path));
    linearize_with_qpdf(tools, path, run, files);
}

}  // namespace blanko
