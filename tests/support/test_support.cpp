#include "support/test_support.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <random>
#include <sstream>

namespace blanko::test {

TempDir::TempDir() {
    std::random_device random;
    auto base = std::filesystem::temp_directory_path();
    do {
        path_ = base / ("blanko-test-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_));
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Give back write access first: a test may have taken it away.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, std::string_view contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string run_ok(const std::string& program, const std::vector<std::string>& arguments) {
    auto result = run_process(ProcessSpec{.program = program, .arguments = arguments});
    EXPECT_TRUE(result.has_value()) << program << ": " << (result ? "" : result.error());
    if (!result) return {};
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
    return [output = std::move(output)](const ProcessSpec&) {
        return std::expected<ProcessOutput, std::string>(
            ProcessOutput{.exit_status = 0, .standard_output = output});
    };
}

Tools tools_with_canned_exiftool(const TempDir& dir, std::string_view output) {
    auto tool_dir = *empty_tool_dir(dir.path() / "canned-tools").tool_dir;
    std::filesystem::create_directories(tool_dir / "exiftool" / "bin");
    std::filesystem::create_directories(tool_dir / "exiftool" / "lib" / "perl5");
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
    run_ok("/usr/bin/convert", {"-size", "16x16", "xc:#3080c0", path});
    if (!tag_assignments.empty()) {
        std::vector<std::string> arguments = tag_assignments;
        arguments.insert(arguments.begin(), "-overwrite_original");
        arguments.push_back(path);
        run_ok("/usr/bin/exiftool", arguments);
    }
    return path;
}

std::string make_webp(const TempDir& dir, std::string_view name,
                      const std::vector<std::string>& tag_assignments) {
    std::string path = dir / name;
    run_ok("/usr/bin/convert", {"-size", "16x16", "xc:#3080c0", "webp:" + path});
    if (!tag_assignments.empty()) {
        std::vector<std::string> arguments = tag_assignments;
        arguments.insert(arguments.begin(), "-overwrite_original");
        arguments.push_back(path);
        run_ok("/usr/bin/exiftool", arguments);
    }
    return path;
}

std::string make_pdf(const TempDir& dir, std::string_view name, int pages) {
    // Made under a plain name: Ghostscript reads "%" in an output name as a pattern.
    std::string path = dir / "fixture.pdf";
    std::string program =
        "/Helvetica findfont 20 scalefont setfont 1 1 " + std::to_string(pages) +
        " { 72 720 moveto (Vertrag Seite ) show 10 string cvs show showpage } for";
    run_ok("/usr/bin/gs", {"-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite",
                           "-sOutputFile=" + path, "-c", program});
    run_ok("/usr/bin/exiftool", {"-q", "-overwrite_original", "-Author=Max Mustermann",
                                 "-Title=Geheimer Vertrag", path});
    std::string target = dir / name;
    std::filesystem::rename(path, target);
    return target;
}

int pdf_pages(const std::string& path) {
    auto result = run_process(
        {.program = "/usr/bin/qpdf", .arguments = {"--show-npages", path_argument(path)}});
    if (!result || result->exit_status != 0) return -1;
    return std::atoi(result->standard_output.c_str());
}

std::string make_docx(const TempDir& dir, std::string_view name) {
    static const std::vector<std::pair<std::string, std::string>> parts{
        {"[Content_Types].xml",
         R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)"},
        {"docProps/core.xml",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:creator>Max Mustermann</dc:creator><dc:title>Geheim</dc:title></cp:coreProperties>)"},
        {"docProps/app.xml",
         R"(<?xml version="1.0"?><Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"><Company>Beispiel GmbH</Company></Properties>)"},
        {"word/document.xml", "<w:document/>"},
    };
    std::string path = dir / name;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    for (const auto& [part, text] : parts)
        zip_file_add(archive, part.c_str(), zip_source_buffer(archive, text.data(), text.size(), 0),
                     0);
    EXPECT_EQ(zip_close(archive), 0);
    return path;
}

}  // namespace blanko::test
