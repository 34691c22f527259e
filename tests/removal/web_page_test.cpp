#include "removal/web_page.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
        page += std::string("  ") + c.element + "\n";
        expected += std::string("  ") + (c.cut ? "" : c.element) + "\n";
    }
    const std::string rest =
        "  <title>Einladung &amp; mehr</title>\n</head>\n<body><p>Hallo <meta itemprop=\"x\" "
        "content=\"y\">Welt</p><!-- <meta name=\"author\" content=\"bleibt im Kommentar\"> "
        "--></body></html>\n";
    page += rest;
    expected +=
        "  <title>Einladung &amp; mehr</title>\n</head>\n<body><p>Hallo Welt</p><!-- "
        "<meta name=\"author\" content=\"bleibt im Kommentar\"> --></body></html>\n";
    EXPECT_EQ(cut_page(page, scan_page(page).cuts), expected);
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
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

    auto results = clean_files(AppHandle{}, {path}, PreserveMtime::No, WorkOnCopy::No);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error, std::nullopt);
    EXPECT_EQ(results[0].removed, 7u);
    std::vector<std::string> remaining;
    for (const auto& item : results[0].remaining) remaining.push_back(item.tag);
    // The content type is how the browser is to read the page: technical.
    EXPECT_EQ(remaining, (std::vector<std::string>{"Title"}));

    std::string cleaned = read_file(path);
    EXPECT_EQ(cleaned,
              "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\">\n<head>\n"
              "<meta http-equiv=Content-Type content=\"text/html; charset=windows-1252\">\n"
              "\n\n<title>Brief an die Bank</title>\n<!--[if gte mso 9]><xml>\n \n \n"
              " <o:OfficeDocumentSettings>\n  <o:AllowPNG/>\n </o:OfficeDocumentSettings>\n"
              "</xml><![endif]-->\n</head>\n<body lang=DE><p>Sehr geehrte Damen und "
              "Herren</p></body>\n</html>\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Brief.htm"});
}

TEST(WebPageRoad, a_page_with_nothing_to_cut_is_not_rewritten) {
    TempDir dir;
    std::string path = dir / "Seite.html";
    write_file(path, "<!DOCTYPE html><title>Nur ein Titel</title><p>Text</p>");
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    auto outcome = clean_one(real_tools(), path, PreserveMtime::No, WorkOnCopy::No);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST(WebPageRoad, a_page_that_cannot_be_read_is_reported_in_german) {
    TempDir dir;
    auto outcome = clean_one(real_tools(), dir / "fehlt.html", PreserveMtime::No, WorkOnCopy::No);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(),
              "Metadaten nicht lesbar: Datei nicht gefunden (No such file or directory (os error "
              "2))");
}

}  // namespace
}  // namespace blanko
