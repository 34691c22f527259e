/*
 * Runs the cleaning of a PDF through clean_one and checks the file that results: which private
 * text is gone, which content has survived and whether the folder is left as it was. A test builds
 * a document in a temporary folder, cleans it in place through run_pdf_road and then examines the
 * file at the same path. The process runner is passed in, so a test can use the real programs,
 * record their starts or replace Ghostscript alone. As cleaning changes the document itself,
 * whatever is to be compared has to be read beforehand.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "reading/reading.h"
#include "removal/pipeline.h"
#include "support/package_fixtures.h"
#include "support/pdf_fixtures.h"
#include "support/reports.h"
#include "support/test_support.h"

namespace blanko {
namespace {

using test::folder_entries;
using test::listed;
using test::make_pdf;
using test::read_file;
using test::real_tools;
using test::run_ok;
using test::TempDir;
using test::write_file;

bool is_linearized(const std::string& path) {
    // A program that could not be started counts as no, like a non-zero exit status. The path goes
    // through path_argument since a test below passes bare names such as -q.pdf.
    auto result = run_process(
        {.program = "/usr/bin/qpdf", .arguments = {"--check-linearization", path_argument(path)}});
    return result && result->exit_status == 0;
}

// The PDF road as the pipeline takes it, on the document in place.
std::expected<CleanOutcome, std::string> run_pdf_road(const Tools& tools, const std::string& path,
                                                      const ProcessRunner& run) {
    return clean_one(tools, path, PreserveMtime::No, WorkOnCopy::No, run);
}

// Runs the real programs and keeps what was started and how it ended.
struct RecordingRunner {
    // Entry i here and entry i of exit_statuses belong to the same start, which holds as long as
    // calls do not overlap.
    std::vector<ProcessSpec> started;
    std::vector<int> exit_statuses;
    ProcessRunner runner() {
        // Captures this, so the recorder has to stay where it is and outlive the runners taken
        // from it.
        return [this](const ProcessSpec& command) {
            started.push_back(command);
            auto result = run_process(command);
            // -2 marks a program that could not be started; it lies outside the 0 to 255 that a
            // program can exit with.
            exit_statuses.push_back(result ? result->exit_status : -2);
            return result;
        };
    }
};

// Goes into a folder for the length of a test and back afterwards.
class InFolder {
public:
    // The old folder is stored before the switch, because members are initialised ahead of the
    // constructor's body. The working directory belongs to the whole process, so other threads
    // would be moved too. Declare the object after the TempDir it enters: it is then destroyed
    // first and has left the folder before the TempDir ends.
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
    ASSERT_TRUE(run_pdf_road(real_tools(), path, run_process).has_value());

    // With -a repeated tags are listed too, so a second value of the same name would show. The
    // page count is checked first: it proves that the report describes a readable document,
    // without which the missing names would mean nothing.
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

// The started programs that write: Ghostscript and ExifTool's removal (not
// its readings); qpdf's library writes last, inside Blanko.
std::vector<ProcessSpec> writers(const std::vector<ProcessSpec>& started) {
    // ExifTool is started as a script of /usr/bin/perl, so its arguments have to tell a removal
    // from a reading. The order of the starts is kept, which lets a test take index 0 as the first
    // writer.
    std::vector<ProcessSpec> found;
    for (const auto& process : started)
        if (process.program.ends_with("/gs") ||
            (process.program == "/usr/bin/perl" &&
             std::ranges::find(process.arguments, "-all=") != process.arguments.end()))
            found.push_back(process);
    return found;
}

std::string ghostscript_output(const ProcessSpec& ghostscript) {
    // For -sOutputFile=/a/b.pdf the 13 characters of the switch are cut off and /a/b.pdf remains.
    // Without the switch the result is empty.
    constexpr std::string_view kOutput = "-sOutputFile=";
    auto found = std::ranges::find_if(ghostscript.arguments, [&](const std::string& argument) {
        return argument.starts_with(kOutput);
    });
    return found == ghostscript.arguments.end() ? std::string() : found->substr(kOutput.size());
}

TEST(PdfRoad, ghostscript_then_exiftool_write_into_a_private_folder_and_the_result_is_linearized) {
    TempDir dir;
    std::string path = make_pdf(dir, "Vertrag.pdf");
    Tools tools = real_tools();
    RecordingRunner recorder;
    ASSERT_TRUE(run_pdf_road(tools, path, recorder.runner()).has_value());

    auto written = writers(recorder.started);
    ASSERT_EQ(written.size(), 2u);
    const auto& ghostscript = written[0];
    std::string share = (*tools.tool_dir / "gs-share").string();
    EXPECT_EQ(ghostscript.program, (*tools.tool_dir / "bin" / "gs").string());
    std::string gs_output = ghostscript_output(ghostscript);
    // The folder's name cannot be known beforehand, so it is taken from the output switch and the
    // expectations below are built on it. The trailing slash is cut off here and added again where
    // an argument needs it.
    std::string folder = gs_output.substr(0, gs_output.rfind('/'));
    // Its temporary folder is the private one, and it may read the document
    // and write into that folder, nothing else.
    EXPECT_EQ(ghostscript.environment, (std::vector<std::pair<std::string, std::string>>{
                                           {"GS_LIB", share + "/Resource/Init:" + share + "/lib:" +
                                                          share + "/Resource:" + share + "/fonts"},
                                           {"TMPDIR", folder + "/"}}));
    // Indices 0 to 14 are the fixed switches, 15 is the output, 16 and 17 are the two file
    // permissions and 18 is the input. The count is asserted first because a shorter list would be
    // indexed past its end.
    ASSERT_EQ(ghostscript.arguments.size(), 19u);
    // -dSAFER bars Ghostscript from files in general; this switch and the next open the two
    // exceptions it needs.
    EXPECT_EQ(ghostscript.arguments[16], "--permit-file-read=" + path);
    EXPECT_EQ(ghostscript.arguments[17], "--permit-file-write=" + folder + "/");
    // Downsampling and the automatic choice of a filter are off and Flate is lossless, so pictures
    // keep their pixels, while JPEG data is passed through without being compressed a second time.
    // The image switches come after the /prepress preset and settle these points whatever the
    // preset says.
    EXPECT_EQ(
        std::vector<std::string>(ghostscript.arguments.begin(), ghostscript.arguments.begin() + 15),
        (std::vector<std::string>{"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                                  "-dPDFSETTINGS=/prepress", "-dCompatibilityLevel=1.7",
                                  "-dDownsampleColorImages=false", "-dDownsampleGrayImages=false",
                                  "-dDownsampleMonoImages=false", "-dAutoFilterColorImages=false",
                                  "-dAutoFilterGrayImages=false", "-dColorImageFilter=/FlateEncode",
                                  "-dGrayImageFilter=/FlateEncode",
                                  "-dPassThroughJPEGImages=true"}));
    // The output lies in a folder of our own with an unpredictable name.
    EXPECT_EQ(ghostscript.arguments[15], "-sOutputFile=" + gs_output);
    // Just the start can be compared, since the rest of the name changes from run to run. The
    // folder lies beside the document, not in the system's temporary folder, and the leading dot
    // hides it from plain listings.
    EXPECT_TRUE(gs_output.starts_with(dir / ".Vertrag.pdf.blanko-")) << gs_output;
    EXPECT_TRUE(gs_output.ends_with("/ghostscript.pdf"));
    EXPECT_EQ(ghostscript.arguments[18], path);

    // ExifTool writes a new file in the same folder, never one of its own
    // beside the document.
    const auto& exiftool = written[1];
    EXPECT_EQ(exiftool.working_directory, "");
    // The first argument is the script, since the program is perl. -all= removes the metadata
    // except the colour profile, which --ICC_Profile:all exempts; orientation and PNG gamma are
    // copied back from the input itself (@), because they affect how a picture looks. -o names a
    // new file, and the input is Ghostscript's output, so the two programs form a chain.
    EXPECT_EQ(exiftool.arguments,
              (std::vector<std::string>{(*tools.tool_dir / "exiftool/bin/exiftool").string(),
                                        "-all=", "-api", "largefilesupport=1", "--ICC_Profile:all",
                                        "-tagsFromFile", "@", "-Orientation", "-PNG:Gamma", "-o",
                                        folder + "/exiftool.pdf", gs_output}));

    EXPECT_TRUE(is_linearized(path));
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Vertrag.pdf"});
}

TEST(PdfRoad, a_file_that_is_no_pdf_keeps_its_content_and_leaves_no_temporary_file) {
    TempDir dir;
    std::string path = dir / "Kaputt.pdf";
    write_file(path, "kein PDF, nur Text\n");
    RecordingRunner recorder;
    auto cleaned = run_pdf_road(real_tools(), path, recorder.runner());
    // Has to stop here if cleaning succeeded, as error() must not be read from an expected that
    // holds a value.
    ASSERT_FALSE(cleaned.has_value());
    // Ghostscript would run it as a program: it reaches no tool.
    EXPECT_EQ(cleaned.error(),
              "Nicht bereinigt, die Datei ist unverändert: kein PDF: die Datei beginnt nicht mit "
              "einem PDF-Kopf");
    EXPECT_TRUE(std::ranges::none_of(recorder.started, [](const ProcessSpec& process) {
        return process.program.ends_with("/gs");
    }));
    EXPECT_EQ(read_file(path), "kein PDF, nur Text\n");
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Kaputt.pdf"});
}

// Ghostscript outcomes the real program does not produce on demand, or only
// on a full disk or a damaged file.
struct GhostscriptOutcome {
    const char* what;
    std::optional<int> exit_status;  // absent: the program cannot be started
    // Absent means that no file is written at all; an empty string means a file of zero bytes.
    std::optional<std::string> written;
};

TEST(PdfRoad, only_a_ghostscript_output_with_every_page_is_used) {
    TempDir fixtures;
    // A valid document of one page. The one cleaned below has two, so as Ghostscript's output this
    // file opens without trouble and still lacks a page: being readable is not enough, the pages
    // have to be counted.
    std::string one_page = read_file(make_pdf(fixtures, "one.pdf", 1));
    const std::vector<GhostscriptOutcome> outcomes{
        {"status 0 but an empty output", 0, ""},
        {"status 0 and no output at all", 0, std::nullopt},
        {"status 0 and a cut-off output (a full disk)", 0, one_page.substr(0, one_page.size() / 2)},
        {"status 0 but a page lost (a damaged input drawn as one page)", 0, one_page},
        {"output written but status 1", 1, one_page},
        {"not started", std::nullopt, std::nullopt},
    };
    for (const auto& outcome : outcomes) {
        SCOPED_TRACE(outcome.what);
        TempDir dir;
        std::string path = make_pdf(dir, "Vertrag.pdf", 2);
        // Intercepts Ghostscript and passes the other programs on to the real runner, so the rest
        // of the road works on real files.
        ProcessRunner fake_ghostscript =
            [&](const ProcessSpec& command) -> std::expected<ProcessOutput, std::string> {
            if (!command.program.ends_with("/gs")) return run_process(command);
            // Has to come before the exit status is dereferenced below, since it is absent in this
            // case. ENOENT is the error of a program that does not exist.
            if (!outcome.exit_status) return std::unexpected(system_error_text(ENOENT));
            std::string output = ghostscript_output(command);
            if (outcome.written) write_file(output, *outcome.written);
            return ProcessOutput{.exit_status = *outcome.exit_status};
        };
        // Cleaning succeeds in each of these cases, because an unusable output is dropped and the
        // road goes on without it. The two pages checked next prove that: nothing the fake writes
        // holds more than one.
        ASSERT_TRUE(run_pdf_road(real_tools(), path, fake_ghostscript).has_value());
        EXPECT_EQ(test::pdf_pages(path), 2);
        EXPECT_TRUE(is_linearized(path));
        EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Vertrag.pdf"});
    }
}

TEST(PdfRoad, a_rewritten_pdf_keeps_its_permission_bits) {
    // Under the common umask 022 a new file gets 0644. 0600 is narrower and 0660 wider than that,
    // so neither mode comes out right by chance if the rewrite forgets to carry it over.
    for (mode_t mode : {0600, 0660}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        std::string path = make_pdf(dir, "Privat.pdf");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(run_pdf_road(real_tools(), path, run_process).has_value());
        EXPECT_TRUE(is_linearized(path));
        EXPECT_EQ(permission_bits(path), mode);
    }
}

struct OddName {
    std::string name;
    bool ghostscript_reads_it;  // Ghostscript refuses any input path holding "%pipe%"
};

TEST(PdfRoad, file_names_are_never_read_as_patterns_pipes_options_or_argument_files) {
    // In Ghostscript's file names %d is a page number pattern and %pipe% starts a command, here
    // one that would create a file. A leading @ names an argument file and a leading - an option
    // for many command line tools.
    const std::vector<OddName> names{{"Rechnung 100%d.pdf", true},
                                     {"%pipe%touch eingeschleust.pdf", false},
                                     {"@liste.pdf", true},
                                     {"-q.pdf", true}};
    for (const auto& [name, ghostscript_reads_it] : names) {
        SCOPED_TRACE(name);
        TempDir dir;
        make_pdf(dir, name);
        // The names have to reach the road bare. With the folder in front, none of them would
        // begin with %, @ or -, and those cases would prove nothing.
        InFolder inside(dir.path());
        RecordingRunner recorder;
        auto cleaned = run_pdf_road(real_tools(), name, recorder.runner());
        ASSERT_TRUE(cleaned.has_value()) << cleaned.error();
        for (std::size_t i = 0; i < recorder.started.size(); ++i) {
            // For the %pipe% name a failing Ghostscript is accepted; the document still has to
            // come out cleaned, as the checks around this loop demand.
            if (recorder.started[i].program.ends_with("/gs") && ghostscript_reads_it) {
                EXPECT_EQ(recorder.exit_statuses[i], 0) << "Ghostscript";
            }
        }
        EXPECT_TRUE(is_linearized(name));
        // A page pattern or a command would have left files of other names.
        EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{name});
    }
}

// A cleaned document opened with qpdf's library, for what it still holds.
struct Opened {
    QPDF pdf;
    explicit Opened(const std::string& path) {
        // Set before processFile, which can already report warnings while it reads the file.
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.c_str());
    }
    QPDFObjectHandle root() { return pdf.getRoot(); }
    // Takes the first page alone; at() throws if the document has none.
    QPDFObjectHandle page() { return pdf.getAllPages().at(0); }
    // Returns the first annotation of this kind on the first page. If there is none the result is
    // a null object, so callers can ask it isNull or isDictionary directly.
    QPDFObjectHandle annotation(const char* subtype) {
        for (auto annotation : page().getKey("/Annots").aitems())
            if (annotation.getKey("/Subtype").isNameAndEquals(subtype)) return annotation;
        return QPDFObjectHandle::newNull();
    }
    // The text form of the whole /ID array. It is a plain string and can still be compared after
    // the document has been closed.
    std::string id() { return pdf.getTrailer().getKey("/ID").unparse(); }
    // The one picture of the document, under whatever name a rewrite gave it.
    QPDFObjectHandle image() {
        for (auto object : pdf.getAllObjects())
            if (object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Image"))
                return object;
        return QPDFObjectHandle::newNull();
    }
};

void expect_none_of(const std::string& bytes, const std::vector<std::string>& planted) {
    for (const auto& text : planted) {
        // Searches bytes and tells upper from lower case. Text inside a compressed stream would
        // stay unseen, so callers pass inflated content or the raw bytes of a picture.
        auto at = bytes.find(text);
        // A match at 200 prints bytes 120 to 279, one at 30 prints from 0. The message is put
        // together on failure alone, so at is a real position by then and not npos.
        EXPECT_EQ(at, std::string::npos)
            << text << " in: " << bytes.substr(at < 80 ? 0 : at - 80, 160);
    }
}

TEST(PdfRoad, a_scan_at_600_dpi_keeps_every_pixel_and_its_lossless_compression) {
    TempDir dir;
    std::string path = make_scan_pdf(dir, "Scan.pdf");
    auto pages_before = test::rendered_pages(path);
    Opened original(path);
    auto image_before = original.image();
    // Fetched before the cleaning: qpdf reads stream data from the file when it is asked for, and
    // the cleaning changes what lies at this path.
    auto data_before = image_before.getStreamData(qpdf_dl_all);

    auto cleaned = run_pdf_road(real_tools(), path, run_process);
    ASSERT_TRUE(cleaned.has_value()) << cleaned.error();
    EXPECT_TRUE(cleaned->remaining.empty());

    Opened result(path);
    auto image = result.image();
    ASSERT_TRUE(image.isStream());
    // At 600 dpi these pixels cover about 2.67 by 2 inches. Downsampled to 300 dpi, the picture
    // would be 800 by 600.
    EXPECT_EQ(image.getDict().getKey("/Width").getIntValue(), 1600);
    EXPECT_EQ(image.getDict().getKey("/Height").getIntValue(), 1200);
    EXPECT_TRUE(image.getDict().getKey("/Filter").isNameAndEquals("/FlateDecode"));
    auto data_after = image.getStreamData(qpdf_dl_all);
    // Both buffers hold decoded data, so pixels are compared and not compressed bytes, which may
    // differ after a rewrite. The equal size is asserted first to keep memcmp within both buffers.
    ASSERT_EQ(data_after->getSize(), data_before->getSize());
    EXPECT_EQ(std::memcmp(data_after->getBuffer(), data_before->getBuffer(), data_after->getSize()),
              0);
    EXPECT_EQ(test::rendered_pages(path), pages_before);
    expect_none_of(test::inflated_pdf(path), {"Mustermann", "20230102"});
    EXPECT_TRUE(is_linearized(path));
}

TEST(PdfRoad, a_contract_keeps_its_form_signature_tags_language_bookmarks_and_links) {
    TempDir dir;
    std::string path = make_contract_pdf(dir, "Vertrag.pdf");
    // The document is opened and closed again within this line, before the cleaning starts; just
    // the text of its ID is kept.
    std::string id_before = Opened(path).id();
    auto cleaned = run_pdf_road(real_tools(), path, run_process);
    ASSERT_TRUE(cleaned.has_value()) << cleaned.error();
    // The attached file stays, listed by its name.
    std::string listed;
    // Collected for the failure message. In this test the local string hides the helper function
    // of the same name.
    for (const auto& item : cleaned->remaining)
        listed += item.group + " · " + item.tag + ": " + item.value + "\n";
    ASSERT_EQ(cleaned->remaining.size(), 1u) << listed;
    EXPECT_EQ(cleaned->remaining[0].group, "Eingebettete Dateien");
    EXPECT_EQ(cleaned->remaining[0].tag, "Dateiname");
    EXPECT_EQ(cleaned->remaining[0].value, "Gehaltsliste.csv");

    Opened result(path);
    auto root = result.root();
    auto fields = root.getKey("/AcroForm").getKey("/Fields");
    ASSERT_TRUE(fields.isArray());
    // Stops on another count, as the fields are taken by position below: 0 is the filled-in one, 1
    // the signature field.
    ASSERT_EQ(fields.getArrayNItems(), 2);
    EXPECT_EQ(fields.getArrayItem(0).getKey("/T").getUTF8Value(), "Name");
    EXPECT_EQ(fields.getArrayItem(0).getKey("/V").getUTF8Value(), "Max Muster");
    EXPECT_TRUE(fields.getArrayItem(1).getKey("/FT").isNameAndEquals("/Sig"));
    // The structure tree, the /Marked flag and the page's /StructParents, checked further down,
    // carry the tags together. The last is the page's key into the tree; without it the tags lose
    // their tie to the page's content.
    EXPECT_TRUE(root.getKey("/StructTreeRoot").getKey("/K").isDictionary());
    EXPECT_TRUE(root.getKey("/MarkInfo").getKey("/Marked").getBoolValue());
    EXPECT_EQ(root.getKey("/Lang").getUTF8Value(), "de-DE");
    EXPECT_EQ(root.getKey("/Outlines").getKey("/First").getKey("/Title").getUTF8Value(),
              "Vertragsparteien");
    EXPECT_EQ(result.page().getKey("/StructParents").getIntValue(), 0);
    EXPECT_TRUE(root.getKey("/Names").getKey("/EmbeddedFiles").isDictionary());

    // The review's note, its pop-up and the reply are gone; the link and the
    // highlight stay, without author and dates.
    EXPECT_TRUE(result.annotation("/Link").isDictionary());
    auto highlight = result.annotation("/Highlight");
    ASSERT_TRUE(highlight.isDictionary());
    for (const char* key : {"/T", "/M", "/CreationDate"})
        EXPECT_FALSE(highlight.hasKey(key)) << key;
    EXPECT_TRUE(result.annotation("/Text").isNull());
    EXPECT_TRUE(result.annotation("/Popup").isNull());
    // A null entry left in the array for a deleted note would still be counted, so the exact
    // number shows that the entries themselves were taken out.
    EXPECT_EQ(result.page().getKey("/Annots").getArrayNItems(), 4);

    // A PDF has two places for metadata about the whole document, the /Info dictionary and the XMP
    // stream in the catalog. Clearing one of them would leave the other readable.
    EXPECT_FALSE(result.pdf.getTrailer().hasKey("/Info"));
    EXPECT_FALSE(root.hasKey("/Metadata"));
    // Both halves of the document ID are new.
    std::string id_after = result.id();
    EXPECT_NE(id_after, id_before);
    // For a 16-byte half written in hex, the 34 characters from position 1 are a space, the
    // opening bracket and 32 digits, which is the old first half. Searching the whole new ID for
    // it also finds it in second place.
    EXPECT_EQ(id_after.find(id_before.substr(1, 34)), std::string::npos) << id_before << id_after;
    // The planted dates are all different days, so a hit tells by itself which date has survived.
    expect_none_of(
        test::inflated_pdf(path),
        {"Mustermann", "Erika", "Jonas", "Bitte Gehalt", "Antwort vom Chef", "Zeichner", "20230102",
         "20230405", "20230607", "20230708", "20230809", "20230910", "20231011"});
    EXPECT_TRUE(is_linearized(path));
}

TEST(PdfRoad, the_pages_of_a_contract_look_the_same_after_cleaning) {
    TempDir dir;
    std::string path = make_contract_pdf(dir, "Vertrag.pdf");
    auto pages_before = test::rendered_pages(path);
    // Without this, a rendering that yields nothing both times would compare two empty lists as
    // equal.
    ASSERT_EQ(pages_before.size(), 1u);
    ASSERT_TRUE(run_pdf_road(real_tools(), path, run_process).has_value());
    EXPECT_EQ(test::rendered_pages(path), pages_before);
}

TEST(PdfRoad, an_embedded_photo_loses_its_exif_and_keeps_its_picture_bytes) {
    TempDir dir;
    // Large enough for Ghostscript to keep it a picture of its own, as it is.
    std::string photo = dir / "foto.jpg";
    run_ok("/usr/bin/convert", {"-size", "640x480", "gradient:#3080c0-#c08030", photo});
    run_ok("/usr/bin/exiftool",
           {"-q", "-overwrite_original", "-GPSLatitude=48.137", "-GPSLatitudeRef=N",
            "-Artist=Max Mustermann", "-Comment=Urlaubsfoto Erika", "-XMP:Creator=Max Mustermann",
            photo});
    std::string path = make_photo_pdf(dir, "Fotos.pdf", photo);
    // The picture data: everything from the last segment that the camera's
    // EXIF and XMP precede (the quantisation tables) to the end.
    std::string jpeg = read_file(photo);
    std::string picture_data = jpeg.substr(jpeg.find("\xFF\xDB"));
    auto pages_before = test::rendered_pages(path);

    auto cleaned = run_pdf_road(real_tools(), path, run_process);
    ASSERT_TRUE(cleaned.has_value()) << cleaned.error();
    EXPECT_TRUE(cleaned->remaining.empty());

    Opened result(path);
    auto image = result.image();
    ASSERT_TRUE(image.isStream());
    EXPECT_TRUE(image.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
    // Taken raw, because the stream under /DCTDecode is the JPEG itself. Decoding it would give
    // pixels and hide the segments that are checked below.
    auto raw = image.getRawStreamData();
    // Built with an explicit length, as JPEG data contains zero bytes that would otherwise end the
    // string early.
    std::string picture(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
    // Ghostscript passes the picture through and closes it with an end marker of its own.
    EXPECT_TRUE(picture.starts_with("\xFF\xD8"));
    EXPECT_NE(picture.find(picture_data), std::string::npos);
    // Shorter in spite of the added end marker, since the planted EXIF, XMP and comment no longer
    // take up room.
    EXPECT_LT(picture.size(), jpeg.size());
    EXPECT_EQ(test::rendered_pages(path), pages_before);
    // Besides the planted names, this looks for the words that open an EXIF and an XMP segment, so
    // an emptied segment left in place is found too.
    expect_none_of(picture, {"Exif", "Mustermann", "Erika", "http://ns.adobe.com"});
    expect_none_of(test::inflated_pdf(path), {"Mustermann", "Erika"});
}

TEST(PdfRoad, attached_files_are_cleaned_by_their_own_roads_and_the_others_stay_listed) {
    TempDir dir;
    std::string path = test::make_invoice_pdf(dir);
    auto pages_before = test::rendered_pages(path);
    // Compared with its own earlier listing rather than a fixed name, so the test does not depend
    // on what else the fixture puts into the folder.
    auto entries_before = folder_entries(dir.path());
    auto cleaned = run_pdf_road(real_tools(), path, run_process);
    ASSERT_TRUE(cleaned.has_value()) << cleaned.error();
    // Nothing of the attachments' cleaning is left beside the document.
    EXPECT_EQ(folder_entries(dir.path()), entries_before);
    // What stays: the file no road takes, and the one attached to the attached document.
    const std::vector<MetaItem> expected{
        {"Eingebettete Dateien", "Dateiname", "Gehaltsliste.csv"},
        {"Eingebettete Dateien", "Dateiname (Anlage.pdf)", "innen.jpg"},
    };
    ASSERT_EQ(cleaned->remaining.size(), expected.size()) << listed(cleaned->remaining);
    // Compared by position, so the order counts: the document's own attachment comes before the
    // one found inside Anlage.pdf.
    for (std::size_t at = 0; at < expected.size(); ++at) {
        EXPECT_EQ(cleaned->remaining[at].tag, expected[at].tag);
        EXPECT_EQ(cleaned->remaining[at].value, expected[at].value);
    }
    EXPECT_EQ(test::rendered_pages(path), pages_before);

    auto attached = test::attached_files(path);
    ASSERT_EQ(attached.size(), 4u);
    // Names without the folder they came from.
    ASSERT_TRUE(attached.contains("foto.jpg"));
    // Asserted because operator[] adds an empty entry for a missing key, and the searches for
    // private text below would then pass on empty bytes.
    ASSERT_TRUE(attached.contains("Brief.docx"));
    ASSERT_TRUE(attached.contains("Anlage.pdf"));
    EXPECT_EQ(attached["Gehaltsliste.csv"], "Name;Gehalt\nMax Muster;4000\n");

    // The -danach files are written after the folder has been compared with its earlier listing;
    // made sooner, they would look like leftovers of the cleaning.
    std::string photo = dir / "foto-danach.jpg";
    write_file(photo, attached["foto.jpg"]);
    auto photo_tags = read_tags(real_tools(), photo);
    ASSERT_TRUE(photo_tags.has_value());
    EXPECT_TRUE(photo_tags->private_items.empty()) << listed(photo_tags->private_items);
    expect_none_of(attached["foto.jpg"], {"Mustermann", "Erika", "Exif"});

    std::string letter = dir / "Brief-danach.docx";
    write_file(letter, attached["Brief.docx"]);
    auto members = test::unpack(letter);
    // Without members the loop would run zero times and the test would pass, so a letter that
    // cannot be unpacked has to stop it here. Unpacking is needed because the members of a .docx
    // are usually compressed.
    ASSERT_FALSE(members.empty());
    for (const auto& [member, bytes] : members) {
        SCOPED_TRACE(member);
        expect_none_of(bytes, test::kPlantedInOffice);
    }

    std::string document = dir / "Anlage-danach.pdf";
    write_file(document, attached["Anlage.pdf"]);
    expect_none_of(test::inflated_pdf(document), {"Mustermann", "20230102"});
    // One level deeper the file stays as it was.
    EXPECT_NE(test::attached_files(document)["innen.jpg"].find("Tiefer Vorgang"),
              std::string::npos);

    // The lower-case erika is the user's folder in the photo's stored path, C:\Users\erika. As the
    // search tells case apart, the capitalised name would not find it.
    expect_none_of(test::inflated_pdf(path), {"Mustermann", "erika", "Urlaub", "20230102",
                                              "20230910", "20230911", "Alex Marchant"});
}

TEST(PdfRoad, an_attached_file_its_road_refuses_stays_as_it_was_and_is_listed_by_name) {
    TempDir dir;
    // Begins with the JPEG start marker and the marker of an APP1 segment, so by its first bytes
    // it is a picture, but plain text follows.
    const std::string damaged = "\xFF\xD8\xFF\xE1 kein Bild, Max Mustermann";
    std::string path = test::make_attachments_pdf(
        dir, "Rechnung.pdf",
        {{.name = "kaputt.jpg", .bytes = damaged, .modification = "D:20230910111213Z"}});
    // One attachment that cannot be cleaned does not fail the whole document; it is reported
    // through remaining instead.
    auto cleaned = run_pdf_road(real_tools(), path, run_process);
    ASSERT_TRUE(cleaned.has_value()) << cleaned.error();
    ASSERT_EQ(cleaned->remaining.size(), 1u) << listed(cleaned->remaining);
    EXPECT_EQ(cleaned->remaining[0].group, "Eingebettete Dateien");
    EXPECT_EQ(cleaned->remaining[0].value, "kaputt.jpg");
    // The file stays byte for byte, with the name inside it, so the search below is limited to the
    // date.
    EXPECT_EQ(test::attached_files(path)["kaputt.jpg"], damaged);
    // Its date goes all the same.
    expect_none_of(test::inflated_pdf(path), {"20230910"});
}

TEST(PdfRoad, a_signature_goes_and_its_field_stays_ready_to_be_signed_again) {
    TempDir dir;
    std::string path = test::make_signed_pdf(dir, "Signiert.pdf");
    auto pages_before = test::rendered_pages(path);
    auto cleaned = run_pdf_road(real_tools(), path, run_process);
    ASSERT_TRUE(cleaned.has_value()) << cleaned.error();
    EXPECT_TRUE(cleaned->remaining.empty()) << listed(cleaned->remaining);
    // A lower bound: the signature alone accounts for five entries, its signer, date, place,
    // reason and contact, and whatever else is removed may add to the count.
    EXPECT_GE(cleaned->removed, 5u);

    Opened result(path);
    auto root = result.root();
    auto fields = root.getKey("/AcroForm").getKey("/Fields");
    ASSERT_TRUE(fields.isArray());
    ASSERT_EQ(fields.getArrayNItems(), 1);
    EXPECT_TRUE(fields.getArrayItem(0).getKey("/FT").isNameAndEquals("/Sig"));
    EXPECT_EQ(fields.getArrayItem(0).getKey("/T").getUTF8Value(), "Unterschrift");
    // /V holds the signature itself, /SigFlags announces that the document has signatures, and
    // /Perms refers to the one that grants permissions. The three have to go together: one left
    // over would speak of a signature that is no longer there.
    EXPECT_FALSE(fields.getArrayItem(0).hasKey("/V"));
    EXPECT_FALSE(root.getKey("/AcroForm").hasKey("/SigFlags"));
    EXPECT_FALSE(root.hasKey("/Perms"));
    EXPECT_EQ(test::rendered_pages(path), pages_before);
    expect_none_of(test::inflated_pdf(path),
                   {"Mustermann", "Hamburg", "Einverstanden", "max@example", "20240315"});
}

// Documents that qpdf reads but that earlier were refused.
struct ReadableDocument {
    const char* what;
    // A function instead of a finished file, so that each document is made in the fresh folder of
    // its own round.
    std::function<std::string(const TempDir&)> make;
};

TEST(PdfRoad, a_pdf_that_qpdf_mends_or_that_has_only_an_owner_password_is_cleaned_whole) {
    const std::vector<ReadableDocument> documents{
        {"a cross-reference offset a few bytes off",
         [](const TempDir& dir) {
             std::string path = make_pdf(dir, "Vertrag.pdf", 3);
             std::string bytes = read_file(path);
             // The last startxref counts, since each appended revision brings its own. The word
             // has 9 characters and a line break follows, so 10 further on is the first digit of
             // the offset.
             auto at = bytes.rfind("startxref") + 10;
             auto end = bytes.find_first_not_of("0123456789", at);
             auto offset = std::stoull(bytes.substr(at, end - at));
             // An offset of 1234 becomes 1237, which points into the table instead of at its
             // start, so qpdf has to find the objects by itself. More digits, as from 998 to 1001,
             // do no harm, because the objects all lie before this place.
             write_file(path, bytes.substr(0, at) + std::to_string(offset + 3) + bytes.substr(end));
             return path;
         }},
        {"cut off inside the revision that ExifTool appended",
         [](const TempDir& dir) {
             std::string path = make_pdf(dir, "Vertrag.pdf", 3);
             std::string bytes = read_file(path);
             // Of 2000 bytes 1200 remain. The multiplication comes first, since 6 / 10 alone is 0
             // in integers.
             write_file(path, bytes.substr(0, bytes.size() * 6 / 10));
             return path;
         }},
        {"protected against printing and changes only",
         [](const TempDir& dir) {
             std::string plain = make_pdf(dir, "plain.pdf", 3);
             std::string path = dir / "Gehalt.pdf";
             // The first, empty password is the one for opening, the second is the owner's. The
             // file therefore opens without being asked for a password, and just the permissions
             // are restricted.
             run_ok("/usr/bin/qpdf", {"--encrypt", "", "Eigentümer", "256", "--print=none",
                                      "--modify=none", "--", plain, path});
             std::filesystem::remove(plain);
             return path;
         }},
    };
    for (const auto& document : documents) {
        SCOPED_TRACE(document.what);
        TempDir dir;
        std::string path = document.make(dir);
        auto cleaned = run_pdf_road(real_tools(), path, run_process);
        ASSERT_TRUE(cleaned.has_value()) << cleaned.error();
        EXPECT_TRUE(cleaned->remaining.empty());
        // Each document was made with three pages; a repair that recovers only some of them would
        // show here.
        EXPECT_EQ(test::pdf_pages(path), 3);
        // Compares the full output of qpdf for a file without encryption. With the encryption
        // gone, the restrictions on printing and changes are gone as well.
        EXPECT_EQ(run_ok("/usr/bin/qpdf", {"--show-encryption", path}), "File is not encrypted\n");
        expect_none_of(test::inflated_pdf(path), {"Mustermann", "Geheimer"});
    }
}

}  // namespace
}  // namespace blanko
