// EPUB books: what they say about their people and their making is listed
// when read and gone in every byte when cleaned; the book stays readable.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <ctime>
#include <functional>

#include "reading/reading.h"
#include "removal/epub_book.h"
#include "removal/package_xml.h"
#include "removal/pipeline.h"
#include "removal/removal.h"
#include "removal/zip_package.h"
#include "support/book_fixtures.h"
#include "support/package_fixtures.h"
#include "support/reports.h"
#include "support/test_support.h"

namespace blanko {
namespace {

using test::BookMember;
using test::clean_in_place;
using test::kPlantedInBooks;
using test::listed;
using test::lists;
using test::read_one;
using test::TempDir;
using test::unpack;

struct Book {
    std::string what;
    std::string version;
};
const std::vector<Book> kBooks{{"EPUB 2", "2.0"}, {"EPUB 3", "3.0"}};

std::string make_book(const TempDir& dir, const Book& book) {
    std::string path = dir / "Roman.epub";
    test::write_book(path, test::book_members(book.version));
    return path;
}

// The parsed member, or a failed test.
XmlDocument parsed(const std::map<std::string, std::string>& members, const std::string& name) {
    auto found = members.find(name);
    EXPECT_NE(found, members.end()) << name;
    if (found == members.end()) return nullptr;
    auto document = parse_xml(found->second, DocumentType::NamedOnly);
    EXPECT_TRUE(document.has_value()) << name << ": " << document.error();
    return document ? std::move(*document) : nullptr;
}

// The elements of a document for which `match` holds.
std::vector<xmlNode*> elements(xmlDoc* document, const std::function<bool(xmlNode*)>& match) {
    std::vector<xmlNode*> found;
    if (!document) return found;
    for_each_element(xmlDocGetRootElement(document), [&](xmlNode* element, ElementWalk&) {
        if (match(element)) found.push_back(element);
    });
    return found;
}

std::vector<std::string> texts_of(xmlDoc* document, std::string_view name) {
    std::vector<std::string> texts;
    for (xmlNode* element :
         elements(document, [&](xmlNode* each) { return local_name(each) == name; }))
        texts.push_back(text_content(element));
    return texts;
}

TEST(Epub, reading_a_book_lists_what_it_says_about_its_people_in_german_groups) {
    for (const auto& book : kBooks) {
        SCOPED_TRACE(book.what);
        TempDir dir;
        auto report = read_one(make_book(dir, book));
        ASSERT_FALSE(report.error) << *report.error;
        const std::vector<std::tuple<std::string, std::string, std::string>> expected{
            {"Buchangaben", "Autor", "Alex Marchant"},
            {"Buchangaben", "Sortiername (Autor)", "Marchant, Alex"},
            {"Buchangaben", "Mitwirkende Person", "Bea Lektor"},
            {"Buchangaben", "Verlag", "Geheimverlag"},
            {"Buchangaben", "Datum", "2024-03-05"},
            {"Buchangaben", "Beschreibung", "Geheime Beschreibung des Inhalts"},
            {"Buchangaben", "Rechte", "Alle Rechte bei Alex"},
            {"Buchangaben", "Stichwort", "Geheimthema"},
            {"Buchangaben", "Kennung",
             book.version == "2.0" ? "9781234567897" : "urn:uuid:4711-0815-aaaa"},
            {"Buchangaben", "Kommentar", "Entwurf aus /home/alex/Buecher"},
            {"Inhaltsverzeichnis", "Autor", "Alex Marchant"},
            {"Inhaltsverzeichnis", "Programm", "Sigil Geheim 1.0"},
            {"Eingebettete Bilder", "Model (cover.jpg)", "Kamera X"},
            {"Dateien des Buchs", "Gespeichert (Datum)", "2019-05-06 07:08:10"},
            {"Dateien des Buchs", "Käufer und Kaufdatum", "iTunesMetadata.plist"},
            {"Dateien des Buchs", "Lesepositionen", "META-INF/calibre_bookmarks.txt"},
        };
        for (const auto& [group, tag, value] : expected)
            EXPECT_TRUE(lists(report, group, tag, value))
                << group << " | " << tag << " | " << value << "\n"
                << listed(report.private_items);
        // The title, the language and the identifier stay; ExifTool's reading
        // of the package document counts as the book's structure.
        for (const auto& item : report.private_items) {
            EXPECT_NE(item.value, "Das Buch") << listed(report.private_items);
            // A title's sort form is no person's name.
            EXPECT_FALSE(item.tag == "Sortiername (Autor)" && item.value == "Buch, Das")
                << listed(report.private_items);
            EXPECT_FALSE(item.group.starts_with("XML")) << listed(report.private_items);
        }
    }
}

TEST(Epub, a_cleaned_book_holds_nothing_planted_in_any_byte_of_any_member) {
    for (const auto& book : kBooks) {
        SCOPED_TRACE(book.what);
        TempDir dir;
        std::string path = make_book(dir, book);
        auto before = read_one(path);
        ASSERT_FALSE(before.private_items.empty());

        auto outcome = clean_in_place(path);
        ASSERT_TRUE(outcome.has_value()) << outcome.error();
        EXPECT_EQ(outcome->remaining.size(), 0u) << listed(outcome->remaining);
        EXPECT_EQ(outcome->removed, before.private_items.size());
        EXPECT_EQ(test::folder_entries(dir.path()), std::vector<std::string>{"Roman.epub"});

        auto members = unpack(path);
        ASSERT_FALSE(members.empty());
        // Every member unpacked, the cover's bytes among them.
        for (const auto& [name, bytes] : members)
            for (const auto& planted : kPlantedInBooks)
                EXPECT_EQ(bytes.find(planted), std::string::npos)
                    << "\"" << planted << "\" is still in " << name;
        EXPECT_TRUE(read_every_entry(path).has_value());
        for (const auto& [name, bytes] : members) {
            if (name.ends_with(".jpg") || name == "mimetype") continue;
            EXPECT_TRUE(parse_xml(bytes, DocumentType::NamedOnly).has_value()) << name;
        }
        auto after = read_one(path);
        EXPECT_TRUE(after.private_items.empty()) << listed(after.private_items);

        // The cover, read by ExifTool on its own, has no position and no camera.
        std::string cover = dir / "cover-after.jpg";
        test::write_file(cover, members["OEBPS/Images/cover.jpg"]);
        auto tags = read_tags(test::real_tools(), cover);
        ASSERT_TRUE(tags.has_value()) << tags.error();
        EXPECT_TRUE(tags->private_items.empty()) << listed(tags->private_items);
    }
}

TEST(Epub, a_cleaned_book_keeps_what_readers_need_under_a_fresh_identifier) {
    for (const auto& book : kBooks) {
        SCOPED_TRACE(book.what);
        TempDir dir;
        std::string path = make_book(dir, book);
        auto original = unpack(path);
        ASSERT_TRUE(clean_in_place(path).has_value());
        auto members = unpack(path);

        auto opf = parsed(members, "OEBPS/content.opf");
        ASSERT_TRUE(opf);
        const std::string unique =
            attribute(xmlDocGetRootElement(opf.get()), "", "unique-identifier").value_or("");
        auto identifiers =
            elements(opf.get(), [](xmlNode* each) { return local_name(each) == "identifier"; });
        ASSERT_EQ(identifiers.size(), 1u);
        EXPECT_EQ(attribute(identifiers[0], "", "id"), unique);
        const std::string identifier = text_content(identifiers[0]);
        EXPECT_TRUE(identifier.starts_with("urn:uuid:")) << identifier;
        EXPECT_EQ(identifier.size(), 45u) << identifier;
        EXPECT_EQ(texts_of(opf.get(), "title"), std::vector<std::string>{"Das Buch"});
        EXPECT_EQ(texts_of(opf.get(), "language"), std::vector<std::string>{"de"});
        // The cover stays the cover; the manifest, spine and text are untouched.
        auto cover = elements(opf.get(), [](xmlNode* each) {
            return local_name(each) == "meta" && attribute(each, "", "name") == "cover";
        });
        ASSERT_EQ(cover.size(), 1u);
        EXPECT_EQ(attribute(cover[0], "", "content"), "cover-image");
        EXPECT_EQ(members["OEBPS/Text/chapter1.xhtml"], original["OEBPS/Text/chapter1.xhtml"]);
        EXPECT_EQ(members["mimetype"], "application/epub+zip");
        EXPECT_EQ(
            elements(opf.get(), [](xmlNode* each) { return local_name(each) == "item"; }).size(),
            book.version == "3.0" ? 5u : 4u);

        auto modified = elements(opf.get(), [](xmlNode* each) {
            return attribute(each, "", "property") == "dcterms:modified";
        });
        if (book.version == "3.0") {
            ASSERT_EQ(modified.size(), 1u);
            EXPECT_EQ(text_content(modified[0]), "2000-01-01T00:00:00Z");
            EXPECT_EQ(elements(opf.get(),
                               [](xmlNode* each) {
                                   return attribute(each, "", "property") == "rendition:layout" ||
                                          attribute(each, "", "property") == "title-type";
                               })
                          .size(),
                      2u);
            EXPECT_EQ(members["OEBPS/nav.xhtml"], original["OEBPS/nav.xhtml"]);
        } else {
            EXPECT_TRUE(modified.empty());
        }

        // The table of contents names the same identifier, as readers compare them.
        auto ncx = parsed(members, "OEBPS/toc.ncx");
        auto uid = elements(ncx.get(), [](xmlNode* each) {
            return local_name(each) == "meta" && attribute(each, "", "name") == "dtb:uid";
        });
        ASSERT_EQ(uid.size(), 1u);
        EXPECT_EQ(attribute(uid[0], "", "content"), identifier);
        EXPECT_TRUE(texts_of(ncx.get(), "docAuthor").empty());
        EXPECT_EQ(texts_of(ncx.get(), "docTitle"), std::vector<std::string>{"Das Buch"});
        EXPECT_EQ(members["OEBPS/toc.ncx"].find("<!DOCTYPE ncx PUBLIC") != std::string::npos,
                  book.version == "2.0");
        EXPECT_NE(members["OEBPS/Images/figure.svg"].find("<rect"), std::string::npos);

        // A second cleaning makes another identifier: none links the copies.
        ASSERT_TRUE(clean_in_place(path).has_value());
        auto again = parsed(unpack(path), "OEBPS/content.opf");
        EXPECT_NE(texts_of(again.get(), "identifier"), std::vector<std::string>{identifier});
    }
}

// The first entry, stored, and every entry's time as ZIP stores it.
TEST(Epub, the_mimetype_stays_first_and_stored_and_every_entry_is_dated_1980) {
    TempDir dir;
    std::string path = make_book(dir, kBooks[1]);
    ASSERT_TRUE(clean_in_place(path).has_value());
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    std::tm first{};
    first.tm_year = 80;
    first.tm_mday = 1;
    first.tm_isdst = -1;
    const std::time_t neutral = std::mktime(&first);
    for (zip_int64_t index = 0; index < zip_get_num_entries(archive, 0); ++index) {
        zip_stat_t info;
        ASSERT_EQ(zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &info), 0);
        SCOPED_TRACE(info.name);
        EXPECT_EQ(info.mtime, neutral);
        if (index == 0) {
            EXPECT_STREQ(info.name, "mimetype");
            EXPECT_EQ(info.comp_method, ZIP_CM_STORE);
        }
    }
    zip_discard(archive);
}

// A book that cannot be cleaned soundly is refused, and left byte for byte.
TEST(Epub, a_book_that_cannot_be_cleaned_soundly_is_refused_and_left_as_it_was) {
    const std::string drm_encryption =
        R"(<encryption xmlns="urn:oasis:names:tc:opendocument:xmlns:container" xmlns:enc="http://www.w3.org/2001/04/xmlenc#"><enc:EncryptedData><enc:EncryptionMethod Algorithm="http://www.w3.org/2001/04/xmlenc#aes128-cbc"/><enc:CipherData><enc:CipherReference URI="OEBPS/Text/chapter1.xhtml"/></enc:CipherData></enc:EncryptedData></encryption>)";
    struct Case {
        std::string what;
        std::function<void(std::vector<BookMember>&)> change;
    };
    auto replace = [](std::string name, std::string contents) {
        return [=](std::vector<BookMember>& members) {
            for (auto& member : members)
                if (member.name == name) member.contents = contents;
        };
    };
    const std::vector<Case> cases{
        {"encrypted by a copy protection",
         [&](auto& members) {
             members.push_back({"META-INF/encryption.xml", drm_encryption});
         }},
        {"with a rights document",
         [](auto& members) {
             members.push_back({"META-INF/rights.xml", "<rights/>"});
         }},
        {"without its container",
         [](auto& members) {
             std::erase_if(members, [](auto& m) { return m.name.starts_with("META-INF/"); });
         }},
        {"naming a package document it lacks",
         [](auto& members) {
             std::erase_if(members, [](auto& m) { return m.name.ends_with(".opf"); });
         }},
        {"with a package document that is no sound XML",
         replace("OEBPS/content.opf", "<package><metadata></package>")},
        {"with a table of contents that declares entities",
         replace("OEBPS/toc.ncx", R"(<!DOCTYPE ncx [<!ENTITY a "Alex">]><ncx>&a;</ncx>)")},
        {"whose mimetype is not its first entry",
         [](auto& members) { std::rotate(members.begin(), members.begin() + 1, members.end()); }},
        {"whose mimetype is compressed", [](auto& members) { members[0].stored = false; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto members = test::book_members("3.0");
        c.change(members);
        std::string path = dir / "Roman.epub";
        test::write_book(path, members);
        const std::string before = test::read_file(path);
        auto outcome = clean_in_place(path);
        EXPECT_FALSE(outcome.has_value());
        EXPECT_EQ(test::read_file(path), before);
        EXPECT_EQ(test::folder_entries(dir.path()), std::vector<std::string>{"Roman.epub"});
    }
}

// Obfuscated fonts are XOR-ed with a key made from the identifier: the
// identifier stays, or the fonts would turn to noise.
TEST(Epub, a_book_with_obfuscated_fonts_keeps_its_identifier_and_is_cleaned) {
    TempDir dir;
    auto members = test::book_members("3.0");
    members.push_back(
        {"META-INF/encryption.xml",
         R"(<encryption xmlns="urn:oasis:names:tc:opendocument:xmlns:container" xmlns:enc="http://www.w3.org/2001/04/xmlenc#"><enc:EncryptedData><enc:EncryptionMethod Algorithm="http://www.idpf.org/2008/embedding"/><enc:CipherData><enc:CipherReference URI="OEBPS/Fonts/font.otf"/></enc:CipherData></enc:EncryptedData></encryption>)"});
    members.push_back({"OEBPS/Fonts/font.otf", std::string(2000, 'f')});
    std::string path = dir / "Roman.epub";
    test::write_book(path, members);
    auto outcome = clean_in_place(path);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    auto after = unpack(path);
    EXPECT_EQ(after["OEBPS/Fonts/font.otf"], std::string(2000, 'f'));
    auto opf = parsed(after, "OEBPS/content.opf");
    auto identifiers = texts_of(opf.get(), "identifier");
    EXPECT_NE(std::ranges::find(identifiers, "urn:isbn:9781234567897"), identifiers.end());
    EXPECT_TRUE(texts_of(opf.get(), "creator").empty());
}

}  // namespace
}  // namespace blanko
