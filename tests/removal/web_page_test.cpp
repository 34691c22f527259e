/*
 * Checks how describing entries are cut out of HTML pages while the other bytes stay as they are.
 * scan_page finds the ranges to cut and cut_page removes them; one test calls this pair directly,
 * another calls parse_html, and the rest clean real files through clean_files or clean_one.
 * Expected pages are written out in full and compared whole, so a stray change anywhere in the
 * page fails. Refused or missing pages are checked by their German message.
 */
#include "removal/web_page.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "reading/reading.h"
#include "removal/html_parse.h"
#include "removal/pipeline.h"
#include "removal/removal.h"
#include "support/test_support.h"

namespace blanko {
namespace {

using test::folder_entries;
using test::read_file;
using test::real_tools;
using test::TempDir;
using test::write_file;

TEST(WebPageRoad, describing_meta_elements_are_cut_and_the_rest_stays_byte_for_byte) {
    struct Case {
        const char* element;
        bool cut;
    };
    // Names match whatever their case or quoting, with single quotes, none, or line breaks inside
    // the tag, and "property" and "itemprop" count like "name". An element that tells the browser
    // how to treat the page stays: charset, viewport, http-equiv. The last case has both a name
    // and a charset, and the charset decides.
    const std::vector<Case> cases{
        {R"(<meta name="author" content="Max Mustermann">)", true},
        {R"(<meta name=Generator content="Microsoft Word 15">)", true},
        {R"(<meta name="keywords" content="privat, geheim"/>)", true},
        {R"(<meta name="description" content="Einladung">)", true},
        {R"(<meta name="dcterms.creator" content="Max">)", true},
        {R"(<META NAME="DC.date" CONTENT="2023-05-01">)", true},
        {R"(<meta property="og:title" content="Einladung">)", true},
        {R"(<meta itemprop="dateCreated" content="2023-05-01">)", true},
        {"<meta\n  name='created'\n  content='2023-05-01T10:00:00'>", true},
        {R"(<meta charset="utf-8">)", false},
        {R"(<meta name="viewport" content="width=device-width">)", false},
        {R"(<meta http-equiv="Content-Type" content="text/html; charset=utf-8">)", false},
        {R"(<meta http-equiv="refresh" content="30">)", false},
        {R"(<meta name="x" charset="utf-8">)", false},
    };
    std::string page = "<!DOCTYPE html>\n<html><head>\n";
    std::string expected = page;
    for (const auto& c : cases) {
        // Both pages grow side by side. A cut takes the element alone, so its line remains as two
        // spaces and a line break.
        page += std::string("  ") + c.element + "\n";
        expected += std::string("  ") + (c.cut ? "" : c.element) + "\n";
    }
    // A meta element in the body is cut as well, without a gap in the text around it. The one
    // inside the comment is text and not an element, so it stays.
    const std::string rest =
        "  <title>Einladung &amp; mehr</title>\n</head>\n<body><p>Hallo <meta itemprop=\"x\" "
        "content=\"y\">Welt</p><!-- <meta name=\"author\" content=\"bleibt im Kommentar\"> "
        "--></body></html>\n";
    page += rest;
    expected +=
        "  <title>Einladung &amp; mehr</title>\n</head>\n<body><p>Hallo Welt</p><!-- "
        "<meta name=\"author\" content=\"bleibt im Kommentar\"> --></body></html>\n";
    auto scan = scan_page(page);
    ASSERT_TRUE(scan.has_value()) << scan.error();
    EXPECT_EQ(cut_page(page, scan->cuts), expected);
}

// A page as a word processor saves it: its document properties sit in an
// XML island inside a conditional comment, in the page's own code page.
constexpr std::string_view kWordPage =
    "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\">\n<head>\n"
    "<meta http-equiv=Content-Type content=\"text/html; charset=windows-1252\">\n"
    "<meta name=ProgId content=Word.Document>\n"
    "<meta name=Generator content=\"Microsoft Word 15\">\n"
    "<title>Brief an die Bank</title>\n"
    "<!--[if gte mso 9]><xml>\n"
    " <o:DocumentProperties>\n  <o:Author>Max Mustermann</o:Author>\n"
    "  <o:LastAuthor>Erika Musterfrau</o:LastAuthor>\n"
    "  <o:Created>2023-05-01T10:00:00Z</o:Created>\n"
    "  <o:Company>M\xfcnchner Firma</o:Company>\n </o:DocumentProperties>\n"
    " <o:CustomDocumentProperties>\n  <o:Kunde dt:dt=\"string\">Geheim</o:Kunde>\n"
    " </o:CustomDocumentProperties>\n"
    " <o:OfficeDocumentSettings>\n  <o:AllowPNG/>\n </o:OfficeDocumentSettings>\n"
    "</xml><![endif]-->\n</head>\n<body lang=DE><p>Sehr geehrte Damen und Herren</p></body>\n"
    "</html>\n";

TEST(WebPageRoad, a_page_saved_by_a_word_processor_keeps_only_its_title_and_content_type) {
    TempDir dir;
    std::string path = dir / "Brief.htm";
    write_file(path, kWordPage);
    // 0640 differs from the mode a new file usually gets, so the check at the end notices if the
    // mode is not carried over to the cleaned page.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

    auto results = clean_files(AppHandle{}, {path}, PreserveMtime::No, WorkOnCopy::No);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error, std::nullopt);
    // Two meta elements, ProgId and Generator, four document properties, Author, LastAuthor,
    // Created and Company, and the custom property Kunde: 2 + 4 + 1 = 7.
    EXPECT_EQ(results[0].removed, 7u);
    std::vector<std::string> remaining;
    for (const auto& item : results[0].remaining) remaining.push_back(item.tag);
    // The content type is how the browser is to read the page: technical.
    EXPECT_EQ(remaining, (std::vector<std::string>{"Title"}));

    std::string cleaned = read_file(path);
    // The property blocks go as a whole, tags included, while the settings block in the same
    // island stays. What is left of the cut lines is their indentation and line breaks. The
    // company name holds the byte 0xFC, which is not valid UTF-8, so the cuts have to fall
    // correctly in the page's own bytes and not in a converted text.
    EXPECT_EQ(cleaned,
              "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\">\n<head>\n"
              "<meta http-equiv=Content-Type content=\"text/html; charset=windows-1252\">\n"
              "\n\n<title>Brief an die Bank</title>\n<!--[if gte mso 9]><xml>\n \n \n"
              " <o:OfficeDocumentSettings>\n  <o:AllowPNG/>\n </o:OfficeDocumentSettings>\n"
              "</xml><![endif]-->\n</head>\n<body lang=DE><p>Sehr geehrte Damen und "
              "Herren</p></body>\n</html>\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type that st_mode also holds and leaves the permission bits with
    // setuid, setgid and sticky.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Brief.htm"});
}

// Puts group, tag and value into one line each, so that a failed comparison shows which source an
// entry came from.
std::vector<std::string> entries_of(const std::vector<MetaItem>& items) {
    std::vector<std::string> texts;
    for (const auto& item : items)
        texts.push_back(item.group + " · " + item.tag + ": " + item.value);
    return texts;
}

// ExifTool cannot read a page minified to one line ("Invalid HTML data") and
// never reads Open Graph properties or microdata: the card lists what the
// road cuts, once, and the counts before and after agree with it.
TEST(WebPageRoad, what_exiftool_does_not_read_is_listed_as_the_pages_own_entries) {
    struct Case {
        std::string name;
        std::string page;
        std::vector<std::string> entries;  // the card's private entries
    };
    // The group tells who found an entry: "HTML" for ExifTool, "Webseite" for the page's own scan.
    // In lines.html ExifTool reads the author, so the scan must not list it a second time. There
    // dateCreated is expected before og:site_name although the page has them the other way round:
    // the list does not follow the page's order. Properties from a Word island appear without
    // their "o:" prefix.
    const std::vector<Case> cases{
        {"minified.html",
         "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"author\" "
         "content=\"Max Mustermann\"><meta name=\"generator\" content=\"Hugo 0.1\">"
         "<meta property=\"og:site_name\" content=\"Mustermanns Blog\"><title>Urlaub</title>"
         "</head><body><p>Text</p></body></html>",
         {"Webseite · author: Max Mustermann", "Webseite · generator: Hugo 0.1",
          "Webseite · og:site_name: Mustermanns Blog"}},
        {"lines.html",
         "<!DOCTYPE html>\n<html>\n<head>\n<meta name=\"author\" content=\"Max Mustermann\">\n"
         "<meta property=\"og:site_name\" content=\"Mustermanns Blog\">\n"
         "<meta itemprop=\"dateCreated\" content=\"2023-05-01\">\n</head>\n<body>Text</body>\n"
         "</html>\n",
         {"HTML · Author: Max Mustermann", "Webseite · dateCreated: 2023-05-01",
          "Webseite · og:site_name: Mustermanns Blog"}},
        {"word-minified.htm",
         "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"><head><!--[if gte mso 9]>"
         "<xml><o:DocumentProperties><o:Author>Max Mustermann</o:Author><o:Created>"
         "2023-05-01T10:00:00Z</o:Created></o:DocumentProperties></xml><![endif]--></head>"
         "<body><p>Brief</p></body></html>",
         {"Webseite · Author: Max Mustermann", "Webseite · Created: 2023-05-01T10:00:00Z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir / c.name;
        write_file(path, c.page);
        // The report has to be read first, because cleaning rewrites the page in place.
        auto reports = read_metadata(AppHandle{}, {path}, road_knowledge());
        ASSERT_EQ(reports.size(), 1u);
        ASSERT_EQ(reports[0].error, std::nullopt);
        EXPECT_EQ(entries_of(reports[0].private_items), c.entries);

        auto results = clean_files(AppHandle{}, {path}, PreserveMtime::No, WorkOnCopy::No);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].error, std::nullopt);
        // Also empty for minified.html, although its title stays in the file: ExifTool, which
        // cannot read that page, does not report it.
        EXPECT_EQ(entries_of(results[0].remaining), std::vector<std::string>{});
        // Ties the count to the card: the number removed must be the number of entries listed
        // before, so an entry found by both sources may count once only.
        EXPECT_EQ(results[0].removed, c.entries.size());
        std::string cleaned = read_file(path);
        // One list serves all cases; a word that a page never had simply passes.
        for (std::string_view planted :
             {"Mustermann", "Hugo", "2023-05-01", "Blog", "DocumentProperties"})
            EXPECT_EQ(cleaned.find(planted), std::string::npos) << planted;
    }
}

// The parser works inside the program: a page built to exhaust it (every
// level nested in the one before, so that each tag costs more than the last)
// is refused with its reason, and the file stays as it was.
TEST(WebPageRoad, a_page_nested_beyond_the_parsers_bounds_is_refused_and_left_alone) {
    // A page is made by repeating "level" without closing any tag, so each repetition opens deeper
    // inside the last.
    struct Case {
        std::string name;
        std::string level;
        int levels;
    };
    // The sizes are modest, 30000 times 15 bytes and 100000 times 5, so it is the nesting and not
    // the length of the file that has to be refused.
    const std::vector<Case> cases{
        // 450 KB; today's parser kept a copy of the open elements for every
        // parse error, gigabytes for this page.
        {"tabellen.html", "<table><tr><td>", 30000},
        // Each <div> makes the parser look through all those still open.
        {"divs.html", "<div>", 100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string page =
            "<!DOCTYPE html><html><head><meta name=\"author\" content=\"Max\">"
            "</head><body>";
        for (int i = 0; i < c.levels; ++i) page += c.level;
        page += "Text</body></html>";
        std::string path = dir / c.name;
        write_file(path, page);

        auto outcome = clean_one(real_tools(), path, PreserveMtime::No, WorkOnCopy::No);
        ASSERT_FALSE(outcome.has_value());
        // Only the common beginning is compared; what follows depends on which bound the page
        // reaches first.
        EXPECT_TRUE(
            outcome.error().starts_with("Nicht bereinigt, die Datei ist unverändert: "
                                        "die Webseite "))
            << outcome.error();
        // Compared with the page built above, byte for byte: a refusal must come before anything
        // is written to the file.
        EXPECT_EQ(read_file(path), page);
        EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{c.name});
    }
}

TEST(WebPageRoad, nesting_as_deep_as_browsers_build_is_read_and_deeper_is_refused) {
    // Builds a page whose deepest node lies exactly "levels" deep. Three levels are taken by html,
    // body and the text, so the loop adds levels - 3 divs: 509 for a depth of 512.
    auto nested = [](std::size_t levels) {
        std::string page = "<!DOCTYPE html><html><head></head><body>";
        // Below the document: html, body, the divs, and deepest of all the text.
        for (std::size_t i = 3; i < levels; ++i) page += "<div>";
        return page + "Text";
    };
    // The bound itself is still accepted and one level more is refused, so a check that is off by
    // one fails on one side or the other.
    EXPECT_TRUE(parse_html(nested(kDeepestHtmlNesting)).has_value());
    auto refused = parse_html(nested(kDeepestHtmlNesting + 1));
    ASSERT_FALSE(refused.has_value());
    // The number is written out in the expected text, so a change to kDeepestHtmlNesting has to be
    // made here too.
    EXPECT_EQ(failure_message(refused.error()),
              "Nicht bereinigt, die Datei ist unverändert: die Webseite ist tiefer als 512 Ebenen "
              "verschachtelt, tiefer als Browser Seiten aufbauen");
}

TEST(WebPageRoad, a_page_with_nothing_to_cut_is_not_rewritten) {
    TempDir dir;
    std::string path = dir / "Seite.html";
    // A title is not something the road cuts, so the scan ends with no cuts at all.
    write_file(path, "<!DOCTYPE html><title>Nur ein Titel</title><p>Text</p>");
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    auto outcome = clean_one(real_tools(), path, PreserveMtime::No, WorkOnCopy::No);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // Replacing the file with a newly written one would give it another inode. The same number
    // shows that the page was left in place, not swapped for an identical copy.
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST(WebPageRoad, a_page_that_cannot_be_read_is_reported_in_german) {
    TempDir dir;
    // The file is never created. The failure comes from reading the metadata, so the message
    // begins with that and not with "Nicht bereinigt" as in the refusals above, and the system's
    // own text follows in brackets.
    auto outcome = clean_one(real_tools(), dir / "fehlt.html", PreserveMtime::No, WorkOnCopy::No);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(),
              "Metadaten nicht lesbar: Datei nicht gefunden (No such file or directory (os error "
              "2))");
}

}  // namespace
}  // namespace blanko
