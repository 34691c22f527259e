#include "removal/package_xml.h"

#include <gtest/gtest.h>

#include "removal/zip_package.h"
#include "support/package_fixtures.h"
#include "support/test_support.h"

namespace blanko {
namespace {

TEST(PackageXml, parts_that_are_no_sound_xml_are_refused_with_a_reason) {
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
        EXPECT_FALSE(parsed.error().empty());
    }
}

TEST(PackageXml, an_edited_part_is_written_with_its_declaration_and_everything_else_kept) {
    auto parsed = parse_xml(
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        "\n"
        R"(<w:document xmlns:w="urn:w" xmlns:x="urn:x"><w:p w:rsidR="00A1" x:keep="1"><w:t xml:space="preserve"> Grüße &amp; mehr </w:t></w:p></w:document>)");
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    for_each_element(xmlDocGetRootElement(parsed->get()), [](xmlNode* element, ElementWalk&) {
        remove_attributes(element, [](const xmlAttr* item) {
            return namespace_of(item) == "urn:w" && local_name(item).starts_with("rsid");
        });
    });
    std::string written = serialize_xml(parsed->get());
    EXPECT_TRUE(written.starts_with(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"))
        << written;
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
        if (is_element(element, {"urn:w"}, "del")) walk.remove(element);
        if (is_element(element, {"urn:w"}, "ins")) walk.unwrap(element);
        // A later element taken out before its turn is not visited.
        if (is_element(element, {"urn:w"}, "r")) walk.remove(child_elements(element).back());
    });
    EXPECT_EQ(visited, (std::vector<std::string>{"r", "ins", "t", "del", "del"}));
    EXPECT_EQ(text_content(xmlDocGetRootElement(parsed->get())), "neu");
}

TEST(PackageXml, relationship_targets_resolve_as_the_packaging_conventions_say) {
    struct Case {
        std::string_view source, target;
        std::optional<std::string> part;
    };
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
    EXPECT_EQ(types.of("word/document.xml"), "main+xml");
    EXPECT_EQ(types.of("Word/Document.xml"), "main+xml");
    EXPECT_EQ(types.of("word/styles.xml"), "application/xml");
    EXPECT_EQ(types.of("docProps/thumbnail.JPEG"), "image/jpeg");
    EXPECT_EQ(types.of("word/media/image.png"), std::nullopt);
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
    EXPECT_EQ(package->find("A.XML"), "a.xml");
    EXPECT_FALSE(package->read("big.bin", 4999).has_value());
    EXPECT_FALSE(package->read("missing").has_value());
}

}  // namespace
}  // namespace blanko
