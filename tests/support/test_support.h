// Helpers shared by the tests: temporary folders, files, and the real tools.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "blanko.h"
#include "system/failure.h"

namespace blanko {

// A failure in a test's message, as the person would read it.
inline std::ostream& operator<<(std::ostream& out, const Failure& failure) {
    return out << failure_message(failure);
}

}  // namespace blanko

namespace blanko::test {

// A fresh folder below the system's temporary folder, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(std::string_view name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, std::string_view contents);
std::string read_file(const std::filesystem::path& path);
// The names of the entries of a folder, sorted.
std::vector<std::string> folder_entries(const std::filesystem::path& folder);

// Runs a fixture maker and fails the test (with the maker's reason) when it throws.
void made_by(const std::function<void()>& maker);

// Runs a program (no shell) and fails the test when it cannot start or exits non-zero.
std::string run_ok(const std::string& program, const std::vector<std::string>& arguments);

// The tool directory the setup step filled in the source tree.
Tools real_tools();

// A folder that qualifies as the tool directory (it holds the bin/qpdf
// marker) and holds nothing else; ExifTool cannot be run from it.
Tools empty_tool_dir(const std::filesystem::path& folder);

// A tool directory whose ExifTool is a small Perl script printing `output`
// exactly: for reports the real ExifTool never writes, where only a tool
// directory can be given (read_metadata finds its tools itself).
Tools tools_with_canned_exiftool(const TempDir& dir, std::string_view output);

// A process runner that answers every start with `output` on standard output
// and exit status 0, as an ExifTool printing that report would.
ProcessRunner canned_output(std::string output);

// A small JPEG made by ImageMagick with tags written by ExifTool, one
// "-TAG=VALUE" argument each (for example "-GPSLatitude=48.1").
std::string make_jpeg(const TempDir& dir, std::string_view name,
                      const std::vector<std::string>& tag_assignments = {});

// The same as a GIF, which ExifTool alone cleans: for the tests of its
// removal step (JPEG, PNG, WebP and TIFF are written anew without it).
std::string make_gif(const TempDir& dir, std::string_view name,
                     const std::vector<std::string>& tag_assignments = {});

// A PDF by Ghostscript with the word "Vertrag" on each of its pages (one
// unless asked for more) and author and title written by ExifTool.
std::string make_pdf(const TempDir& dir, std::string_view name, int pages = 1);

// The page count qpdf reads, or -1 when qpdf cannot read the document.
int pdf_pages(const std::string& path);

// A Word document with creator, title and company in its property parts.
std::string make_docx(const TempDir& dir, std::string_view name);

}  // namespace blanko::test
