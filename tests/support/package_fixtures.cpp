/*
 * Builds small Office Open XML packages for tests, with names, dates, account ids and paths
 * planted in known places, and reads a package back into a map from part name to bytes. The
 * package builders assemble parts as strings, wrap them with the XML helpers, hand the list to
 * write_package and return the path of the written file. Parts are tied together by relationship
 * ids, so an id in the XML and its entry in the matching .rels part have to change together. The
 * planted lists repeat strings from the builders and must follow when those change.
 */
#include "support/package_fixtures.h"

#include <gtest/gtest.h>
#include <zip.h>

#include "system/file_kinds.h"

namespace blanko::test {

// Returns void because gtest's ASSERT macros need that. A failed assertion leaves only this
// function, so a builder that calls it carries on and still returns its path.
void write_package(const std::string& path, const std::vector<PackagePart>& parts) {
    int error = 0;
    // ZIP_TRUNCATE drops the content of an existing file, so writing twice to one path leaves only
    // the second set of parts.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& part : parts) {
        // The last argument, 0, leaves the buffer with the caller, and libzip reads it only in
        // zip_close. The strings in parts must therefore stay alive and unchanged until then; a
        // copy local to the loop body would dangle.
        zip_source_t* source =
            zip_source_buffer(archive, part.contents.data(), part.contents.size(), 0);
        // Without ZIP_FL_OVERWRITE, a second part of the same name is refused with a negative
        // index, so duplicates stop here.
        zip_int64_t index = zip_file_add(archive, part.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << part.name;
        auto at = static_cast<zip_uint64_t>(index);
        // A fixed time keeps the clock out of the archive. DOS time packs hour, minute and half
        // seconds, so 7, 8, 5 is 07:08:10; the date packs years since 1980, month and day, so 39,
        // 5, 6 is 2019-05-06. That differs from the dates in the planted list, so a hit on one of
        // those comes from a part and not from the zip headers.
        zip_file_set_dostime(archive, at, (7 << 11) | (8 << 5) | 5, (39 << 9) | (5 << 5) | 6, 0);
        // Parts without the flag keep libzip's default compression, so their text can't be found
        // by searching the raw package file.
        if (part.stored) zip_set_file_compression(archive, at, ZIP_CM_STORE, 0);
    }
    // The data is compressed and written here, so most write errors show up only now. On failure
    // zip_close keeps the archive handle, which is why its error text can still be read.
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

// Reads entry by entry into a sorted map, so the order in the archive is lost, and of two entries
// with one name the later wins. A file that can't be opened gives an empty map, the same result as
// an archive without entries.
std::map<std::string, std::string> unpack(const std::string& path) {
    std::map<std::string, std::string> parts;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive) return parts;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t info;
        // Entries that can't be described or opened are left out, while one that opens but fails
        // to read is kept with empty bytes. A missing key and an empty value thus mean different
        // things.
        if (zip_stat_index(archive, index, 0, &info) != 0) continue;
        std::string bytes(info.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, index, 0);
        if (!file) continue;
        auto read = zip_fread(file, bytes.data(), bytes.size());
        zip_fclose(file);
        // Cuts the buffer to what was really read: a short read drops the zero padding, and an
        // error, reported as a negative count, becomes an empty string.
        bytes.resize(read < 0 ? 0 : static_cast<std::size_t>(read));
        parts[info.name] = bytes;
    }
    // Closes the archive without writing anything back, which is enough after reading.
    zip_discard(archive);
    return parts;
}

}  // namespace blanko::test

namespace blanko::test {

namespace {

// The line break stands in an ordinary literal because a raw one would keep the backslash and the
// n as two characters. Being constexpr, this text is ready before kCore is built from it during
// static initialization.
constexpr std::string_view kDeclaration =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n";
constexpr std::string_view kRelationshipsOpen =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
constexpr std::string_view kOfficeRelationship =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// Has no space at either end: callers put one after the element name, and further attributes must
// bring their own leading space.
constexpr std::string_view kWordNamespaces =
    R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
    R"(xmlns:w15="http://schemas.microsoft.com/office/word/2012/wordml")";

std::string xml(std::string_view body) {
    return std::string(kDeclaration) + std::string(body);
}

// A type that begins with "http" is taken as a full URI; a short one such as "settings" is
// appended to kOfficeRelationship. Nothing is escaped, so an argument must not contain a quote, an
// ampersand or an angle bracket. With external set, the target is marked as lying outside the
// package instead of naming a part.
std::string relationship(std::string_view id, std::string_view type, std::string_view target,
                         bool external = false) {
    std::string full_type = type.starts_with("http")
                                ? std::string(type)
                                : std::string(kOfficeRelationship) + std::string(type);
    return R"(<Relationship Id=")" + std::string(id) + R"(" Type=")" + full_type + R"(" Target=")" +
           std::string(target) + "\"" + (external ? R"( TargetMode="External")" : "") + "/>";
}

std::string relationships(const std::vector<std::string>& each) {
    std::string text = xml(kRelationshipsOpen);
    for (const auto& one : each) text += one;
    return text + "</Relationships>";
}

// Pairs a part name, given without the leading slash that is added here, with its content type.
// Parts not listed fall back to the default for their extension. For "bin" that is printer
// settings, so another kind of .bin part needs an override, as does a part whose extension has no
// default, such as .tiff or .xlsx.
std::string content_types(const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::string text = xml(
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Default Extension="jpeg" ContentType="image/jpeg"/>)"
        R"(<Default Extension="vml" ContentType="application/vnd.openxmlformats-officedocument.vmlDrawing"/>)"
        R"(<Default Extension="bin" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings"/>)");
    for (const auto& [part, type] : overrides)
        text += R"(<Override PartName="/)" + part + R"(" ContentType=")" + type + R"("/>)";
    return text + "</Types>";
}

const std::string kCore = xml(
    R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
    R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" )"
    R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><dc:creator>Alex Marchant</dc:creator>)"
    R"(<dcterms:created xsi:type="dcterms:W3CDTF">2024-03-05T10:11:00Z</dcterms:created></cp:coreProperties>)");

// The id rId2 is fixed here, so a package that includes this entry must give its other root
// relationships different ids; the builders use rId1 and rId3.
const std::vector<std::string> kPackageRelationships{
    relationship(
        "rId2",
        "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
        "docProps/core.xml"),
};

// Goes through a file in dir because make_jpeg produces one there; use a different name for each
// photo in the same directory.
std::string photo_bytes(const TempDir& dir, std::string_view name,
                        const std::vector<std::string>& tags) {
    return read_file(make_jpeg(dir, name, tags));
}

}  // namespace

// No single package holds all of these: Normal.dotm is only in the letter and Buero-Drucker only
// in the workbook. The surname has its own entry beside the full name, and neither matches the
// lower-case account name from the file paths when case counts. The printer name is stored with a
// zero byte after each character, so a plain byte search for this entry does not find it there.
const std::vector<std::string> kPlantedInOffice{
    "Alex Marchant", "Marchant",    "alex.marchant", "2024-03-05",     "2024-03-06",
    "Geheimer Satz", "Normal.dotm", "S-1-5-21-4711", "Geheimkunde",    "00A1B2C3",
    "00D4E5F6",      "Kamera X",    "Buero-Drucker", "Sachbearbeiter", "Bitte prüfen",
};

std::string make_office_letter(const TempDir& dir, std::string_view name) {
    // Puts a comment range, a formatting change, a deletion and an insertion into one paragraph.
    // The planted sentence stands in the deleted text; the inserted text is not in the planted
    // list, so it counts as ordinary content. The comment marks use id 0, which must match the
    // comment in word/comments.xml, and the picture's rId9 must match the document's
    // relationships.
    const std::string document = xml(
        "<w:document " + std::string(kWordNamespaces) +
        R"( xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" )"
        R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
        R"(xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"><w:body>)"
        R"(<w:p w:rsidR="00A1B2C3" w:rsidRDefault="00D4E5F6"><w:commentRangeStart w:id="0"/>)"
        R"(<w:r w:rsidR="00A1B2C3"><w:rPr><w:b/><w:rPrChange w:id="5" w:author="Alex Marchant" w:date="2024-03-06T09:00:00Z"><w:rPr/></w:rPrChange></w:rPr><w:t>Sehr geehrte Damen und Herren,</w:t></w:r>)"
        R"(<w:commentRangeEnd w:id="0"/><w:r><w:rPr><w:rStyle w:val="Kommentarzeichen"/></w:rPr><w:commentReference w:id="0"/></w:r>)"
        R"(<w:del w:id="1" w:author="Alex Marchant" w:date="2024-03-06T09:01:00Z"><w:r><w:delText xml:space="preserve"> Geheimer Satz.</w:delText></w:r></w:del>)"
        R"(<w:ins w:id="2" w:author="Alex Marchant" w:date="2024-03-06T09:02:00Z"><w:r><w:t xml:space="preserve"> neu eingefügt.</w:t></w:r></w:ins></w:p>)"
        R"(<w:p><w:r><w:drawing><wp:inline><wp:extent cx="914400" cy="914400"/><wp:docPr id="1" name="Bild 1"/>)"
        R"(<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic>)"
        R"(<pic:nvPicPr><pic:cNvPr id="1" name="Bild 1"/><pic:cNvPicPr/></pic:nvPicPr>)"
        R"(<pic:blipFill><a:blip r:embed="rId9"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>)"
        R"(<pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="914400" cy="914400"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr>)"
        R"(</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>)"
        R"(<w:sectPr w:rsidR="00A1B2C3"><w:pgSz w:w="11906" w:h="16838"/></w:sectPr></w:body></w:document>)");
    const std::string comments = xml(
        "<w:comments " + std::string(kWordNamespaces) +
        R"(><w:comment w:id="0" w:author="Alex Marchant" w:date="2024-03-05T10:11:00Z" w:initials="AM">)"
        R"(<w:p w:rsidR="00A1B2C3"><w:r><w:t>Bitte prüfen</w:t></w:r></w:p></w:comment></w:comments>)");
    // The author attribute repeats the name used on the comment and the tracked changes, which is
    // how an entry here belongs to them; the user id is found only in this part of the letter.
    const std::string people =
        xml("<w15:people " + std::string(kWordNamespaces) +
            R"(><w15:person w15:author="Alex Marchant"><w15:presenceInfo w15:providerId="AD" )"
            R"(w15:userId="S-1-5-21-4711"/></w15:person></w15:people>)");
    const std::string comments_extended =
        xml("<w15:commentsEx " + std::string(kWordNamespaces) +
            R"(><w15:commentEx w15:paraId="1A2B3C4D" w15:done="0"/></w15:commentsEx>)");
    // Relationship ids count per part: rId1 here is looked up in word/_rels/settings.xml.rels and
    // means the template, while rId1 in the document's own relationships means settings.xml. The
    // tab stop is an ordinary setting between the planted ones, and the revision ids repeat those
    // on the document's paragraphs.
    const std::string settings = xml(
        "<w:settings " + std::string(kWordNamespaces) +
        R"(><w:attachedTemplate r:id="rId1"/><w:defaultTabStop w:val="708"/>)"
        R"(<w:docVars><w:docVar w:name="Kunde" w:val="Geheimkunde GmbH"/></w:docVars>)"
        R"(<w:rsids><w:rsidRoot w:val="00A1B2C3"/><w:rsid w:val="00A1B2C3"/><w:rsid w:val="00D4E5F6"/></w:rsids></w:settings>)");
    // Here the element name Sachbearbeiter is itself a planted string, so emptying the element's
    // text would not be enough to remove it.
    const std::string custom_item =
        xml("<Kundendaten><Sachbearbeiter>Alex Marchant</Sachbearbeiter></Kundendaten>");
    const std::string custom_item_properties = xml(
        R"(<ds:datastoreItem ds:itemID="{11111111-2222-3333-4444-555555555555}" )"
        R"(xmlns:ds="http://schemas.openxmlformats.org/officeDocument/2006/customXml"><ds:schemaRefs/></ds:datastoreItem>)");
    const std::string word_type = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
    // The photos get a directory of their own, so this function leaves only the package in dir.
    TempDir photos;
    // Targets are relative to the folder of the part that owns the relationships: "settings.xml"
    // means word/settings.xml, and "../customXml/item1.xml" climbs out of word. Metadata also sits
    // inside the two JPEGs, the thumbnail and the picture, so checking the XML parts alone misses
    // it. The byte strings are temporaries that live until this call ends, long enough for
    // zip_close to read them.
    write_package(
        dir / name,
        {
            {"[Content_Types].xml",
             content_types(
                 {{"word/document.xml", word_type + "document.main+xml"},
                  {"word/comments.xml", word_type + "comments+xml"},
                  {"word/commentsExtended.xml", word_type + "commentsExtended+xml"},
                  {"word/people.xml", word_type + "people+xml"},
                  {"word/settings.xml", word_type + "settings+xml"},
                  {"customXml/itemProps1.xml",
                   "application/vnd.openxmlformats-officedocument.customXmlProperties+xml"},
                  {"docProps/core.xml",
                   "application/vnd.openxmlformats-package.core-properties+xml"}})},
            {"_rels/.rels",
             relationships({relationship("rId1", "officeDocument", "word/document.xml"),
                            kPackageRelationships[0],
                            relationship("rId3",
                                         "http://schemas.openxmlformats.org/package/2006/"
                                         "relationships/metadata/thumbnail",
                                         "docProps/thumbnail.jpeg")})},
            {"docProps/core.xml", kCore},
            {"docProps/thumbnail.jpeg",
             photo_bytes(photos, "thumbnail.jpeg", {"-Artist=Alex Marchant"})},
            {"word/document.xml", document},
            {"word/_rels/document.xml.rels",
             relationships({
                 relationship("rId1", "settings", "settings.xml"),
                 relationship("rId2", "comments", "comments.xml"),
                 relationship(
                     "rId3",
                     "http://schemas.microsoft.com/office/2011/relationships/commentsExtended",
                     "commentsExtended.xml"),
                 relationship("rId4",
                              "http://schemas.microsoft.com/office/2011/relationships/people",
                              "people.xml"),
                 relationship("rId5", "customXml", "../customXml/item1.xml"),
                 relationship("rId9", "image", "media/image1.jpeg"),
             })},
            {"word/comments.xml", comments},
            {"word/commentsExtended.xml", comments_extended},
            {"word/people.xml", people},
            {"word/settings.xml", settings},
            {"word/_rels/settings.xml.rels",
             relationships({relationship(
                 "rId1", "attachedTemplate",
                 "file:///"
                 "C:\\Users\\alex.marchant\\AppData\\Roaming\\Microsoft\\Templates\\Normal.dotm",
                 true)})},
            {"word/media/image1.jpeg",
             photo_bytes(photos, "image1.jpeg",
                         {"-GPSLatitude=48.137", "-GPSLatitudeRef=N", "-GPSLongitude=11.575",
                          "-GPSLongitudeRef=E", "-Model=Kamera X", "-Artist=Alex Marchant"})},
            {"customXml/item1.xml", custom_item},
            {"customXml/itemProps1.xml", custom_item_properties},
            {"customXml/_rels/item1.xml.rels",
             relationships({relationship("rId1", "customXmlProps", "itemProps1.xml")})},
        });
    return dir / name;
}

// Plants the same comment in two forms, a classic one and a threaded one, and adds a user folder
// in the workbook part and a printer name in a binary part. The comment parts are reached only
// through the sheet's relationships; the sheet XML itself names just the printer settings and the
// drawing.
std::string make_office_workbook(const TempDir& dir, std::string_view name) {
    const std::string main_namespace =
        R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
    // In the raw literal the backslash before the quote is plain text, so the path ends in a
    // backslash and the quote closes the attribute. The folder sits in a compatibility block that
    // needs both the mc and the x15ac prefix declared on the root.
    const std::string workbook = xml(
        "<workbook " + main_namespace +
        R"( xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="x15ac" )"
        R"(xmlns:x15ac="http://schemas.microsoft.com/office/spreadsheetml/2010/11/ac">)"
        R"(<mc:AlternateContent><mc:Choice Requires="x15ac"><x15ac:absPath url="C:\Users\alex.marchant\Documents\"/></mc:Choice></mc:AlternateContent>)"
        R"(<sheets><sheet name="Tabelle1" sheetId="1" r:id="rId1"/></sheets></workbook>)");
    const std::string sheet = xml(
        "<worksheet " + main_namespace +
        R"(><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>Umsatz</t></is></c></row></sheetData>)"
        R"(<pageSetup paperSize="9" orientation="portrait" r:id="rId3"/><legacyDrawing r:id="rId4"/></worksheet>)");
    // Built without xml(), so it has no XML declaration. Row and column count from zero, so 0 and
    // 0 mean A1, the cell the comment refers to.
    const std::string notes_drawing =
        R"(<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" )"
        R"(xmlns:x="urn:schemas-microsoft-com:office:excel"><v:shape id="_x0000_s1025" type="#_x0000_t202">)"
        R"(<v:textbox><div style="text-align:left"></div></v:textbox><x:ClientData ObjectType="Note">)"
        R"(<x:Row>0</x:Row><x:Column>0</x:Column></x:ClientData></v:shape></xml>)";
    // authorId is a position in the authors list, counted from zero, so 0 picks the first author;
    // reordering that list would change who wrote the comment.
    const std::string comments = xml(
        "<comments " + main_namespace +
        R"(><authors><author>Alex Marchant</author></authors><commentList>)"
        R"(<comment ref="A1" authorId="0"><text><t>Bitte prüfen</t></text></comment></commentList></comments>)");
    // The author is given only as personId, which must equal the id of an entry in
    // xl/persons/person.xml, where the name and user id are kept.
    const std::string threaded = xml(
        R"(<ThreadedComments xmlns="http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments">)"
        R"(<threadedComment ref="A1" dT="2024-03-05T10:11:00.00" personId="{AAAA0000-0000-0000-0000-000000000001}" )"
        R"(id="{BBBB0000-0000-0000-0000-000000000001}"><text>Bitte prüfen</text></threadedComment></ThreadedComments>)");
    const std::string persons = xml(
        R"(<personList xmlns="http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments">)"
        R"(<person displayName="Alex Marchant" id="{AAAA0000-0000-0000-0000-000000000001}" userId="S-1-5-21-4711" providerId="AD"/></personList>)");
    // Lays out the name as little-endian UTF-16 in a zero-filled block: "B" goes to byte 0, "u" to
    // byte 2, and the odd bytes stay zero. The 13 characters take up 26 of the 220 bytes. Only low
    // bytes are written, so the name must stay within ASCII and below 110 characters.
    std::string printer(220, '\0');
    const std::u16string device = u"Buero-Drucker";
    for (std::size_t i = 0; i < device.size(); ++i) printer[2 * i] = static_cast<char>(device[i]);
    const std::string sheet_type = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
    write_package(
        dir / name,
        {
            {"[Content_Types].xml",
             content_types({{"xl/workbook.xml", sheet_type + "sheet.main+xml"},
                            {"xl/worksheets/sheet1.xml", sheet_type + "worksheet+xml"},
                            {"xl/comments1.xml", sheet_type + "comments+xml"},
                            {"xl/threadedComments/threadedComment1.xml",
                             "application/vnd.ms-excel.threadedcomments+xml"},
                            {"xl/persons/person.xml", "application/vnd.ms-excel.person+xml"},
                            {"docProps/core.xml",
                             "application/vnd.openxmlformats-package.core-properties+xml"}})},
            {"_rels/.rels",
             relationships({relationship("rId1", "officeDocument", "xl/workbook.xml"),
                            kPackageRelationships[0]})},
            {"docProps/core.xml", kCore},
            {"xl/workbook.xml", workbook},
            {"xl/_rels/workbook.xml.rels",
             relationships({relationship("rId1", "worksheet", "worksheets/sheet1.xml"),
                            relationship("rId2",
                                         "http://schemas.microsoft.com/office/2017/10/"
                                         "relationships/person",
                                         "persons/person.xml")})},
            {"xl/worksheets/sheet1.xml", sheet},
            {"xl/worksheets/_rels/sheet1.xml.rels",
             relationships({relationship("rId1", "comments", "../comments1.xml"),
                            relationship("rId2",
                                         "http://schemas.microsoft.com/office/2017/10/"
                                         "relationships/threadedComment",
                                         "../threadedComments/threadedComment1.xml"),
                            relationship("rId3", "printerSettings",
                                         "../printerSettings/printerSettings1.bin"),
                            relationship("rId4", "vmlDrawing", "../drawings/vmlDrawing1.vml")})},
            {"xl/drawings/vmlDrawing1.vml", notes_drawing},
            {"xl/comments1.xml", comments},
            {"xl/threadedComments/threadedComment1.xml", threaded},
            {"xl/persons/person.xml", persons},
            {"xl/printerSettings/printerSettings1.bin", printer},
        });
    return dir / name;
}

// Plants the author's name in the comment authors part and the core properties, and the comment
// text in a part that hangs off the slide. The slide has an empty shape tree, so nothing planted
// stands in the slide XML itself.
std::string make_office_presentation(const TempDir& dir, std::string_view name) {
    const std::string p_namespace =
        R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" )"
        R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
    // The slide's rId2 must match the entry in ppt/_rels/presentation.xml.rels. Sizes are in EMU,
    // 914400 to the inch, so the slide measures 10 by 7.5 inches.
    const std::string presentation = xml(
        "<p:presentation " + p_namespace +
        R"(><p:sldIdLst><p:sldId id="256" r:id="rId2"/></p:sldIdLst><p:sldSz cx="9144000" cy="6858000"/>)"
        R"(<p:notesSz cx="6858000" cy="9144000"/></p:presentation>)");
    const std::string slide = xml(
        "<p:sld " + p_namespace +
        R"(><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>)"
        R"(<p:grpSpPr/></p:spTree></p:cSld></p:sld>)");
    const std::string authors = xml(
        "<p:cmAuthorLst " + p_namespace +
        R"(><p:cmAuthor id="1" name="Alex Marchant" initials="AM" lastIdx="1" clrIdx="0"/></p:cmAuthorLst>)");
    // authorId is matched against the id attribute of a cmAuthor, not against its position as in
    // the workbook's comments, so both have to stay 1. The idx of 1 agrees with that author's
    // lastIdx.
    const std::string comments =
        xml("<p:cmLst " + p_namespace +
            R"(><p:cm authorId="1" dt="2024-03-05T10:11:00.000" idx="1"><p:pos x="10" y="10"/>)"
            R"(<p:text>Bitte prüfen</p:text></p:cm></p:cmLst>)");
    const std::string type = "application/vnd.openxmlformats-officedocument.presentationml.";
    write_package(
        dir / name,
        {
            {"[Content_Types].xml",
             content_types({{"ppt/presentation.xml", type + "presentation.main+xml"},
                            {"ppt/slides/slide1.xml", type + "slide+xml"},
                            {"ppt/commentAuthors.xml", type + "commentAuthors+xml"},
                            {"ppt/comments/comment1.xml", type + "comments+xml"},
                            {"docProps/core.xml",
                             "application/vnd.openxmlformats-package.core-properties+xml"}})},
            {"_rels/.rels",
             relationships({relationship("rId1", "officeDocument", "ppt/presentation.xml"),
                            kPackageRelationships[0]})},
            {"docProps/core.xml", kCore},
            {"ppt/presentation.xml", presentation},
            {"ppt/_rels/presentation.xml.rels",
             relationships({relationship("rId2", "slide", "slides/slide1.xml"),
                            relationship("rId3", "commentAuthors", "commentAuthors.xml")})},
            {"ppt/slides/slide1.xml", slide},
            {"ppt/slides/_rels/slide1.xml.rels",
             relationships({relationship("rId1", "comments", "../comments/comment1.xml")})},
            {"ppt/commentAuthors.xml", authors},
            {"ppt/comments/comment1.xml", comments},
        });
    return dir / name;
}

// The second entry is a single backslash once compiled, as in the paths of the data source. The
// dollar sign matters: the embedded workbook has a sheet called Tabelle1, which this entry does
// not match, while the mail merge query and table name do.
const std::vector<std::string> kPlantedInMailMerge{"Kunden.xlsx", "Serienbrief\\Kunden",
                                                   "Tabelle1$", "Alex Marchant", "Marchant"};

// Combines mail merge settings with a TIFF, a BMP, an OLE object and a whole workbook as embedded
// parts. There are no core properties at the outer level; those of the embedded workbook show up
// only after that part has been unpacked as well.
std::string make_office_letter_with_objects(const TempDir& dir, std::string_view name) {
    // Only the OLE object, rId4, is referred to from the body. The two pictures and the workbook
    // hang on the document's relationships alone, so code that follows just the ids in the body
    // does not reach them.
    const std::string document =
        xml("<w:document " + std::string(kWordNamespaces) +
            R"(><w:body><w:p><w:r><w:t>Sehr geehrte Kundin,</w:t></w:r></w:p>)"
            R"(<w:p><w:r><w:object><o:OLEObject xmlns:o="urn:schemas-microsoft-com:office:office" )"
            R"(Type="Embed" ProgID="Paket" ShapeID="_x0000_i1025" DrawAspect="Icon" r:id="rId4"/>)"
            R"(</w:object></w:r></w:p>)"
            R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr></w:body></w:document>)");
    // Adjacent literals join without a break, so each connection string is one attribute value.
    // The path of the data source occurs twice here and again behind rId1, rId2 and rId3 in the
    // settings' relationships, so it has to be dealt with in both parts.
    const std::string settings = xml(
        "<w:settings " + std::string(kWordNamespaces) +
        R"(><w:mailMerge><w:mainDocumentType w:val="formLetters"/><w:linkToQuery/>)"
        R"(<w:dataType w:val="native"/>)"
        R"(<w:connectString w:val="Provider=Microsoft.ACE.OLEDB.12.0;User ID=Admin;)"
        R"(Data Source=C:\Users\alex.marchant\Serienbrief\Kunden.xlsx;Mode=Read"/>)"
        R"(<w:query w:val="SELECT * FROM `Tabelle1$`"/><w:dataSource r:id="rId1"/>)"
        R"(<w:headerSource r:id="rId2"/><w:odso><w:udl w:val="Provider=Microsoft.ACE.OLEDB.12.0;)"
        R"(Data Source=C:\Users\alex.marchant\Serienbrief\Kunden.xlsx"/><w:table w:val="Tabelle1$"/>)"
        R"(<w:src r:id="rId3"/></w:odso></w:mailMerge><w:defaultTabStop w:val="708"/></w:settings>)");
    const std::string source = "file:///C:\\Users\\alex.marchant\\Serienbrief\\Kunden.xlsx";
    const std::string word_type = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
    TempDir pictures;
    std::string tiff = pictures / "image2.tiff";
    // The "tiff:" prefix, like "bmp3:" below, sets the output format explicitly. The image has to
    // exist before exiftool can add tags to it, and -overwrite_original keeps exiftool from
    // leaving a backup copy beside it.
    run_ok("/usr/bin/convert", {"-size", "16x16", "xc:#3080c0", "tiff:" + tiff});
    run_ok("/usr/bin/exiftool", {"-q", "-overwrite_original", "-Artist=Alex Marchant",
                                 "-GPSLatitude=48.137", "-GPSLatitudeRef=N", tiff});
    std::string bmp = pictures / "image3.bmp";
    run_ok("/usr/bin/convert", {"-size", "16x16", "xc:#c08030", "bmp3:" + bmp});
    // A compound file's signature, then what its program stores.
    std::string ole_object = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    // The 8 signature bytes and 504 zeros make 512, the size of a compound file header, so the
    // text starts at offset 512. The zeros are added by count because a string built from a plain
    // literal would end at the first zero byte. Unlike the printer name, this text is stored one
    // byte per character and a byte search finds it.
    ole_object += std::string(504, '\0') + "Paket von Alex Marchant";
    std::string workbook = make_office_workbook(pictures, "Microsoft_Excel_Worksheet.xlsx");
    // The .bin part needs its own override, since the default for that extension would declare it
    // to be printer settings. The files are read into memory here, so the package no longer
    // depends on the temporary directory.
    write_package(
        dir / name,
        {
            {"[Content_Types].xml",
             content_types(
                 {{"word/document.xml", word_type + "document.main+xml"},
                  {"word/settings.xml", word_type + "settings+xml"},
                  {"word/media/image2.tiff", "image/tiff"},
                  {"word/media/image3.bmp", "image/bmp"},
                  {"word/embeddings/oleObject1.bin",
                   "application/vnd.openxmlformats-officedocument.oleObject"},
                  {"word/embeddings/Microsoft_Excel_Worksheet.xlsx",
                   "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"}})},
            {"_rels/.rels",
             relationships({relationship("rId1", "officeDocument", "word/document.xml")})},
            {"word/document.xml", document},
            {"word/_rels/document.xml.rels",
             relationships({
                 relationship("rId1", "settings", "settings.xml"),
                 relationship("rId2", "image", "media/image2.tiff"),
                 relationship("rId3", "image", "media/image3.bmp"),
                 relationship("rId4", "oleObject", "embeddings/oleObject1.bin"),
                 relationship("rId5", "package", "embeddings/Microsoft_Excel_Worksheet.xlsx"),
             })},
            {"word/settings.xml", settings},
            {"word/_rels/settings.xml.rels",
             relationships({relationship("rId1", "mailMergeSource", source, true),
                            relationship("rId2", "mailMergeHeaderSource", source, true),
                            relationship("rId3", "mailMergeSource", source, true)})},
            {"word/media/image2.tiff", read_file(tiff)},
            {"word/media/image3.bmp", read_file(bmp)},
            {"word/embeddings/oleObject1.bin", ole_object},
            {"word/embeddings/Microsoft_Excel_Worksheet.xlsx", read_file(workbook)},
        });
    return dir / name;
}

// Wraps an existing file in a plain letter, which puts whatever that file holds one package level
// deeper. The part is declared a Word document whatever its extension, so embedded should name a
// .docx. Its base name goes into the XML unescaped and must not contain quotes, ampersands or
// angle brackets.
std::string make_office_letter_embedding(const TempDir& dir, std::string_view name,
                                         const std::string& embedded) {
    const std::string part = "word/embeddings/" + base_name(embedded);
    const std::string word_type = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
    write_package(
        dir / name,
        {
            {"[Content_Types].xml",
             content_types({{"word/document.xml", word_type + "document.main+xml"},
                            {part, word_type + "document"}})},
            {"_rels/.rels",
             relationships({relationship("rId1", "officeDocument", "word/document.xml")})},
            {"word/document.xml",
             xml("<w:document " + std::string(kWordNamespaces) +
                 R"(><w:body><w:p><w:r><w:t>Anbei der Serienbrief.</w:t></w:r></w:p></w:body></w:document>)")},
            {"word/_rels/document.xml.rels",
             relationships({relationship("rId1", "package", part.substr(5))})},
            {part, read_file(embedded)},
        });
    return dir / name;
}

}  // namespace blanko::test
