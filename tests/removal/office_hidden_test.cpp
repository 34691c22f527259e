// What Office documents hide beneath their properties: listed when read,
// gone in every byte when cleaned, the content kept.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <ctime>
#include <set>

#include "reading/reading.h"
#include "removal/package_xml.h"
#include "removal/pipeline.h"
#include "removal/removal.h"
#include "support/package_fixtures.h"
#include "support/reports.h"
#include "support/test_support.h"

namespace blanko {
namespace {

using test::clean_in_place;
using test::kPlantedInOffice;
using test::listed;
using test::lists;
using test::read_one;
using test::scan_data;
using test::TempDir;
using test::unpack;

// Only reads, never cleans. The triples below are a minimum: each one must be listed, but further
// items do not fail the test, so a newly recognised kind of hidden data needs no change here. That
// nothing is left over after cleaning is settled by the byte search further down.
TEST(OfficeHidden, reading_a_letter_lists_what_it_hides_in_german_groups) {
    TempDir dir;
    auto report = read_one(test::make_office_letter(dir));
    ASSERT_FALSE(report.error) << *report.error;
    // Group, tag and value as the report words them. Where a finding comes from an embedded
    // picture, the tag carries the picture's file name in brackets, which keeps the two "Artist"
    // entries of image1.jpeg and thumbnail.jpeg apart. Editing sessions are not listed one by one
    // but summed up in a single line with their number, here 2.
    const std::vector<std::tuple<std::string, std::string, std::string>> expected{
        {"Kommentare", "Autor", "Alex Marchant"},
        {"Kommentare", "Initialen", "AM"},
        {"Kommentare", "Datum", "2024-03-05T10:11:00Z"},
        {"Kommentare", "Text", "Bitte prüfen"},
        {"Änderungen", "Autor", "Alex Marchant"},
        {"Änderungen", "Datum", "2024-03-06T09:01:00Z"},
        {"Änderungen", "Gelöschter Text", "Geheimer Satz."},
        {"Personen", "Name", "Alex Marchant"},
        {"Personen", "Benutzerkennung", "S-1-5-21-4711"},
        {"Vorlage", "Pfad",
         "file:///C:\\Users\\alex.marchant\\AppData\\Roaming\\Microsoft\\Templates\\Normal.dotm"},
        {"Dokumentvariablen", "Text", "Kunde: Geheimkunde GmbH"},
        {"Bearbeitungssitzungen", "Sitzungskennungen des Geräts",
         "2 Kennungen, die Dokumente desselben Computers verbinden"},
        {"Eingebettete XML-Teile", "Text", "Alex Marchant"},
        {"Eingebettete Bilder", "Model (image1.jpeg)", "Kamera X"},
        {"Eingebettete Bilder", "Artist (image1.jpeg)", "Alex Marchant"},
        {"Eingebettete Bilder", "Artist (thumbnail.jpeg)", "Alex Marchant"},
    };
    // EXPECT, not ASSERT, so that one run names every missing triple; the whole list is printed
    // beside it to show what was reported instead.
    for (const auto& [group, tag, value] : expected)
        EXPECT_TRUE(lists(report, group, tag, value))
            << group << " | " << tag << " | " << value << "\nlisted:\n"
            << listed(report.private_items);
    // The GPS entries are matched by the start and end of their tag, so the test depends neither
    // on how many there are nor on how their coordinates are formatted. One entry that fits is
    // enough.
    EXPECT_TRUE(std::ranges::any_of(report.private_items, [](const MetaItem& item) {
        return item.group == "Eingebettete Bilder" && item.tag.starts_with("GPS") &&
               item.tag.ends_with("(image1.jpeg)");
    })) << listed(report.private_items);
    // ExifTool's own entries stay as they are.
    EXPECT_TRUE(std::ranges::any_of(report.private_items, [](const MetaItem& item) {
        // The group is ExifTool's own name, not one of the German groups above: the additional
        // findings must not displace or rename what the tag reader reports by itself.
        return item.group == "XMP-dc" && item.value == "Alex Marchant";
    })) << listed(report.private_items);
}

// One kind of document together with the function that builds it, so that a single test body can
// run over all of them.
struct Fixture {
    const char* what;
    // Takes the folder and the file name and returns the path of the document built. Default
    // arguments are not available through a function pointer, so the name must be passed here
    // although other tests call make_office_letter with the folder alone.
    std::string (*make)(const TempDir&, std::string_view);
    // Passed to make and later compared with the folder's entries, where it must be the only one
    // left.
    std::string name;
};

// A new kind of document is covered by the byte search below as soon as it has a row here; its
// planted texts must then be in kPlantedInOffice, since only those are searched for.
const std::vector<Fixture> kFixtures{
    {"a Word letter", test::make_office_letter, "Brief.docx"},
    {"an Excel workbook", test::make_office_workbook, "Tabelle.xlsx"},
    {"a PowerPoint presentation", test::make_office_presentation, "Folien.pptx"},
};

// Every relationship of the package leads to a part that is there, and
// every part has a content type.
void expect_consistent(const std::map<std::string, std::string>& parts) {
    // at() throws when the content types are absent, so this helper suits only packages that carry
    // that part. An ASSERT in here ends just this helper; the calling test runs on, marked as
    // failed.
    auto types_part = parse_xml(parts.at("[Content_Types].xml"));
    ASSERT_TRUE(types_part.has_value());
    auto types = opc::content_types(types_part->get());
    for (const auto& [name, bytes] : parts) {
        SCOPED_TRACE(name);
        // The list of content types has no entry for itself, and it has already been parsed above.
        if (name == "[Content_Types].xml") continue;
        EXPECT_TRUE(types.of(name).has_value()) << "no content type";
        // Other parts, pictures and embedded files among them, need not be XML, so they are
        // checked for a content type only.
        if (name.ends_with(".xml") || name.ends_with(".rels")) {
            EXPECT_TRUE(is_well_formed(bytes)) << bytes;
        }
        // From here on only relationship parts matter. The source is the part whose relationships
        // they hold: for word/_rels/document.xml.rels that is word/document.xml.
        auto source = opc::source_part_of(name);
        if (!source) continue;
        auto document = parse_xml(bytes);
        ASSERT_TRUE(document.has_value());
        for (const auto& relationship : opc::relationships(document->get())) {
            // An external target is an address outside the package, so there is no part to look
            // for.
            if (relationship.external) continue;
            // Targets are relative to the folder of the source part: "../customXml/item1.xml" seen
            // from word/document.xml means customXml/item1.xml, while "/meta/core.xml" counts from
            // the root of the package. The result has to be a plain entry name, because it is
            // looked up among the keys of parts. The check runs in this direction only; a part
            // that nothing refers to does not fail it.
            auto target = opc::resolve_target(*source, relationship.target);
            ASSERT_TRUE(target.has_value());
            EXPECT_TRUE(parts.contains(*target)) << relationship.target;
        }
    }
}

// Three views must agree for each document: the outcome of the cleaning, the unpacked bytes and a
// fresh reading. The bytes are the strictest, since they also show traces that the reader does not
// list.
TEST(OfficeHidden, a_cleaned_document_holds_nothing_planted_in_any_byte_of_any_part) {
    for (const auto& fixture : kFixtures) {
        SCOPED_TRACE(fixture.what);
        TempDir dir;
        std::string path = fixture.make(dir, fixture.name);
        auto before = read_one(path);
        // Without this the comparison of counts below could hold as 0 equals 0 and prove nothing.
        ASSERT_FALSE(before.private_items.empty());

        auto outcome = clean_in_place(path);
        ASSERT_TRUE(outcome.has_value()) << outcome.error();
        EXPECT_EQ(outcome->remaining.size(), 0u) << listed(outcome->remaining);
        // What cleaning counts as removed must be exactly what reading listed before. An item that
        // only one of the two knows about shows up here as a difference.
        EXPECT_EQ(outcome->removed, before.private_items.size());
        // The document is cleaned in place, so no temporary or second file may stay beside it.
        EXPECT_EQ(test::folder_entries(dir.path()), std::vector<std::string>{fixture.name});

        // Members are searched after unpacking, because a planted text would not be recognisable
        // in compressed data.
        auto parts = unpack(path);
        ASSERT_FALSE(parts.empty());
        // Every member unpacked, the embedded photos' bytes among them.
        for (const auto& [name, bytes] : parts)
            for (const auto& planted : kPlantedInOffice)
                EXPECT_EQ(bytes.find(planted), std::string::npos)
                    << "\"" << planted << "\" is still in " << name;
        // Removing parts can leave relationships or content types that point nowhere, which the
        // search for planted texts would not notice.
        expect_consistent(parts);
        // Reads the file anew instead of relying on outcome->remaining, which the cleaning itself
        // reported.
        auto after = read_one(path);
        EXPECT_TRUE(after.private_items.empty()) << listed(after.private_items);
    }
}

TEST(OfficeHidden, reading_shows_the_mail_merge_pictures_embedded_workbook_and_ole_object) {
    TempDir dir;
    auto report = read_one(test::make_office_letter_with_objects(dir));
    ASSERT_FALSE(report.error) << *report.error;
    const std::string source = "file:///C:\\Users\\alex.marchant\\Serienbrief\\Kunden.xlsx";
    // Findings inside the embedded workbook carry that workbook's name in brackets behind the tag,
    // so they cannot be confused with those of the letter. The OLE object is reported only by its
    // file name.
    const std::vector<std::tuple<std::string, std::string, std::string>> expected{
        {"Serienbrief", "Pfad", source},
        {"Serienbrief", "Verbindung",
         "Provider=Microsoft.ACE.OLEDB.12.0;User ID=Admin;Data "
         "Source=C:\\Users\\alex.marchant\\Serienbrief\\Kunden.xlsx;Mode=Read"},
        {"Serienbrief", "Abfrage", "SELECT * FROM `Tabelle1$`"},
        {"Eingebettete Bilder", "Artist (image2.tiff)", "Alex Marchant"},
        {"Eingebettete Objekte", "Dateiname", "oleObject1.bin"},
        // What the embedded workbook hides, by its name.
        {"Kommentare", "Autor (Microsoft_Excel_Worksheet.xlsx)", "Alex Marchant"},
        {"Speicherort", "Pfad (Microsoft_Excel_Worksheet.xlsx)",
         "C:\\Users\\alex.marchant\\Documents\\"},
    };
    for (const auto& [group, tag, value] : expected)
        EXPECT_TRUE(lists(report, group, tag, value))
            << group << " | " << tag << " | " << value << "\nlisted:\n"
            << listed(report.private_items);
    // The tag in front of the bracket is left open; what counts is that the embedded workbook's
    // own properties are listed under embedded objects with their value.
    EXPECT_TRUE(std::ranges::any_of(report.private_items, [](const MetaItem& item) {
        return item.group == "Eingebettete Objekte" &&
               item.tag.ends_with("(Microsoft_Excel_Worksheet.xlsx)") &&
               item.value == "Alex Marchant";
    })) << listed(report.private_items);
}

// Three treatments meet in one document: the OLE object and the BMP stay byte for byte, the TIFF
// and the embedded workbook are cleaned, and the mail merge is dropped altogether.
TEST(OfficeHidden, cleaning_drops_the_mail_merge_cleans_pictures_and_the_embedded_workbook) {
    TempDir dir;
    std::string path = test::make_office_letter_with_objects(dir);
    // Both copies have to be taken before the cleaning, which overwrites the document at the same
    // path.
    const auto ole_object = unpack(path)["word/embeddings/oleObject1.bin"];
    const auto bmp = unpack(path)["word/media/image3.bmp"];
    auto outcome = clean_in_place(path);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    // The OLE object stays, shown by its name.
    ASSERT_EQ(outcome->remaining.size(), 1u) << listed(outcome->remaining);
    // Indexing is fine here because the ASSERT above has fixed the size at 1.
    EXPECT_EQ(outcome->remaining[0].group, "Eingebettete Objekte");
    EXPECT_EQ(outcome->remaining[0].value, "oleObject1.bin");
    // Has to come before the picture and the workbook are written to the same folder further down,
    // or the list would hold more than the letter.
    EXPECT_EQ(test::folder_entries(dir.path()), std::vector<std::string>{"Serienbrief.docx"});

    auto parts = unpack(path);
    EXPECT_EQ(parts["word/embeddings/oleObject1.bin"], ole_object);
    EXPECT_EQ(parts["word/media/image3.bmp"], bmp);
    // Dropping the relationships alone is not enough: the mailMerge element in the settings would
    // still refer to them.
    EXPECT_EQ(parts["word/settings.xml"].find("mailMerge"), std::string::npos);
    // Its only relationships were the mail merge's.
    EXPECT_FALSE(parts.contains("word/_rels/settings.xml.rels"));
    for (const auto& [name, bytes] : parts) {
        // This part is kept unchanged and reported as remaining, so what was planted in it may
        // still be there.
        if (name == "word/embeddings/oleObject1.bin") continue;
        for (const auto& planted : test::kPlantedInMailMerge)
            EXPECT_EQ(bytes.find(planted), std::string::npos)
                << "\"" << planted << "\" is still in " << name;
    }
    expect_consistent(parts);

    // The TIFF is read back with the real tools, because a tag outside the list of planted texts
    // would escape the search above. They read from a path, hence the file.
    std::string picture = dir / "bild.tiff";
    test::write_file(picture, parts["word/media/image2.tiff"]);
    auto picture_tags = read_tags(test::real_tools(), picture);
    ASSERT_TRUE(picture_tags.has_value());
    EXPECT_TRUE(picture_tags->private_items.empty()) << listed(picture_tags->private_items);

    // The embedded workbook is itself a compressed package. The search above saw only its
    // compressed bytes, so it is written out and unpacked for a search of its own.
    std::string workbook = dir / "Tabelle.xlsx";
    test::write_file(workbook, parts["word/embeddings/Microsoft_Excel_Worksheet.xlsx"]);
    auto workbook_parts = unpack(workbook);
    // Shows that the workbook still has its content; searching an empty set of parts would find
    // nothing and pass.
    ASSERT_TRUE(workbook_parts.contains("xl/worksheets/sheet1.xml"));
    for (const auto& [name, bytes] : workbook_parts)
        for (const auto& planted : kPlantedInOffice)
            EXPECT_EQ(bytes.find(planted), std::string::npos)
                << "\"" << planted << "\" is still in the workbook's " << name;
    // The embedded package was rewritten as well and must hold together by the same rules as the
    // outer one.
    expect_consistent(workbook_parts);
}

// The nesting is Anschreiben.docx, in it Serienbrief.docx, and in that a workbook and an OLE
// object. The cleaning reaches Serienbrief.docx; what lies within it is named as remaining and not
// opened.
TEST(OfficeHidden, an_embedded_document_is_cleaned_one_level_deep_and_deeper_ones_are_listed) {
    TempDir dir;
    TempDir inner;
    // The inner letter is built in a folder of its own, so the outer folder starts with the outer
    // document alone.
    std::string path = test::make_office_letter_embedding(
        dir, "Anschreiben.docx", test::make_office_letter_with_objects(inner));
    auto outcome = clean_in_place(path);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    // The embedded letter's own workbook and OLE object stay, by name.
    std::set<std::string> remaining;
    // Flattened to one text per item and kept in a set, so the order of the report does not
    // matter. The bracket in each tag names the embedded letter that holds the object.
    for (const auto& item : outcome->remaining)
        remaining.insert(item.group + " | " + item.tag + " | " + item.value);
    EXPECT_EQ(remaining, (std::set<std::string>{
                             "Eingebettete Objekte | Dateiname (Serienbrief.docx) | oleObject1.bin",
                             "Eingebettete Objekte | Dateiname (Serienbrief.docx) | "
                             "Microsoft_Excel_Worksheet.xlsx"}));

    std::string letter = dir / "Serienbrief.docx";
    // Takes the first level out after cleaning; its settings must have lost the mail merge just as
    // those of an outer letter do.
    test::write_file(letter, unpack(path)["word/embeddings/Serienbrief.docx"]);
    auto parts = unpack(letter);
    ASSERT_TRUE(parts.contains("word/document.xml"));
    EXPECT_EQ(parts["word/settings.xml"].find("mailMerge"), std::string::npos);
    // One level deeper, the workbook is as it was.
    std::string workbook = dir / "Tabelle.xlsx";
    // Takes the second level out of the first.
    test::write_file(workbook, parts["word/embeddings/Microsoft_Excel_Worksheet.xlsx"]);
    // Here the planted name must still be found. It marks the limit of the depth: if cleaning went
    // further down, this line would fail along with the list of remaining items above.
    EXPECT_NE(unpack(workbook)["xl/persons/person.xml"].find("Alex Marchant"), std::string::npos);
}

// The counterpart to the byte search: that one shows what has gone, this one that the cleaning did
// not simply throw content away.
TEST(OfficeHidden, cleaning_keeps_the_text_accepts_the_changes_and_keeps_the_photos_pixels) {
    TempDir dir;
    std::string path = test::make_office_letter(dir);
    // Taken before cleaning, as the reference for the photo's pixels below.
    auto original = unpack(path);
    ASSERT_TRUE(clean_in_place(path).has_value());
    auto parts = unpack(path);

    auto document = parse_xml(parts.at("word/document.xml"));
    ASSERT_TRUE(document.has_value());
    // Compares the complete text, so both directions count: the tracked insertion "neu eingefügt."
    // stays as ordinary text, and the tracked deletion "Geheimer Satz." does not come back.
    EXPECT_EQ(text_content(xmlDocGetRootElement(document->get())),
              "Sehr geehrte Damen und Herren, neu eingefügt.");
    const std::string& main = parts.at("word/document.xml");
    // The space after "w:ins" and "w:del" is needed: without it the search would also hit ordinary
    // elements whose names begin alike, such as w:instrText.
    for (std::string_view gone : {"commentRangeStart", "commentReference", "w:ins ", "w:del ",
                                  "rPrChange", "rsid", "Kommentarzeichen"})
        EXPECT_EQ(main.find(gone), std::string::npos) << gone << " in\n" << main;
    EXPECT_NE(main.find("<w:b/>"), std::string::npos) << "the bold formatting stays";
    // The reference to the picture keeps its id. Relationships that stay must not be renumbered
    // unless every use of them is changed too.
    EXPECT_NE(main.find(R"(r:embed="rId9")"), std::string::npos);

    // Relationship parts go as well, not just the parts they served. The one for settings.xml must
    // go although settings.xml itself stays, as the next check shows.
    for (std::string_view removed :
         {"word/comments.xml", "word/commentsExtended.xml", "word/people.xml",
          "docProps/thumbnail.jpeg", "customXml/item1.xml", "customXml/itemProps1.xml",
          "customXml/_rels/item1.xml.rels", "word/_rels/settings.xml.rels"})
        EXPECT_FALSE(parts.contains(std::string(removed))) << removed;
    const std::string& settings = parts.at("word/settings.xml");
    // An ordinary setting survives, so the part was edited and not replaced by an empty one.
    EXPECT_NE(settings.find("defaultTabStop"), std::string::npos) << settings;

    const std::string& photo = parts.at("word/media/image1.jpeg");
    // Only the image data is compared, not the whole file, since the metadata around it is meant
    // to change. Equal data means the picture was not encoded again.
    EXPECT_EQ(scan_data(photo), scan_data(original.at("word/media/image1.jpeg")));
    // Two empty results would also be equal, so the comparison above needs this.
    EXPECT_FALSE(scan_data(photo).empty());
    TempDir look;
    test::write_file(look / "image1.jpeg", photo);
    // Runs ExifTool directly, apart from the program's own reading. With -s and -G1 each line
    // shows group and short tag name, so "GPS" would appear in either.
    std::string tags = test::run_ok("/usr/bin/exiftool", {"-s", "-G1", look / "image1.jpeg"});
    EXPECT_EQ(tags.find("GPS"), std::string::npos) << tags;
}

// The notes' drawing is tied to the sheet by an element, so part and element must go together
// while the sheet's other content stays.
TEST(OfficeHidden, a_workbook_keeps_its_sheet_and_page_setup_and_loses_the_notes_drawing) {
    TempDir dir;
    std::string path = test::make_office_workbook(dir);
    ASSERT_TRUE(clean_in_place(path).has_value());
    auto parts = unpack(path);
    EXPECT_FALSE(parts.contains("xl/drawings/vmlDrawing1.vml"));
    const std::string& sheet = parts.at("xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("<t>Umsatz</t>"), std::string::npos) << sheet;
    // Matches the whole element, so a missing or additional attribute fails the test as well.
    EXPECT_NE(sheet.find(R"(<pageSetup paperSize="9" orientation="portrait"/>)"), std::string::npos)
        << sheet;
    // Left in place, this element would refer to the drawing that has just been removed.
    EXPECT_EQ(sheet.find("legacyDrawing"), std::string::npos) << sheet;
    EXPECT_EQ(parts.at("xl/workbook.xml").find("AlternateContent"), std::string::npos);
    EXPECT_NE(parts.at("xl/workbook.xml").find("Tabelle1"), std::string::npos);
}

// A rewritten entry stamped with the current time would tell when the document was cleaned and
// which parts were touched.
TEST(OfficeHidden, rewritten_parts_carry_the_packages_own_time_not_the_time_of_cleaning) {
    TempDir dir;
    std::string path = test::make_office_letter(dir);
    ASSERT_TRUE(clean_in_place(path).has_value());
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    // Equal times fall together in a set, so a size of 1 further down means that every entry has
    // the same time, rewritten or copied.
    std::set<std::time_t> times;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t info;
        ASSERT_EQ(zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &info), 0);
        times.insert(info.mtime);
    }
    // Closes the archive without writing, which suits one opened only for reading.
    zip_discard(archive);
    ASSERT_EQ(times.size(), 1u);
    std::tm fields{};
    std::time_t only = *times.begin();
    // ZIP entries store local time without a zone, and libzip converts it with the local zone;
    // localtime_r undoes exactly that, so the date holds in whatever zone the test runs.
    localtime_r(&only, &fields);
    // tm_year counts from 1900 and tm_mon from 0: the stored 119 and 4 stand for 2019 and May.
    EXPECT_EQ(fields.tm_year + 1900, 2019);
    EXPECT_EQ(fields.tm_mon + 1, 5);
    EXPECT_EQ(fields.tm_mday, 6);
}

// The properties lie at meta/core.xml, and only the relationship of the core-properties type in
// _rels/.rels leads there. A search by the usual name docProps/core.xml would miss them.
TEST(OfficeHidden, core_properties_at_another_name_are_found_listed_and_emptied) {
    TempDir dir;
    std::string path = dir / "Bericht.docx";
    const std::string core =
        R"(<?xml version="1.0" encoding="UTF-8"?><cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:creator>Alex Marchant</dc:creator><dc:title>Geheimkunde</dc:title></cp:coreProperties>)";
    // The target "/meta/core.xml" begins with a slash and "word/document.xml" does not, so both
    // spellings have to be resolved to entry names.
    test::write_package(
        path,
        {{"[Content_Types].xml",
          R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/></Types>)"},
         {"_rels/.rels",
          R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="/meta/core.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)"},
         {"meta/core.xml", core},
         {"word/document.xml",
          R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>Text</w:t></w:r></w:p></w:body></w:document>)"}});
    auto report = read_one(path);
    EXPECT_TRUE(lists(report, "Dokumenteigenschaften", "Autor", "Alex Marchant"))
        << listed(report.private_items);
    EXPECT_TRUE(lists(report, "Dokumenteigenschaften", "Titel", "Geheimkunde"))
        << listed(report.private_items);
    auto outcome = clean_in_place(path);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_TRUE(outcome->remaining.empty());
    auto parts = unpack(path);
    // The part is emptied, not removed: at() would throw if it were gone, and the relationship
    // would then lead nowhere.
    EXPECT_EQ(parts.at("meta/core.xml").find("Marchant"), std::string::npos);
    EXPECT_NE(parts.at("word/document.xml").find("<w:t>Text</w:t>"), std::string::npos);
}

// A package of a main part and custom XML items, each with its properties.
std::vector<test::PackagePart> package_with_items(const std::string& main_part,
                                                  const std::vector<std::string>& items) {
    // Left open on purpose: each use appends its relationships and the closing tag itself.
    const std::string rels_open =
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    const std::string office =
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // The list holds no [Content_Types].xml, so expect_consistent, which requires that part,
    // cannot be applied to a package built from it.
    std::vector<test::PackagePart> parts{
        {"_rels/.rels", rels_open + R"(<Relationship Id="rId1" Type=")" + office +
                            R"(officeDocument" Target="word/document.xml"/></Relationships>)"},
        {"word/document.xml", main_part}};
    std::string main_relationships = rels_open;
    // Parts are numbered from 1: items[0] becomes customXml/item1.xml with itemProps1.xml, and the
    // main part refers to it as rId1.
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string number = std::to_string(i + 1);
        // The target is seen from word/, hence the step up before customXml.
        main_relationships += R"(<Relationship Id="rId)" + number + R"(" Type=")" + office +
                              R"(customXml" Target="../customXml/item)" + number + R"(.xml"/>)";
        parts.push_back({"customXml/item" + number + ".xml", items[i]});
        // The number fills the last of the eight digits in the id's first group: 1 gives
        // {00000001-AAAA-...}. With a tenth item the group would have nine digits, so at most nine
        // items make well-formed ids.
        parts.push_back(
            {"customXml/itemProps" + number + ".xml",
             R"(<ds:datastoreItem xmlns:ds="http://schemas.openxmlformats.org/officeDocument/2006/customXml" ds:itemID="{0000000)" +
                 number + R"(-AAAA-BBBB-CCCC-DDDDDDDDDDDD}"/>)"});
        // The id of an item is reached only through this relationship, from the item to its
        // properties, so a content control's binding can be matched to its item.
        parts.push_back({"customXml/_rels/item" + number + ".xml.rels",
                         rels_open + R"(<Relationship Id="rId1" Type=")" + office +
                             R"(customXmlProps" Target="itemProps)" + number +
                             R"(.xml"/></Relationships>)"});
    }
    // Added after the loop because it collects one relationship from each item.
    parts.push_back({"word/_rels/document.xml.rels", main_relationships + "</Relationships>"});
    return parts;
}

// Item 1 is bound to a content control, item 2 is a bibliography, and item 3 is neither. Only the
// third may be listed and removed; without the first, the control would lose its data.
TEST(OfficeHidden, custom_xml_that_content_controls_bind_to_or_a_bibliography_stays) {
    TempDir dir;
    std::string path = dir / "Vertrag.docx";
    // The binding spells the id in lower case, "{00000001-aaaa-...", while the item's properties
    // have it in upper case. The two must be matched without regard to case, or item 1 would be
    // taken for unused.
    const std::string document =
        R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
        R"(<w:sdt><w:sdtPr><w:dataBinding w:xpath="/Vertrag/Partei" )"
        R"(w:storeItemID="{00000001-aaaa-bbbb-cccc-dddddddddddd}"/></w:sdtPr><w:sdtContent><w:p><w:r>)"
        R"(<w:t>Beispiel AG</w:t></w:r></w:p></w:sdtContent></w:sdt></w:body></w:document>)";
    test::write_package(
        path,
        package_with_items(
            document,
            {"<Vertrag><Partei>Beispiel AG</Partei></Vertrag>",
             R"(<b:Sources xmlns:b="http://schemas.openxmlformats.org/officeDocument/2006/bibliography"><b:Source><b:Author>Goethe</b:Author></b:Source></b:Sources>)",
             "<Ablage><Sachbearbeiter>Alex Marchant</Sachbearbeiter></Ablage>"}));
    auto report = read_one(path);
    EXPECT_TRUE(lists(report, "Eingebettete XML-Teile", "Text", "Alex Marchant"))
        << listed(report.private_items);
    // What is listed must agree with what is removed: the text of an item that stays is not shown
    // as hidden data.
    EXPECT_FALSE(lists(report, "Eingebettete XML-Teile", "Text", "Beispiel AG"))
        << listed(report.private_items);
    ASSERT_TRUE(clean_in_place(path).has_value());
    auto parts = unpack(path);
    for (std::string_view kept : {"customXml/item1.xml", "customXml/itemProps1.xml",
                                  "customXml/item2.xml", "customXml/_rels/item2.xml.rels"})
        EXPECT_TRUE(parts.contains(std::string(kept))) << kept;
    for (std::string_view gone :
         {"customXml/item3.xml", "customXml/itemProps3.xml", "customXml/_rels/item3.xml.rels"})
        EXPECT_FALSE(parts.contains(std::string(gone))) << gone;
    // The main part must not keep a relationship to the item that is gone.
    EXPECT_EQ(parts.at("word/_rels/document.xml.rels").find("item3"), std::string::npos);
    EXPECT_NE(parts.at("word/document.xml").find("Beispiel AG"), std::string::npos);
}

// Refusing is the right result here: a part that cannot be parsed and written back reliably could
// damage the document or keep hidden data unnoticed.
TEST(OfficeHidden, a_package_that_cannot_be_rewritten_soundly_is_refused_and_left_as_it_was) {
    // The first document never closes its elements. The second is well formed but takes its text
    // from an entity declared in its document type, so the text is not where an edit of the
    // elements would look.
    const std::vector<std::pair<const char*, std::string>> cases{
        {"a part to edit that is not well formed", "<w:document><w:body>"},
        {"a part that declares a document type",
         R"(<?xml version="1.0"?><!DOCTYPE w:document [<!ENTITY a "Alex">]><w:document>&a;</w:document>)"},
    };
    for (const auto& [what, document] : cases) {
        SCOPED_TRACE(what);
        TempDir dir;
        std::string path = dir / "Brief.docx";
        // The core properties are there to be cleaned, so there is work that could be done. It
        // must not be done in part: one part that fails stops the whole document.
        test::write_package(
            path, {{"docProps/core.xml", "<c>Alex Marchant</c>"}, {"word/document.xml", document}});
        std::string before = test::read_file(path);
        auto outcome = clean_in_place(path);
        ASSERT_FALSE(outcome.has_value());
        // Only the start is fixed, with the name of the part at fault; the reason in the bracket
        // is left open.
        EXPECT_TRUE(
            outcome.error().starts_with("Nicht bereinigt, die Datei ist unverändert: der "
                                        "Teil „word/document.xml“ lässt sich nicht "
                                        "sicher bearbeiten ("))
            << outcome.error();
        // Unchanged means byte for byte, not merely the same content.
        EXPECT_EQ(test::read_file(path), before);
        EXPECT_EQ(test::folder_entries(dir.path()), std::vector<std::string>{"Brief.docx"});
    }
}

}  // namespace
}  // namespace blanko
