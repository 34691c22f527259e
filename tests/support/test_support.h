// Helpers shared by the tests: temporary folders, files, and the real tools.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "blanko.h"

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

// Runs a program (no shell) and fails the test when it cannot start or exits non-zero.
std::string run_ok(const std::string& program, const std::vector<std::string>& arguments);

// The tool directory the setup step filled in the source tree.
Tools real_tools();

// A tool directory whose ExifTool is a small Perl script printing `output`
// exactly: for reports the real ExifTool never writes. A real process runs.
Tools tools_with_canned_exiftool(const TempDir& dir, std::string_view output);

// A small JPEG made by ImageMagick with tags written by ExifTool, one
// "-TAG=VALUE" argument each (for example "-GPSLatitude=48.1").
std::string make_jpeg(const TempDir& dir, std::string_view name,
                      const std::vector<std::string>& tag_assignments = {});

}  // namespace blanko::test
