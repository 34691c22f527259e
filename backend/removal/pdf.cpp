#include "removal/pdf.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <fstream>
#include <optional>

#include "removal/inner_files.h"
#include "removal/pdf_objects.h"
#include "removal/pipeline.h"
#include "system/expected.h"
#include "system/file_kinds.h"
#include "system/file_system.h"
#include "system/text.h"
#include "texts.h"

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

// Whether Ghostscript takes the file for a PDF, as its "run" decides: after
// leading white space, no "%!" or "%%" (a PostScript program), and "%PDF-"
// within the first 1024 bytes with no "%!PS" before it. Anything else it
// would run as a program, which can read and write files.
bool begins_as_pdf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string start(1024, '\0');
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(file.gcount()));
    std::string_view rest = start;
    while (!rest.empty() && static_cast<unsigned char>(rest.front()) <= ' ') rest.remove_prefix(1);
    if (rest.starts_with("%!") || rest.starts_with("%%")) return false;
    auto header = rest.find("%PDF-");
    return header != std::string_view::npos &&
           rest.substr(0, header).find("%!PS") == std::string_view::npos;
}

Result<void> refuse_what_is_no_pdf(const std::string& path) {
    if (!begins_as_pdf(path)) return std::unexpected(not_cleaned(std::string(texts::NOT_A_PDF)));
    return {};
}

// Ghostscript's own file permissions name paths as patterns: "*" and "?" are
// wildcards and a backslash takes the next character as it is.
std::string ghostscript_permission(std::string_view path) {
    std::string escaped;
    for (char c : path) {
        if (c == '*' || c == '?' || c == '\\') escaped += '\\';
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
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

// qpdf's own words: the line naming the fatal fault, else its first warning
// (qpdf closes a run with warnings by saying that it succeeded).
std::string qpdf_message(const ProcessOutput& output) {
    std::string text = lossy_utf8(output.standard_error);
    std::string_view rest = text, warning, fatal;
    while (!rest.empty()) {
        auto end = rest.find('\n');
        auto line = trim_white_space(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.starts_with("WARNING: ") && warning.empty()) warning = line.substr(9);
        if (line.starts_with("qpdf: ") && !line.ends_with("succeeded with warnings"))
            fatal = line.substr(6);
    }
    return std::string(fatal.empty() ? warning : fatal);
}

enum class Warnings { Accepted, Refused };

// What qpdf can tell about a document without changing it.
class Qpdf {
public:
    Qpdf(std::string program, const ProcessRunner& run) : program_(std::move(program)), run_(run) {}

    // The page count of a document that opens without a password; the
    // German reason otherwise. qpdf ends with status 3 when it had to mend
    // the document (a cross-reference table a few bytes off) and read it
    // whole; only where warnings are accepted does such a reading count.
    std::expected<std::uint64_t, std::string> page_count(const std::string& path,
                                                         std::string_view damaged,
                                                         Warnings warnings) const {
        auto output = BLANKO_TRY(run({"--show-npages", path_argument(explicit_path(path))}));
        std::uint64_t pages = 0;
        auto digits = trim_white_space(output.standard_output);
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pages);
        const bool read =
            output.exit_status == 0 || (output.exit_status == 3 && warnings == Warnings::Accepted);
        if (!read || error != std::errc() || end != digits.data() + digits.size())
            return std::unexpected(texts::with_tool_message(damaged, "qpdf", qpdf_message(output)));
        return pages;
    }

    // Refuses a document that needs a password to open. One protected only
    // against changes (an owner password) opens without one and is cleaned;
    // the result carries no protection, as a rewrite without the password
    // cannot renew it.
    std::expected<void, std::string> check_opens(const std::string& path) const {
        auto output = BLANKO_TRY(run({"--requires-password", path_argument(explicit_path(path))}));
        // 0: a password is needed; 2: not encrypted; 3: encrypted, but it opens without one.
        if (output.exit_status == 0) return std::unexpected(std::string(texts::PDF_NEEDS_PASSWORD));
        return {};
    }

private:
    std::expected<ProcessOutput, std::string> run(std::vector<std::string> arguments) const {
        auto output = run_(ProcessSpec{.program = program_, .arguments = std::move(arguments)});
        if (!output)
            return std::unexpected(
                texts::with_tool_message(texts::QPDF_FAILED, "qpdf", output.error()));
        return output;
    }

    std::string program_;
    const ProcessRunner& run_;
};

constexpr auto kPdfKinds = std::to_array<FileKind>({{.extension = "pdf"}});

// The check's measure: refuses what cannot be cleaned safely, and counts the pages.
Result<std::optional<std::string>> count_pages(const RoadWork& work, const std::string& path) {
    auto program = qpdf_program(work.tools);
    if (!program) return std::unexpected(not_cleaned(std::string(texts::QPDF_MISSING)));
    Qpdf qpdf(*program, work.run);
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && info.st_size == 0)
        return std::unexpected(not_cleaned(std::string(texts::FILE_EMPTY)));
    BLANKO_TRY(refuse_what_is_no_pdf(path));
    BLANKO_TRY_OR(qpdf.check_opens(path), not_cleaned);
    return std::to_string(
        BLANKO_TRY_OR(qpdf.page_count(path, texts::PDF_DAMAGED, Warnings::Accepted), not_cleaned));
}

// The check's compare: qpdf reads the result, with every page.
Result<void> same_pages(const RoadWork& work, const std::string& measured,
                        const std::string& path) {
    Qpdf qpdf(qpdf_program(work.tools).value_or("qpdf"), work.run);
    auto pages = BLANKO_TRY_OR(qpdf.page_count(path, texts::PDF_RESULT_DAMAGED, Warnings::Refused),
                               not_cleaned);
    auto before = std::stoull(measured);
    if (pages != before)
        return std::unexpected(not_cleaned(texts::pdf_pages_changed(before, pages)));
    return {};
}

// Ghostscript's rewrite carries over only what it knows, which makes it the
// thorough clean of a plain document; a document with more than it keeps
// (forms, signatures, tags, links, pictures it would encode anew) is left to
// the clean of its objects after ExifTool. Its output is used only when it
// is a whole document with every page; otherwise the document goes on as it
// was.
Result<void> rewrite_with_ghostscript(RoadWork& work) {
    // Only a PDF reaches Ghostscript: anything else it would run as a program.
    BLANKO_TRY(refuse_what_is_no_pdf(work.file.path()));
    auto process = ghostscript_process(work.tools);
    if (!process || !ghostscript_keeps_everything(work.file.path())) return {};
    std::string output = work.file.new_file("ghostscript");
    const std::string folder(split_path(output).folder);
    // Ghostscript may read the document and write into the private folder,
    // which is also its temporary folder; nothing else.
    process->environment.emplace_back("TMPDIR", folder);
    process->arguments = {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                          "-dPDFSETTINGS=/prepress", "-dCompatibilityLevel=1.7",
                          // Every picture at its own resolution, and none
                          // encoded anew with loss: JPEG pictures pass
                          // through, the others are compressed losslessly.
                          "-dDownsampleColorImages=false", "-dDownsampleGrayImages=false",
                          "-dDownsampleMonoImages=false", "-dAutoFilterColorImages=false",
                          "-dAutoFilterGrayImages=false", "-dColorImageFilter=/FlateEncode",
                          "-dGrayImageFilter=/FlateEncode", "-dPassThroughJPEGImages=true",
                          "-sOutputFile=" + ghostscript_output_name(output),
                          "--permit-file-read=" + ghostscript_permission(work.file.path()),
                          "--permit-file-write=" + ghostscript_permission(folder),
                          path_argument(explicit_path(work.file.path()))};
    auto finished = work.run(*process);
    // Ghostscript may end with status 0 after it stopped writing on a full
    // disk, or after it rendered a damaged file as one empty page.
    Qpdf qpdf(qpdf_program(work.tools).value_or("qpdf"), work.run);
    bool usable = finished && finished->exit_status == 0 && is_non_empty_file(output) &&
                  qpdf.page_count(output, texts::PDF_RESULT_DAMAGED, Warnings::Refused) ==
                      std::stoull(work.measured);
    if (usable)
        work.file.take(output);
    else
        ::unlink(output.c_str());
    return {};
}

// The clean of the document's objects, which also writes it anew in
// linearized form with only the objects it still uses.
Result<void> clean_objects(RoadWork& work) {
    std::string cleaned = work.file.new_file("qpdf");
    // The attached files of the user's document are cleaned by their own
    // roads; those of an attached document stay, so that a document nested
    // in itself again and again cannot keep the cleaning busy.
    AttachmentCleaning clean_attachment;
    std::size_t attached = 0;
    if (work.depth == 0)
        clean_attachment = [&](std::string_view name,
                               const std::string& bytes) -> std::optional<std::string> {
            std::string folder(split_path(cleaned).folder);
            std::string path = folder + "/" + inner_file_name("attachment", ++attached, name);
            if (!write_new_file(path, bytes)) return std::nullopt;
            auto result = clean_inner_file(work.tools, work.run, path, work.depth + 1);
            ::unlink(path.c_str());
            if (!result) return std::nullopt;
            return std::move(*result);
        };
    auto written = clean_pdf_objects(work.file.path(), cleaned, clean_attachment);
    if (!written || !is_non_empty_file(cleaned)) {
        ::unlink(cleaned.c_str());
        return std::unexpected(not_cleaned(texts::with_tool_message(
            texts::QPDF_FAILED, "qpdf", written ? std::string() : written.error())));
    }
    work.file.take(cleaned);
    return {};
}

}  // namespace

const Road kPdfRoad{
    .name = "pdf",
    .kinds = kPdfKinds,
    .check = {.measure = count_pages, .compare = same_pages},
    .own_step = rewrite_with_ghostscript,
    // What ExifTool could not remove shows in the count afterwards.
    .exiftool = ExiftoolStep::Ignored,
    .after_exiftool = clean_objects,
    // What it hides does not depend on what ExifTool reported.
    .hidden_entries = [](const Tools& tools, const std::string& path, const ProcessRunner& run,
                         const TagLists&) { return pdf_hidden_entries(tools, path, run); },
};

}  // namespace blanko
