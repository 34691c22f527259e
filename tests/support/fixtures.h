// The fixture makers: small files of every kind with private metadata
// planted, made by the real tools (ImageMagick, Ghostscript, ExifTool,
// FFmpeg) or written with libzip. The unit tests use them through
// test_support and media_fixtures; the window's tests and the benchmarks use
// them through the blanko-fixture program. A maker that cannot make its file
// throws FixtureError.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace blanko::fixture {

struct FixtureError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs a program (no shell) and gives its standard output; throws when it
// cannot start or exits non-zero.
std::string run(const std::string& program, const std::vector<std::string>& arguments);

// A small JPEG by ImageMagick (16×16 of one colour unless `size` and `fill`
// say otherwise, e.g. "48x32" and "gradient:red-blue"), with tags written by
// ExifTool, one "-TAG=VALUE" argument each (e.g. "-GPSLatitude=48.1").
void jpeg(const std::filesystem::path& path, const std::vector<std::string>& tag_assignments = {},
          const std::string& size = "16x16", const std::string& fill = "xc:#3080c0");

// A bitmap without any metadata of its own.
void bmp(const std::filesystem::path& path);

// A PDF by Ghostscript with the word "Vertrag" on each page and author and
// title written by ExifTool.
void pdf(const std::filesystem::path& path, int pages = 1);

// A Word document with creator, title and company in its property parts.
void docx(const std::filesystem::path& path);

// Half a second of a sine tone written by FFmpeg with the given output
// options (tags, muxer flags).
void audio(const std::filesystem::path& path, const std::vector<std::string>& options);

// Half a second of a test picture with a sine tone, encoded as the options
// say (codecs, tags, chapters).
void video(const std::filesystem::path& path, const std::vector<std::string>& options);

}  // namespace blanko::fixture
