/*
 * Tests what the reading side reports about the inside of a PDF, and which PDFs count as plain
 * enough for Ghostscript. The reading tests follow one path: a fixture writes a document into a
 * temporary folder, pdf_hidden_entries reads it with the real tools, and the returned list is
 * searched for group, tag and value. The last test asks ghostscript_keeps_everything about sample
 * documents by path alone. The expected groups and tags are the German labels that the reading
 * code puts out, so a changed label fails here.
 */
#include "removal/pdf_objects.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/pdf_fixtures.h"
#include "support/test_support.h"

namespace blanko {
namespace {

using test::real_tools;
using test::TempDir;

// Compares the three strings exactly and ignores position, so an extra or repeated entry goes
// unnoticed; a test that has to rule those out compares the sizes as well.
bool holds(const std::vector<MetaItem>& entries, const MetaItem& wanted) {
    return std::ranges::any_of(entries, [&](const MetaItem& entry) {
        return entry.group == wanted.group && entry.tag == wanted.tag &&
               entry.value == wanted.value;
    });
}

TEST(PdfObjects, reading_shows_annotation_authors_dates_notes_and_attached_files) {
    TempDir dir;
    auto entries =
        pdf_hidden_entries(real_tools(), test::make_contract_pdf(dir, "Vertrag.pdf"), run_process);
    for (const MetaItem& wanted : std::vector<MetaItem>{
             {"Anmerkungen", "Autor", "Erika Beispiel"},
             {"Anmerkungen", "Autor", "Jonas Zweitleser"},
             {"Anmerkungen", "Datum", "2023:06:07 08:09:10Z"},
             {"Anmerkungen", "Datum", "2023:07:08 09:10:11Z"},
             {"Anmerkungen", "Text", "Bitte Gehalt pruefen"},
             {"Anmerkungen", "Text", "Antwort vom Chef"},
             // A form field's modification date, but never its name as an author.
             {"Anmerkungen", "Datum", "2023:04:05 06:07:08Z"},
             {"Eingebettete Dateien", "Dateiname", "Gehaltsliste.csv"},
         })
        EXPECT_TRUE(holds(entries, wanted))
            << wanted.group << " · " << wanted.tag << ": " << wanted.value;
    // A form field merged with its widget is one dictionary, in which /T is the field's name,
    // while in a review comment the same key is the author. Taking /T without a look at the kind
    // of annotation would list these two as people.
    EXPECT_FALSE(holds(entries, {"Anmerkungen", "Autor", "Name"}));
    EXPECT_FALSE(holds(entries, {"Anmerkungen", "Autor", "Unterschrift"}));
}

TEST(PdfObjects, reading_shows_what_an_embedded_photo_says_about_its_place_and_maker) {
    TempDir dir;
    std::string photo = test::make_jpeg(
        dir, "foto.jpg", {"-GPSLatitude=48.137", "-GPSLatitudeRef=N", "-Artist=Max Mustermann"});
    auto entries = pdf_hidden_entries(real_tools(), test::make_photo_pdf(dir, "Fotos.pdf", photo),
                                      run_process);
    EXPECT_TRUE(holds(entries, {"Eingebettete Bilder", "Artist", "Max Mustermann"}));
    // Matches by the start of the tag and leaves the value open, so the test does not depend on
    // how a coordinate is written out.
    EXPECT_TRUE(std::ranges::any_of(entries, [](const MetaItem& entry) {
        return entry.group == "Eingebettete Bilder" && entry.tag.starts_with("GPS Latitude");
    }));
    // The photo was read from a private folder that is gone.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("blanko-pdf-"));
}

TEST(PdfObjects, reading_shows_what_attached_files_say_and_lists_those_no_road_takes) {
    TempDir dir;
    auto entries = pdf_hidden_entries(real_tools(), test::make_invoice_pdf(dir), run_process);
    // The whole list as text, printed when a check fails, to show which entries came out instead.
    std::string listed;
    for (const auto& item : entries)
        listed += item.group + " · " + item.tag + ": " + item.value + "\n";
    // The attachment's name in brackets keeps entries of different attachments apart. It is the
    // last part of the stored path: C:\Users\erika\Bilder\foto.jpg gives foto.jpg, while the full
    // path is an entry of its own.
    for (const MetaItem& wanted : std::vector<MetaItem>{
             {"Anhänge", "Artist (foto.jpg)", "Max Mustermann"},
             {"Anhänge", "Pfad (foto.jpg)", "C:\\Users\\erika\\Bilder\\foto.jpg"},
             {"Anhänge", "Beschreibung (foto.jpg)", "Urlaub bei Erika"},
             {"Anhänge", "Datum (foto.jpg)", "2023:09:10 11:12:13Z"},
             {"Anhänge", "Datum (Gehaltsliste.csv)", "2023:09:11 11:12:13Z"},
             {"Anhänge", "Author (Anlage.pdf)", "Max Mustermann"},
             {"Eingebettete Dateien", "Dateiname", "Gehaltsliste.csv"},
             // Attached to the attached document: one level deeper than cleaning goes.
             {"Eingebettete Dateien", "Dateiname (Anlage.pdf)", "innen.jpg"},
         })
        EXPECT_TRUE(holds(entries, wanted))
            << wanted.group << " · " << wanted.tag << ": " << wanted.value << "\n"
            << listed;
    EXPECT_TRUE(std::ranges::any_of(entries, [](const MetaItem& entry) {
        return entry.group == "Anhänge" && entry.tag.starts_with("GPS Latitude") &&
               entry.tag.ends_with("(foto.jpg)");
    })) << listed;
    // Which tag of the letter holds the name is left open; the value has to contain it.
    EXPECT_TRUE(std::ranges::any_of(entries, [](const MetaItem& entry) {
        return entry.group == "Anhänge" && entry.tag.ends_with("(Brief.docx)") &&
               entry.value.find("Marchant") != std::string::npos;
    })) << listed;
}

TEST(PdfObjects, reading_shows_who_signed_where_when_and_why) {
    TempDir dir;
    auto entries =
        pdf_hidden_entries(real_tools(), test::make_signed_pdf(dir, "Signiert.pdf"), run_process);
    const std::vector<MetaItem> expected{
        {"Signatur", "Unterzeichner", "Max Mustermann"},
        {"Signatur", "Datum", "2024:03:15 10:15:00+01:00"},
        {"Signatur", "Ort", "Hamburg"},
        {"Signatur", "Grund", "Einverstanden"},
        {"Signatur", "Kontakt", "max@example.org"},
    };
    // The signature that grants the permissions is the field's: listed once.
    EXPECT_EQ(entries.size(), expected.size());
    // The five expected entries differ from one another, so a list of five in which each of them
    // is found is exactly this list.
    for (const MetaItem& wanted : expected)
        EXPECT_TRUE(holds(entries, wanted)) << wanted.tag << ": " << wanted.value;
    // An unsigned signature field says nothing.
    auto contract =
        pdf_hidden_entries(real_tools(), test::make_contract_pdf(dir, "Vertrag.pdf"), run_process);
    // Searches by group instead of comparing sizes, as the contract has entries of other groups.
    EXPECT_FALSE(std::ranges::any_of(
        contract, [](const MetaItem& entry) { return entry.group == "Signatur"; }));
}

TEST(PdfObjects, only_plain_documents_are_left_to_ghostscript) {
    TempDir dir;
    std::string photo = test::make_jpeg(dir, "foto.jpg");
    struct Case {
        std::string path;
        bool plain;
    };
    // A photo alone leaves a document plain. The last path is never created: a file that cannot be
    // read counts as not plain, so a failed look keeps a document away from Ghostscript.
    for (const auto& [path, plain] : std::vector<Case>{
             {test::make_pdf(dir, "Text.pdf"), true},
             {test::make_photo_pdf(dir, "Foto.pdf", photo), true},
             {test::make_scan_pdf(dir, "Scan.pdf"), false},
             {test::make_contract_pdf(dir, "Vertrag.pdf"), false},
             {dir / "fehlt.pdf", false},
         }) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ghostscript_keeps_everything(path), plain);
    }
}

}  // namespace
}  // namespace blanko
