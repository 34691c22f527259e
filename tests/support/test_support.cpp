/*
 * Gives tests a throwaway folder, files to put in it and tool directories to read them with. The
 * file makers write below a TempDir and return the path as a string, ready to be passed on.
 * Problems in the makers and in started programs are recorded as test failures and not thrown, so
 * the calling test continues and may still receive a path or an empty text.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "support/fixtures.h"

namespace blanko::test {

TempDir::TempDir() {
    std::random_device random;
    auto base = std::filesystem::temp_directory_path();
    // create_directory returns false when the name is already taken, so another number is drawn
    // and two test runs never share a folder. Other errors throw and end the loop.
    do {
        path_ = base / ("blanko-test-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_));
}

TempDir::~TempDir() {
    // The error_code overloads keep the destructor from throwing, also while a failed test is
    // being unwound.
    std::error_code ignored;
    // Give back write access first: a test may have taken it away.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, std::string_view contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // ASSERT leaves this helper and not the test that called it, which runs on with the failure
    // recorded.
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string read_file(const std::filesystem::path& path) {
    // A file that cannot be opened reads as an empty string, without a failure.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order; sorting lets tests compare the list with a fixed one.
    std::sort(names.begin(), names.end());
    return names;
}

void made_by(const std::function<void()>& maker) {
    try {
        maker();
    } catch (const fixture::FixtureError& error) {
        ADD_FAILURE() << error.what();
    }
}

std::string run_ok(const std::string& program, const std::vector<std::string>& arguments) {
    auto result = run_process(ProcessSpec{.program = program, .arguments = arguments});
    EXPECT_TRUE(result.has_value()) << program << ": " << (result ? "" : result.error());
    if (!result) return {};
    // A non-zero exit fails the test but the output is still returned; a program that did not
    // start gives an empty string.
    EXPECT_EQ(result->exit_status, 0) << program << ": " << result->standard_error;
    return result->standard_output;
}

Tools real_tools() {
    return Tools{std::filesystem::path(BLANKO_SOURCE_TOOLS_DIR)};
}

Tools empty_tool_dir(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "bin");
    write_file(folder / "bin" / "qpdf", "");
    return Tools{folder};
}

ProcessRunner canned_output(std::string output) {
    // The output is copied into each answer, so the runner can be called repeatedly.
    return [output = std::move(output)](const ProcessSpec&) {
        return std::expected<ProcessOutput, std::string>(
            ProcessOutput{.exit_status = 0, .standard_output = output});
    };
}

Tools tools_with_canned_exiftool(const TempDir& dir, std::string_view output) {
    auto tool_dir = *empty_tool_dir(dir.path() / "canned-tools").tool_dir;
    std::filesystem::create_directories(tool_dir / "exiftool" / "bin");
    std::filesystem::create_directories(tool_dir / "exiftool" / "lib" / "perl5");
    // Kept in a file of its own, so that quotes or binary bytes in the output need no escaping in
    // the Perl source.
    write_file(tool_dir / "canned-output", output);
    // The script prints the canned bytes unchanged, whatever its arguments.
    write_file(tool_dir / "exiftool" / "bin" / "exiftool",
               "open(my $f, '<:raw', '" + (tool_dir / "canned-output").string() +
                   "') or die; binmode STDOUT; local $/; print <$f>;\n");
    return Tools{tool_dir};
}

std::string make_jpeg(const TempDir& dir, std::string_view name,
                      const std::vector<std::string>& tag_assignments) {
    std::string path = dir / name;
    made_by([&] { fixture::jpeg(path, tag_assignments); });
    return path;
}

std::string make_gif(const TempDir& dir, std::string_view name,
                     const std::vector<std::string>& tag_assignments) {
    std::string path = dir / name;
    run_ok("/usr/bin/convert", {"-size", "16x16", "xc:#3080c0", "gif:" + path});
    if (!tag_assignments.empty()) {
        std::vector<std::string> arguments = tag_assignments;
        // Without this option ExifTool would leave a "_original" backup beside the GIF, an extra
        // entry in the test's folder.
        arguments.insert(arguments.begin(), "-overwrite_original");
        arguments.push_back(path);
        run_ok("/usr/bin/exiftool", arguments);
    }
    return path;
}

std::string make_pdf(const TempDir& dir, std::string_view name, int pages) {
    std::string path = dir / name;
    made_by([&] { fixture::pdf(path, pages); });
    return path;
}

int pdf_pages(const std::string& path) {
    auto result = run_process(
        {.program = "/usr/bin/qpdf", .arguments = {"--show-npages", path_argument(path)}});
    // Any exit status but 0 counts as unreadable, whatever was printed.
    if (!result || result->exit_status != 0) return -1;
    return std::atoi(result->standard_output.c_str());
}

std::string make_docx(const TempDir& dir, std::string_view name) {
    std::string path = dir / name;
    made_by([&] { fixture::docx(path); });
    return path;
}

}  // namespace blanko::test
