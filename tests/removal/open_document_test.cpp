// OpenDocument packages: what they hide listed when read, gone in every byte
// when cleaned, the content and the package's form kept.
#include "removal/open_document.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <ctime>
#include <set>

#include "reading/reading.h"
#include "removal/package_xml.h"
#include "removal/pipeline.h"
#include "removal/removal.h"
#include "removal/working_file.h"
#include "support/package_fixtures.h"
#include "support/reports.h"
#include "support/test_support.h"
#include "system/replacement.h"
#include "texts.h"

namespace blanko {
namespace {

using test::clean_in_place;
using test::kPlantedInOpenDocument;
using test::listed;
using test::lists;
using test::read_one;
using test::scan_data;
using test::TempDir;
using test::unpack;

// Attributes are looked up by this namespace and not by the prefix "manifest:", which a package
// may choose freely.
constexpr std::string_view kManifestNamespace =
    "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";

// What expect_sound needs of a ZIP entry, copied out so that it outlives the archive it was read
// from.
struct StoredEntry {
    std::string name;
    zip_uint16_t method = 0;
    std::time_t modified = 0;
};

std::vector<StoredEntry> entries_of(const std::string& path) {
    std::vector<StoredEntry> entries;
    int error = 0;
    // ZIP_CHECKCONS adds libzip's stricter consistency checks, so a package whose directory and
    // headers disagree fails to open. The list then comes back empty, which stops expect_sound at
    // its first assertion.
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    EXPECT_NE(archive, nullptr) << path << " is no valid ZIP package";
    if (!archive) return entries;
    // Entries are collected in the archive's index order; expect_sound relies on this when it
    // takes entries[0] for the first one.
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t info;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &info);
        // info.name points into memory the archive owns, so it becomes a std::string before
        // zip_discard releases it.
        entries.push_back({info.name, info.comp_method, info.mtime});
    }
    zip_discard(archive);
    return entries;
}

// A package readers open: "mimetype" first and stored, every XML part well
// formed, every path the manifest lists there, every entry at 1980-01-01.
void expect_sound(const std::string& path) {
    auto entries = entries_of(path);
    // A failed ASSERT leaves only this function, not the test that called it; here it also
    // protects the access to entries[0].
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].name, "mimetype");
    EXPECT_EQ(entries[0].method, ZIP_CM_STORE);
    for (const auto& entry : entries) {
        std::tm fields{};
        // ZIP stores DOS times without a zone and libzip turns them into time_t as local time.
        // Converting back with localtime_r gives the stored fields in whatever zone the test runs.
        localtime_r(&entry.modified, &fields);
        // For the expected date tm_year is 80, so 80 + 1900 = 1980; tm_mon counts from 0, so
        // January is 0. Hours and minutes are checked together as minutes since midnight, seconds
        // are not.
        EXPECT_EQ(fields.tm_year + 1900, 1980) << entry.name;
        EXPECT_EQ(fields.tm_mon, 0) << entry.name;
        EXPECT_EQ(fields.tm_mday, 1) << entry.name;
        EXPECT_EQ(fields.tm_hour * 60 + fields.tm_min, 0) << entry.name;
    }
    auto parts = unpack(path);
    for (const auto& [name, bytes] : parts) {
        if (name.ends_with(".xml")) {
            EXPECT_TRUE(is_well_formed(bytes)) << name;
        }
    }
    // at() throws when the package has no manifest, which fails the running test as well.
    auto manifest = parse_xml(parts.at("META-INF/manifest.xml"));
    ASSERT_TRUE(manifest.has_value());
    for (xmlNode* entry : child_elements(xmlDocGetRootElement(manifest->get()))) {
        // An entry without a path becomes the empty string; that equals no part's name, so the
        // entry is reported below.
        auto listed_path = attribute(entry, kManifestNamespace, "full-path").value_or("");
        // "/" stands for the package itself and has no part of its own.
        if (listed_path == "/") continue;
        // A path ending in "/" names a folder, which need not be an entry itself: "Object 1/" is
        // satisfied by a part such as "Object 1/meta.xml". Any other path must match a part's name
        // exactly.
        bool present = std::ranges::any_of(parts, [&](const auto& part) {
            return listed_path.ends_with('/') ? part.first.starts_with(listed_path)
                                              : part.first == listed_path;
        });
        EXPECT_TRUE(present) << listed_path;
    }
}

TEST(OpenDocument, reading_a_letter_lists_what_it_hides_in_german_groups) {
    TempDir dir;
    auto report = read_one(test::make_open_document_text(dir));
    ASSERT_FALSE(report.error) << *report.error;
    // Group, tag and value as the user sees them. Each row has to be listed, but further entries
    // do not fail the test, so the fixture may hide more than is named here.
    const std::vector<std::tuple<std::string, std::string, std::string>> expected{
        {"Kommentare", "Autor", "Alex Marchant"},
        {"Kommentare", "Initialen", "AM"},
        {"Kommentare", "Datum", "2024-03-05T10:11:00"},
        {"Kommentare", "Text", "Bitte prüfen"},
        {"Änderungen", "Autor", "Alex Marchant"},
        {"Änderungen", "Datum", "2024-03-06T09:01:00"},
        {"Änderungen", "Gelöschter Text", "Geheimer Satz."},
        {"Änderungen", "Text", "Entwurf für Geheimkunde"},
        {"Felder", "Autor", "Alex Marchant"},
        {"Felder", "Autor", "alex.marchant@example.org"},
        {"Felder", "Text", "Geheimkunde GmbH"},
        {"Felder", "Titel", "Angebot Geheimkunde"},
        {"Felder", "Initialen", "AM"},
        {"Druckereinstellungen", "Drucker", "Buero-Drucker"},
        {"Druckereinstellungen", "Drucker", "Fax-Geraet"},
        {"Speicherort", "Pfad", "file:///home/alex.marchant/Adressen.odb"},
        {"Bearbeitungssitzungen", "Sitzungskennungen des Geräts",
         "3 Kennungen, die Dokumente desselben Computers verbinden"},
        {"Dokumenteigenschaften", "Autor", "Alex Marchant"},
        {"Signatur", "Unterzeichner", "CN=Alex Marchant"},
        {"Signatur", "Datum", "2024-03-07T18:00:00"},
        {"Eingebettete Bilder", "Model (photo.jpg)", "Kamera X"},
        {"Eingebettete Bilder", "Artist (photo.jpg)", "Alex Marchant"},
    };
    for (const auto& [group, tag, value] : expected)
        EXPECT_TRUE(lists(report, group, tag, value))
            << group << " | " << tag << " | " << value << "\nlisted:\n"
            << listed(report.private_items);
    // Only the start of the tag is compared, since the photo's position can be listed under
    // several GPS tags.
    EXPECT_TRUE(std::ranges::any_of(report.private_items, [](const MetaItem& item) {
        return item.group == "Eingebettete Bilder" && item.tag.starts_with("GPS");
    })) << listed(report.private_items);
    // ExifTool's own entries of the properties stay as they are.
    for (std::string_view tag : {"Initial-creator", "Printed-by", "Template Href"})
        EXPECT_TRUE(std::ranges::any_of(
            report.private_items,
            [&](const MetaItem& item) { return item.group == "XMP-meta" && item.tag == tag; }))
            << tag << "\n"
            << listed(report.private_items);
    // What a frozen field shows is the document's text, not hidden.
    EXPECT_FALSE(std::ranges::any_of(
        report.private_items, [](const MetaItem& item) { return item.value == "Erika Beispiel"; }));
}

// A file name paired with the fixture that builds its package. The name is handed to the fixture,
// so one function serves several extensions, such as .odt and .ott.
struct Kind {
    std::string name;
    std::string (*make)(const TempDir&, std::string_view);
};

const std::vector<Kind> kKinds{
    {"Brief.odt", test::make_open_document_text},
    {"Vorlage.ott", test::make_open_document_text},
    {"Tabelle.ods", test::make_open_document_spreadsheet},
    {"Folien.odp", test::make_open_document_drawing},
    {"Folien.otp", test::make_open_document_drawing},
    {"Zeichnung.odg", test::make_open_document_drawing},
    {"Zeichnung.otg", test::make_open_document_drawing},
};

TEST(OpenDocument, a_cleaned_document_of_every_kind_holds_nothing_planted_in_any_byte_of_any_part) {
    for (const auto& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        TempDir dir;
        std::string path = kind.make(dir, kind.name);
        auto before = read_one(path);
        ASSERT_FALSE(before.error) << *before.error;
        // Proves that reading finds something planted before cleaning; otherwise an empty list
        // afterwards would say nothing.
        EXPECT_TRUE(lists(before, "Kommentare", "Autor", "Alex Marchant"))
            << listed(before.private_items);

        auto outcome = clean_in_place(path);
        ASSERT_TRUE(outcome.has_value()) << outcome.error();
        EXPECT_TRUE(outcome->remaining.empty()) << listed(outcome->remaining);
        // The number reported as removed has to be the number reading listed, so the two must
        // count the same items.
        EXPECT_EQ(outcome->removed, before.private_items.size());
        EXPECT_EQ(test::folder_entries(dir.path()), std::vector<std::string>{kind.name});

        // From here on the cleaner's own report is not relied on: every part is unpacked and
        // searched for each planted text, then the package's form is checked and the file is read
        // anew.
        auto parts = unpack(path);
        ASSERT_FALSE(parts.empty());
        // Every member unpacked, the embedded photo's bytes among them.
        for (const auto& [name, bytes] : parts)
            for (const auto& planted : kPlantedInOpenDocument)
                EXPECT_EQ(bytes.find(planted), std::string::npos)
                    << "\"" << planted << "\" is still in " << name;
        expect_sound(path);
        auto after = read_one(path);
        EXPECT_TRUE(after.private_items.empty()) << listed(after.private_items);
    }
}

TEST(OpenDocument, cleaning_accepts_the_changes_keeps_the_text_the_settings_and_the_photos_pixels) {
    TempDir dir;
    std::string path = test::make_open_document_text(dir);
    // Unpacked before cleaning, because the file is cleaned in place and the photo is compared
    // with its earlier bytes further down.
    auto original = unpack(path);
    ASSERT_TRUE(clean_in_place(path).has_value());
    auto parts = unpack(path);

    auto content = parse_xml(parts.at("content.xml"));
    ASSERT_TRUE(content.has_value());
    // The insertion "neu eingefügt" stays as ordinary text, while the deleted "Geheimer Satz." and
    // the comment's text are missing. text_content joins the paragraphs without a separator, hence
    // "eingefügt.Gezeichnet".
    EXPECT_EQ(text_content(xmlDocGetRootElement(content->get())),
              "Sehr geehrte Damen und Herren, neu eingefügt.Gezeichnet Erika Beispiel");
    const std::string& text = parts.at("content.xml");
    // These are searched as plain substrings of the part, so "text:change" also covers longer
    // names that begin with it, such as text:change-start.
    for (std::string_view gone : {"annotation", "tracked-changes", "text:change", "author-name",
                                  "sender-email", "user-defined", "rsid"})
        EXPECT_EQ(text.find(gone), std::string::npos) << gone << " in\n" << text;
    EXPECT_NE(text.find(R"(xlink:href="Pictures/photo.jpg")"), std::string::npos);
    EXPECT_NE(text.find(R"(style:name="P1")"), std::string::npos) << "the styles stay";

    // Settings are removed one by one and not as a whole part: those about view and layout stay,
    // those naming a printer or a database go.
    const std::string& settings = parts.at("settings.xml");
    for (std::string_view kept : {"ViewAreaTop", "PrinterIndependentLayout"})
        EXPECT_NE(settings.find(kept), std::string::npos) << kept << " in\n" << settings;
    for (std::string_view gone : {"PrinterSetup", "PrinterPaperFromSetup", "CurrentDatabase"})
        EXPECT_EQ(settings.find(gone), std::string::npos) << gone << " in\n" << settings;

    auto meta = parse_xml(parts.at("meta.xml"));
    ASSERT_TRUE(meta.has_value());
    xmlNode* root = xmlDocGetRootElement(meta->get());
    EXPECT_EQ(local_name(root), "document-meta");
    // meta.xml is kept as an empty shell: the root holds exactly one "meta" element and that has
    // no children. The size is asserted because the next lines index the first child.
    ASSERT_EQ(child_elements(root).size(), 1u);
    EXPECT_EQ(local_name(child_elements(root)[0]), "meta");
    EXPECT_TRUE(child_elements(child_elements(root)[0]).empty());

    for (std::string_view removed : {"Thumbnails/thumbnail.png", "META-INF/VersionList.xml",
                                     "META-INF/documentsignatures.xml", "Versions/Version1"})
        EXPECT_FALSE(parts.contains(std::string(removed))) << removed;
    // Deleting a part means deleting its manifest line too, since expect_sound demands that every
    // listed path exists. The embedded object's meta.xml must still be listed.
    EXPECT_EQ(parts.at("META-INF/manifest.xml").find("Thumbnails"), std::string::npos);
    EXPECT_NE(parts.at("META-INF/manifest.xml").find(R"(full-path="Object 1/meta.xml")"),
              std::string::npos);
    EXPECT_EQ(parts.at("mimetype"), "application/vnd.oasis.opendocument.text");

    const std::string& photo = parts.at("Pictures/photo.jpg");
    // Two empty results would also be equal, so the comparison that follows needs scan data to be
    // present.
    EXPECT_FALSE(scan_data(photo).empty());
    // Equal scan data means that the compressed picture was carried over byte for byte and not
    // encoded again.
    EXPECT_EQ(scan_data(photo), scan_data(original.at("Pictures/photo.jpg")));
    // ExifTool reads the photo from a file of its own here, as a check apart from the reading
    // code. -G1 prints the group before each tag name, so a remaining position would show up as
    // "GPS" in either.
    TempDir look;
    test::write_file(look / "photo.jpg", photo);
    std::string tags = test::run_ok("/usr/bin/exiftool", {"-s", "-G1", look / "photo.jpg"});
    EXPECT_EQ(tags.find("GPS"), std::string::npos) << tags;
}

TEST(OpenDocument, a_spreadsheet_keeps_its_cells_and_loses_the_earlier_contents_of_changed_cells) {
    TempDir dir;
    std::string path = test::make_open_document_spreadsheet(dir);
    ASSERT_TRUE(clean_in_place(path).has_value());
    // Taken as a copy: at() returns a reference into the temporary map from unpack, which is gone
    // at the end of this statement.
    const std::string content = unpack(path).at("content.xml");
    // Cell text, table name and the shapes element have to survive unchanged; the earlier cell
    // contents sit in the tracked changes, which have to disappear entirely.
    EXPECT_NE(content.find("<text:p>Umsatz</text:p>"), std::string::npos) << content;
    EXPECT_NE(content.find(R"(table:name="Tabelle1")"), std::string::npos) << content;
    EXPECT_NE(content.find("table:shapes"), std::string::npos) << content;
    EXPECT_EQ(content.find("tracked-changes"), std::string::npos) << content;
}

TEST(OpenDocument, a_drawing_in_svg_loses_its_metadata_and_keeps_what_it_draws) {
    TempDir dir;
    std::string path = test::make_open_document_drawing(dir, "Zeichnung.odg");
    auto report = read_one(path);
    // The drawing's entry is recognised by the file name in brackets at the end of its tag, the
    // same pattern as "Model (photo.jpg)" in the letter.
    EXPECT_TRUE(std::ranges::any_of(report.private_items, [](const MetaItem& item) {
        return item.group == "Eingebettete Bilder" && item.tag.ends_with("(zeichnung.svg)") &&
               item.value.find("Alex Marchant") != std::string::npos;
    })) << listed(report.private_items);
    ASSERT_TRUE(clean_in_place(path).has_value());
    const std::string drawing = unpack(path).at("Pictures/zeichnung.svg");
    EXPECT_EQ(drawing.find("metadata"), std::string::npos) << drawing;
    // The rectangle is compared as literal text, so even a change in the order of its attributes
    // would fail here.
    EXPECT_NE(drawing.find(R"(<rect width="10" height="10" fill="red"/>)"), std::string::npos)
        << drawing;
}

TEST(OpenDocument, a_package_that_cannot_be_cleaned_soundly_is_refused_and_left_as_it_was) {
    // Left open on purpose: each case adds its own entries, and the closing tag follows when the
    // package is written.
    const std::string manifest_open =
        R"(<?xml version="1.0" encoding="UTF-8"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">)"
        R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>)";
    const std::string content =
        R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"/>)";
    // The reason is the beginning of the message after the common opening. Two of the cases end in
    // "(" because details that are not pinned down here follow the bracket.
    struct Case {
        const char* what;
        std::string content;
        std::string manifest_entries;
        std::string reason;
    };
    // In the first case content.xml itself is readable XML, and only the encryption-data element
    // in the manifest marks it as encrypted, so the refusal has to come from the manifest. In the
    // last case the XML is well formed, yet its document type declares an entity, which is reason
    // enough to refuse it.
    const std::vector<Case> cases{
        {"an encrypted document", content,
         R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml">)"
         R"(<manifest:encryption-data manifest:checksum-type="SHA1/1K" manifest:checksum="AAAA">)"
         R"(<manifest:algorithm manifest:algorithm-name="Blowfish CFB" manifest:initialisation-vector="AAAA"/>)"
         "</manifest:encryption-data></manifest:file-entry>",
         "das Dokument ist mit einem Kennwort verschlüsselt; verschlüsselte Dokumente kann Blanko "
         "nicht bereinigen"},
        {"content that is not well formed", "<office:document-content><office:body>", "",
         "der Teil „content.xml“ lässt sich nicht sicher bearbeiten ("},
        {"content that declares a document type",
         R"(<?xml version="1.0"?><!DOCTYPE x [<!ENTITY a "Alex">]><x>&a;</x>)", "",
         "der Teil „content.xml“ lässt sich nicht sicher bearbeiten ("},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        TempDir dir;
        std::string path = dir / "Brief.odt";
        // meta.xml names an author in every case, so there is always something to clean and the
        // refusal cannot come from an absence of metadata.
        test::write_package(
            path,
            {{"mimetype", "application/vnd.oasis.opendocument.text", true},
             {"meta.xml",
              R"(<office:document-meta xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/"><office:meta><dc:creator>Alex Marchant</dc:creator></office:meta></office:document-meta>)"},
             {"content.xml", each.content},
             {"META-INF/manifest.xml",
              manifest_open + each.manifest_entries + "</manifest:manifest>"}});
        std::string before = test::read_file(path);
        auto outcome = clean_in_place(path);
        ASSERT_FALSE(outcome.has_value());
        EXPECT_TRUE(outcome.error().starts_with("Nicht bereinigt, die Datei ist unverändert: " +
                                                each.reason))
            << outcome.error();
        // Refusing must leave no trace: the bytes are the same as before and no working file lies
        // beside the document.
        EXPECT_EQ(test::read_file(path), before);
        EXPECT_EQ(test::folder_entries(dir.path()), std::vector<std::string>{"Brief.odt"});
    }
}

// What the road's check says of a result, measured against the original.
std::expected<void, std::string> judge(const std::string& original, const std::string& result) {
    // Calls only the two halves of the road's check, measure on the original and compare on the
    // result, without cleaning anything. This allows results to be tested that the cleaner itself
    // would not be expected to produce. Failures of the setup return texts of their own, which
    // keeps them apart from the reasons the check gives.
    const Road& road = kOpenDocumentRoad;
    auto replacement = Replacement::begin(original);
    if (!replacement) return std::unexpected("no private folder: " + replacement.error().reason);
    WorkingFile file(*replacement, original);
    // Left empty: no tags are read for this work, the package check is tried on its own.
    TagLists before;
    Tools tools = test::real_tools();
    ProcessRunner run = [](const ProcessSpec& process) { return run_process(process); };
    RoadWork work{
        .tools = tools, .run = run, .kind = road.kinds[0], .before = before, .file = file};
    auto measured = road.check.measure(work, original);
    // Two layers are opened here: the outer one says whether measuring worked, the inner one
    // whether it yielded anything. The outer test has to come first, because looking into a failed
    // result is undefined; only after both is **measured allowed.
    if (!measured || !*measured) return std::unexpected(std::string("nothing measured"));
    auto compared = road.check.compare(work, **measured, result);
    if (!compared) return std::unexpected(compared.error().reason);
    return {};
}

TEST(OpenDocument, the_check_refuses_a_result_readers_could_not_open) {
    // Lists the package itself and content.xml, without the closing tag. Listing content.xml is
    // what makes its absence detectable in one of the cases.
    const std::string manifest =
        R"(<?xml version="1.0" encoding="UTF-8"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">)"
        R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>)"
        R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>)";
    const std::string content =
        R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"/>)";
    const test::PackagePart mimetype{"mimetype", "application/vnd.oasis.opendocument.text", true};
    const test::PackagePart sound_manifest{"META-INF/manifest.xml",
                                           manifest + "</manifest:manifest>"};
    // A result package and the exact reason for which the check should refuse it.
    struct Case {
        const char* what;
        std::vector<test::PackagePart> result;
        std::string reason;  // empty: the result is sound
    };
    // Each case departs from the original package in one respect. The unchanged package comes
    // first and has to pass, which shows that the refusals after it come from the change and not
    // from the setup. The added styles.xml is well formed, so only its absence from the original
    // can count against it.
    const std::vector<Case> cases{
        {"the same package", {mimetype, {"content.xml", content}, sound_manifest}, ""},
        // Long enough for libzip to deflate it.
        {"mimetype compressed",
         {{"mimetype", std::string(200, 'a')}, {"content.xml", content}, sound_manifest},
         std::string(texts::OPEN_DOCUMENT_RESULT_MIMETYPE)},
        {"mimetype not first",
         {{"content.xml", content}, mimetype, sound_manifest},
         std::string(texts::OPEN_DOCUMENT_RESULT_MIMETYPE)},
        {"a listed part missing",
         {mimetype, sound_manifest},
         texts::open_document_result_missing("content.xml")},
        {"a part that is not well formed",
         {mimetype, {"content.xml", "<office:document-content>"}, sound_manifest},
         texts::office_result_part_damaged("content.xml")},
        {"a part the original did not have",
         {mimetype, {"content.xml", content}, {"styles.xml", content}, sound_manifest},
         std::string(texts::OFFICE_RESULT_INCONSISTENT)},
    };
    TempDir dir;
    std::string original = dir / "Brief.odt";
    test::write_package(original, {mimetype, {"content.xml", content}, sound_manifest});
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        // The same result path is written anew in every round, while the original is written once
        // and stays the yardstick for all cases.
        std::string result = dir / "result.odt";
        test::write_package(result, each.result);
        auto judged = judge(original, result);
        if (each.reason.empty()) {
            EXPECT_TRUE(judged.has_value()) << judged.error();
        } else {
            ASSERT_FALSE(judged.has_value());
            // Compared in full and not just by its beginning, so a refusal for a different reason
            // fails the test.
            EXPECT_EQ(judged.error(), each.reason);
        }
    }
}

TEST(OpenDocument, the_command_line_says_a_cleaned_letter_has_no_private_metadata_left) {
    TempDir dir;
    std::string path = test::make_open_document_text(dir);
    // Runs the built command line program on the file instead of calling the library, so the
    // wording the user gets is tested too.
    std::string said = test::run_ok(BLANKO_CLI, {"clean", path});
    EXPECT_NE(said.find("Keine privaten Metadaten mehr"), std::string::npos) << said;
}

}  // namespace
}  // namespace blanko
