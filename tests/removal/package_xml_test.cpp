/*
 * Checks the tools package cleaning is built from: parsing, editing and writing XML parts, working
 * out part names and content types, and reading and rewriting the ZIP around them. The XML tests
 * parse a string, change the tree through for_each_element or an opc function and look at the
 * written text or the remaining tree. The ZIP tests build a small archive, open it as a ZipPackage
 * and read parts from it or write it out again with PackageChanges. Parsing is strict by default,
 * and document types are accepted only on request and only without declarations of their own.
 */
#include "removal/package_xml.h"

#include <gtest/gtest.h>

#include <ctime>

#include "removal/zip_package.h"
#include "support/package_fixtures.h"
#include "support/test_support.h"

namespace blanko {
namespace {

TEST(PackageXml, parts_that_are_no_sound_xml_are_refused_with_a_reason) {
    // The first three are not well formed. The last two are, but bring a document type with them,
    // which plain parse_xml refuses before any entity could matter.
    const std::vector<std::pair<const char*, std::string>> cases{
        {"empty", ""},
        {"not closed", "<a><b></a>"},
        {"two roots", "<a/><b/>"},
        {"an internal DTD (how entity bombs are built)",
         R"(<?xml version="1.0"?><!DOCTYPE a [<!ENTITY x "y">]><a>&x;</a>)"},
        {"an external entity",
         R"(<?xml version="1.0"?><!DOCTYPE a SYSTEM "file:///etc/passwd"><a/>)"},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        auto parsed = parse_xml(bytes);
        ASSERT_FALSE(parsed.has_value());
        // The reason's wording is left open; it only must not be empty, since callers show it to
        // the user.
        EXPECT_FALSE(parsed.error().empty());
    }
}

TEST(PackageXml, an_edited_part_is_written_with_its_declaration_and_everything_else_kept) {
    auto parsed = parse_xml(
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        "\n"
        R"(<w:document xmlns:w="urn:w" xmlns:x="urn:x"><w:p w:rsidR="00A1" x:keep="1"><w:t xml:space="preserve"> Grüße &amp; mehr </w:t></w:p></w:document>)");
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    // An attribute goes only if both its namespace and the start of its name match. w:rsidR meets
    // both conditions, x:keep belongs to "urn:x" and stays.
    for_each_element(xmlDocGetRootElement(parsed->get()), [](xmlNode* element, ElementWalk&) {
        remove_attributes(element, [](const xmlAttr* item) {
            return namespace_of(item) == "urn:w" && local_name(item).starts_with("rsid");
        });
    });
    std::string written = serialize_xml(parsed->get());
    EXPECT_TRUE(written.starts_with(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"))
        << written;
    // The spaces around the text, the umlaut as a plain character and the escaped &amp; all have
    // to come back exactly as they were read.
    EXPECT_NE(written.find(R"(<w:p x:keep="1"><w:t xml:space="preserve"> Grüße &amp; mehr </w:t>)"),
              std::string::npos)
        << written;
    EXPECT_TRUE(is_well_formed(written));
}

TEST(PackageXml, removing_and_unwrapping_while_walking_visits_only_what_is_still_there) {
    auto parsed = parse_xml(
        "<r xmlns='urn:w'><ins><t>neu</t><del><t>weg</t></del></ins><del><t>auch weg</t></del>"
        "<t>alt</t></r>");
    ASSERT_TRUE(parsed.has_value());
    std::vector<std::string> visited;
    for_each_element(xmlDocGetRootElement(parsed->get()), [&](xmlNode* element, ElementWalk& walk) {
        visited.emplace_back(local_name(element));
        // The name is noted before anything is removed. The checks after walk.remove still look at
        // the same element, so it has to stay usable until the callback returns.
        if (is_element(element, {"urn:w"}, "del")) walk.remove(element);
        if (is_element(element, {"urn:w"}, "ins")) walk.unwrap(element);
        // A later element taken out before its turn is not visited.
        if (is_element(element, {"urn:w"}, "r")) walk.remove(child_elements(element).back());
    });
    // At "r" the last child, the "t" holding "alt", is taken out and never reached. "ins" is
    // unwrapped, so its children "t" and "del" move up and are still visited. Both "del" elements
    // are visited and removed, which keeps the walk out of the "t" inside each. Only "neu" is
    // left.
    EXPECT_EQ(visited, (std::vector<std::string>{"r", "ins", "t", "del", "del"}));
    EXPECT_EQ(text_content(xmlDocGetRootElement(parsed->get())), "neu");
}

TEST(PackageXml, relationship_targets_resolve_as_the_packaging_conventions_say) {
    // An empty source stands for the package itself, so its targets start at the root. No part
    // means that the target lies outside the package.
    struct Case {
        std::string_view source, target;
        std::optional<std::string> part;
    };
    // Targets are relative to the source's folder: from "word/document.xml",
    // "../customXml/item1.xml" climbs out of "word" and gives "customXml/item1.xml". A second ".."
    // would climb above the root, which yields nothing, as does a target with a scheme. %20 is
    // decoded, "./" steps and the "#frag" ending are dropped.
    const std::vector<Case> cases{
        {"word/document.xml", "media/image1.jpeg", "word/media/image1.jpeg"},
        {"word/document.xml", "../customXml/item1.xml", "customXml/item1.xml"},
        {"word/document.xml", "/word/comments.xml", "word/comments.xml"},
        {"", "docProps/core.xml", "docProps/core.xml"},
        {"", "/meta/core.xml", "meta/core.xml"},
        {"word/document.xml", "media/Bild%201.png", "word/media/Bild 1.png"},
        {"word/document.xml", "./media/./a.png#frag", "word/media/a.png"},
        {"word/document.xml", "../../outside.xml", std::nullopt},
        {"word/document.xml", "file:///C:/Vorlagen/Normal.dotm", std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.source) + " -> " + std::string(each.target));
        EXPECT_EQ(opc::resolve_target(each.source, each.target), each.part);
    }
    EXPECT_EQ(opc::relationships_part_of("word/document.xml"), "word/_rels/document.xml.rels");
    EXPECT_EQ(opc::relationships_part_of(""), "_rels/.rels");
    EXPECT_EQ(opc::source_part_of("word/_rels/document.xml.rels"), "word/document.xml");
    // The empty string is a valid answer here and means the package itself; nullopt means that the
    // name is not that of a relationships part.
    EXPECT_EQ(opc::source_part_of("_rels/.rels"), "");
    EXPECT_EQ(opc::source_part_of("word/document.xml"), std::nullopt);
}

TEST(PackageXml, content_types_come_from_overrides_before_defaults) {
    auto parsed =
        parse_xml(R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                  R"(<Default Extension="XML" ContentType="application/xml"/>)"
                  R"(<Default Extension="jpeg" ContentType="image/jpeg"/>)"
                  R"(<Override PartName="/word/document.xml" ContentType="main+xml"/></Types>)");
    ASSERT_TRUE(parsed.has_value());
    auto types = opc::content_types(parsed->get());
    // The override names this part and wins over the default for its extension. Part names and
    // extensions are compared without regard to case, and the leading "/" of PartName is not part
    // of the name asked for.
    EXPECT_EQ(types.of("word/document.xml"), "main+xml");
    EXPECT_EQ(types.of("Word/Document.xml"), "main+xml");
    EXPECT_EQ(types.of("word/styles.xml"), "application/xml");
    EXPECT_EQ(types.of("docProps/thumbnail.JPEG"), "image/jpeg");
    EXPECT_EQ(types.of("word/media/image.png"), std::nullopt);
    // The predicate gets the name without the leading "/". Once the override is gone, the part
    // falls back to the default for "xml"; the types are read anew from the edited tree to see
    // this.
    EXPECT_TRUE(opc::remove_overrides(
        parsed->get(), [](std::string_view part) { return part == "word/document.xml"; }));
    EXPECT_EQ(opc::content_types(parsed->get()).of("word/document.xml"), "application/xml");
}

TEST(ZipPackage, a_part_is_read_whole_and_a_part_claiming_more_than_the_limit_is_not) {
    test::TempDir dir;
    std::string path = dir / "a.zip";
    test::write_package(path, {{"a.xml", "<a/>"}, {"big.bin", std::string(5000, 'x')}});
    auto package = ZipPackage::open(path);
    ASSERT_TRUE(package.has_value()) << package.error();
    EXPECT_EQ(package->read("a.xml"), "<a/>");
    // The lookup ignores case and returns the name as the archive spells it.
    EXPECT_EQ(package->find("A.XML"), "a.xml");
    // The part has 5000 bytes, one more than the limit given here, and is refused whole instead of
    // being cut off at 4999.
    EXPECT_FALSE(package->read("big.bin", 4999).has_value());
    EXPECT_FALSE(package->read("missing").has_value());
}

TEST(PackageXml, a_named_document_type_is_read_only_when_asked_for_and_never_loaded) {
    const std::string named =
        R"(<?xml version="1.0"?><!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.1//EN" )"
        R"("file:///etc/passwd"><html><p>Grüße&nbsp;und&#160;mehr</p></html>)";
    EXPECT_FALSE(parse_xml(named).has_value());
    auto parsed = parse_xml(named, DocumentType::NamedOnly);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    std::string written = serialize_xml(parsed->get());
    // The entity the DTD would define stays a reference; nothing was read from it.
    EXPECT_NE(written.find("Grüße&nbsp;und"), std::string::npos) << written;
    // "root:" is how /etc/passwd usually begins; finding it would mean that the named DTD file had
    // been loaded.
    EXPECT_EQ(written.find("root:"), std::string::npos) << written;
    EXPECT_NE(written.find("<!DOCTYPE html"), std::string::npos) << written;

    EXPECT_TRUE(parse_xml("<!DOCTYPE html><html/>", DocumentType::NamedOnly).has_value());
    // Even when named document types are allowed, one that declares something in its own brackets
    // is refused.
    EXPECT_FALSE(parse_xml(R"(<!DOCTYPE a [<!ENTITY x "y">]><a>&x;</a>)", DocumentType::NamedOnly)
                     .has_value());
}

TEST(ZipPackage, neutral_times_date_every_entry_1980_and_copied_entries_stay_as_stored) {
    test::TempDir dir;
    std::string path = dir / "a.zip";
    test::write_package(path, {{"a.xml", "<a/>"}, {"b.xml", std::string(3000, 'b')}});
    auto package = ZipPackage::open(path);
    ASSERT_TRUE(package.has_value()) << package.error();
    PackageChanges changes;
    // Only a.xml is replaced. b.xml is not mentioned in the changes, so it is copied over, yet its
    // date has to become neutral as well.
    changes.replaced["a.xml"] = NewPart{.bytes = "<a>neu</a>"};
    std::string output = dir / "b.zip";
    ASSERT_TRUE(write_package(*package, changes, output, EntryTimes::Neutral).has_value());

    int error = 0;
    zip_t* archive = zip_open(output.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    for (zip_uint64_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        zip_uint16_t time = 1;
        zip_uint16_t date = 0;
        zip_stat_t info;
        ASSERT_EQ(zip_stat_index(archive, index, 0, &info), 0);
        // The DOS time of the local header, as ZIP stores it (no time zone).
        std::tm local{};
        localtime_r(&info.mtime, &local);
        // A DOS time packs the hour from bit 11, the minute from bit 5 and the seconds in steps of
        // two below that, so midnight is 0.
        time = static_cast<zip_uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                         (local.tm_sec / 2));
        // The date packs the years since 1980 from bit 9, the month from bit 5 and the day below
        // that. For 1980-01-01 this gives 0 | (1 << 5) | 1 = 33; tm_mon counts from 0, hence the +
        // 1.
        date = static_cast<zip_uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                                         local.tm_mday);
        EXPECT_EQ(time, 0);
        EXPECT_EQ(date, (1 << 5) | 1);
    }
    zip_discard(archive);
    EXPECT_EQ(test::unpack(output),
              (std::map<std::string, std::string>{{"a.xml", "<a>neu</a>"},
                                                  {"b.xml", std::string(3000, 'b')}}));
}

}  // namespace
}  // namespace blanko
