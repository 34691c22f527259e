/*
 * Makes the sample files by running ImageMagick, Ghostscript, ExifTool and FFmpeg, and the Word
 * document by writing its parts with libzip. The external tools go through run, which turns a
 * failed start or a bad exit status into a FixtureError, so a maker stops at its first failed
 * step. Pictures and PDFs are created first and tagged afterwards, because ExifTool edits a file
 * that already exists. Sound and video get their tags from the FFmpeg options in the same run that
 * encodes them.
 */
#include "support/fixtures.h"

#include <zip.h>

#include <utility>

#include "system/process.h"

namespace blanko::fixture {

std::string run(const std::string& program, const std::vector<std::string>& arguments) {
    // An empty result means the program gave no exit status at all and carries its own error text.
    // A program that did run is judged by its status alone, so warnings on standard error with
    // exit 0 pass unnoticed.
    auto result = run_process(ProcessSpec{.program = program, .arguments = arguments});
    if (!result) throw FixtureError(program + ": " + result.error());
    if (result->exit_status != 0) throw FixtureError(program + ": " + result->standard_error);
    return result->standard_output;
}

namespace {

void write_tags(const std::filesystem::path& path,
                const std::vector<std::string>& tag_assignments) {
    // Without an assignment ExifTool would print the file's tags instead of writing any, so there
    // is nothing to run.
    if (tag_assignments.empty()) return;
    // With -overwrite_original ExifTool leaves no "_original" copy of the file beside the fixture.
    std::vector<std::string> arguments{"-q", "-overwrite_original"};
    arguments.insert(arguments.end(), tag_assignments.begin(), tag_assignments.end());
    arguments.push_back(path_argument(path.string()));
    run("/usr/bin/exiftool", arguments);
}

// FFmpeg reads its output name as a protocol address; "file:" keeps it a name.
void ffmpeg(const std::vector<std::string>& inputs, const std::vector<std::string>& options,
            const std::filesystem::path& path) {
    // FFmpeg applies options to the file that follows them, so the order is inputs, then output
    // options, then the output name. -y replaces an existing file without asking.
    std::vector<std::string> arguments{"-v", "error", "-y"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back("file:" + path.string());
    run("/usr/bin/ffmpeg", arguments);
}

}  // namespace

void jpeg(const std::filesystem::path& path, const std::vector<std::string>& tag_assignments,
          const std::string& size, const std::string& fill) {
    // -size has to come before the generated picture it applies to. The "jpg:" prefix fixes the
    // format whatever the extension of the name is.
    run("/usr/bin/convert", {"-size", size, fill, "jpg:" + path.string()});
    write_tags(path, tag_assignments);
}

void bmp(const std::filesystem::path& path) {
    run("/usr/bin/convert", {"-size", "48x32", "gradient:green-blue", "bmp:" + path.string()});
}

void pdf(const std::filesystem::path& path, int pages) {
    // Made under a plain name: Ghostscript reads "%" in an output name as a pattern.
    std::filesystem::path plain = path.parent_path() / ".fixture-in-making.pdf";
    // The loop leaves the page number on the stack while the text is shown; cvs then turns it into
    // a string that is shown after it. With `pages` 3 the pages read "Vertrag Seite 1", "Vertrag
    // Seite 2" and "Vertrag Seite 3".
    std::string program =
        "/Helvetica findfont 20 scalefont setfont 1 1 " + std::to_string(pages) +
        " { 72 720 moveto (Vertrag Seite ) show 10 string cvs show showpage } for";
    // -dNOPAUSE and -dBATCH keep Ghostscript from waiting for a key after a page or at its prompt
    // at the end. The text after -c is run as PostScript.
    run("/usr/bin/gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                        "-sOutputFile=" + plain.string(), "-c", program});
    write_tags(plain, {"-Author=Max Mustermann", "-Title=Geheimer Vertrag"});
    // The working file lies in the target's own folder, so the rename stays within one file
    // system, and it replaces a file already at `path`. It comes last so that the final name
    // appears with the tags already written.
    std::filesystem::rename(plain, path);
}

void docx(const std::filesystem::path& path) {
    // libzip reads these strings when the archive is closed, and being static they outlive it. The
    // content type override has to name the same part as the last entry, with a leading slash.
    static const std::vector<std::pair<std::string, std::string>> parts{
        {"[Content_Types].xml",
         R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)"},
        {"docProps/core.xml",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:creator>Max Mustermann</dc:creator><dc:title>Geheim</dc:title></cp:coreProperties>)"},
        {"docProps/app.xml",
         R"(<?xml version="1.0"?><Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"><Company>Beispiel GmbH</Company></Properties>)"},
        {"word/document.xml", "<w:document/>"},
    };
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw FixtureError("ZIP-Paket nicht anlegbar: " + path.string());
    for (const auto& [part, text] : parts) {
        zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
        if (zip_file_add(archive, part.c_str(), source, 0) < 0) {
            // The archive takes over a source when adding it succeeds. After a failure it still
            // belongs to this function and is freed here, before the archive is discarded.
            zip_source_free(source);
            zip_discard(archive);
            throw FixtureError("ZIP-Teil nicht schreibbar: " + part);
        }
    }
    if (zip_close(archive) != 0) {
        // A failed zip_close leaves the archive open; zip_discard frees it without writing
        // anything.
        zip_discard(archive);
        throw FixtureError("ZIP-Paket nicht schreibbar: " + path.string());
    }
}

void audio(const std::filesystem::path& path, const std::vector<std::string>& options) {
    // The lavfi input generates the tone, so no sample file is needed. Unless the options contain
    // -f, the extension of `path` decides the container.
    ffmpeg({"-f", "lavfi", "-i", "sine=d=0.5"}, options, path);
}

void video(const std::filesystem::path& path, const std::vector<std::string>& options) {
    // The picture is input 0 and the tone input 1. At 10 frames a second, half a second makes 5
    // frames of 64×48.
    ffmpeg({"-f", "lavfi", "-i", "testsrc=d=0.5:s=64x48:r=10", "-f", "lavfi", "-i", "sine=d=0.5"},
           options, path);
}

}  // namespace blanko::fixture
