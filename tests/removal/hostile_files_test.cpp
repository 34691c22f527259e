// Files made to attack the tools: a PostScript program dressed as a PDF, a
// document that keeps a tool busy for minutes. Each is refused with its
// reason, touches nothing beside itself, and holds up no other file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "reading/reading.h"
#include "removal/removal.h"
#include "support/test_support.h"
#include "system/exiftool_session.h"

namespace blanko {
namespace {

using test::make_jpeg;
using test::make_pdf;
using test::read_file;
using test::TempDir;
using test::write_file;

constexpr std::string_view kNotCleaned = "Nicht bereinigt, die Datei ist unverändert: ";

// A program that reads a file beside it and one in the temporary folder and
// writes one in each place, then, for a reader that looks further, a PDF.
std::string postscript(const std::string& beside, const std::string& temporary) {
    return "%!PS\n"
           "/a (" +
           beside +
           "/geheim.txt) (r) file 100 string readstring pop def\n"
           "/b (" +
           temporary +
           "/blanko-geheim.txt) (r) file 100 string readstring pop def\n"
           "(" +
           beside +
           "/geschrieben.txt) (w) file dup a writestring closefile\n"
           "(" +
           temporary + "/blanko-geschrieben.txt) (w) file dup b writestring closefile\n";
}

TEST(HostileFiles, a_postscript_program_named_pdf_is_refused_and_touches_nothing) {
    TempDir dir;
    const std::string temporary = std::filesystem::temp_directory_path().string();
    write_file(dir / "geheim.txt", "Kennwort 1234");
    write_file(temporary + "/blanko-geheim.txt", "Kontonummer 5678");
    const std::string program = postscript(dir.path().string(), temporary);
    std::string document = read_file(make_pdf(dir, "Inhalt.pdf"));
    // A polyglot: the program first, the document's header within the bytes
    // a PDF reader searches; and the program alone.
    write_file(dir / "Polyglott.pdf", program + document);
    write_file(dir / "Programm.pdf", program + "showpage\n");
    for (std::string name : {"Polyglott.pdf", "Programm.pdf"}) {
        SCOPED_TRACE(name);
        const std::string before = read_file(dir / name);
        auto results = clean_files(AppHandle{}, {dir / name}, PreserveMtime::No, WorkOnCopy::No);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_FALSE(results[0].ok);
        EXPECT_EQ(
            results[0].error.value_or(""),
            std::string(kNotCleaned) + "kein PDF: die Datei beginnt nicht mit einem PDF-Kopf");
        EXPECT_EQ(read_file(dir / name), before);
        EXPECT_FALSE(std::filesystem::exists(dir / "geschrieben.txt"));
        EXPECT_FALSE(std::filesystem::exists(temporary + "/blanko-geschrieben.txt"));
    }
    std::filesystem::remove(temporary + "/blanko-geheim.txt");
}

// A document of `depth` arrays, each inside the one before, in its
// information dictionary.
std::string make_nested_pdf(const TempDir& dir, std::string_view name, int depth) {
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>",
                                     "<< /Type /Pages /Kids [] /Count 0 >>",
                                     "<< /Title (Tief) /Verschachtelt " + std::string(depth, '[') +
                                         std::string(depth, ']') + " >>"};
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        std::string number = std::to_string(offset);
        out += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    write_file(dir / name, out);
    return dir / name;
}

// The real warm ExifTool, its share of processor time cut to two seconds:
// the share of a small file is a minute, too long to wait for in a test.
class ShortShare final : public ExiftoolSession {
public:
    explicit ShortShare(std::unique_ptr<ExiftoolSession> real) : real_(std::move(real)) {}
    ProcessOutput execute(const std::vector<std::string>& arguments,
                          std::chrono::milliseconds stall_limit, std::size_t output_limit,
                          std::chrono::seconds cpu_limit) override {
        EXPECT_EQ(cpu_limit, std::chrono::minutes(1));
        return real_->execute(arguments, stall_limit, output_limit, std::chrono::seconds(2));
    }
    bool ended() const override { return real_->ended(); }

private:
    std::unique_ptr<ExiftoolSession> real_;
};

TEST(HostileFiles, a_document_that_keeps_exiftool_busy_is_ended_and_the_other_files_go_on) {
    TempDir dir;
    std::string nested = make_nested_pdf(dir, "Tief.pdf", 100'000);
    std::string photo = make_jpeg(dir, "Foto.jpg", {"-Artist=Max Mustermann"});
    const std::string before = read_file(nested);
    FileWork work{.workers = 1,
                  .start_session = [](const ProcessSpec& exiftool)
                      -> std::expected<std::unique_ptr<ExiftoolSession>, std::string> {
                      auto real = start_exiftool_session(exiftool);
                      if (!real) return std::unexpected(real.error());
                      return std::make_unique<ShortShare>(std::move(*real));
                  }};
    auto results =
        clean_files(AppHandle{}, {nested, photo}, PreserveMtime::No, WorkOnCopy::No, work);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].error.value_or(""),
              std::string(kNotCleaned) +
                  "exiftool brauchte für diese Datei zu lange und wurde abgebrochen");
    EXPECT_EQ(read_file(nested), before);
    EXPECT_TRUE(results[1].ok) << results[1].error.value_or("");

    auto reports = read_metadata(AppHandle{}, {nested, photo}, road_knowledge(), work);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].error.value_or(""),
              "Metadaten nicht lesbar: exiftool brauchte für diese Datei zu lange und wurde "
              "abgebrochen");
    EXPECT_FALSE(reports[1].error.has_value()) << reports[1].error.value_or("");
}

}  // namespace
}  // namespace blanko
