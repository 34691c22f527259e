// OpenDocument packages as LibreOffice writes them, part by part, with what
// LibreOffice stores about the people who edited them planted everywhere.
#include "support/package_fixtures.h"

namespace blanko::test {

namespace {

// This and kNamespaces are constexpr and so exist before the strings below, which are built by
// calling part while the program starts.
constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";

// One set of declarations serves the root of each part, so a fragment can use these prefixes
// without declaring them. The version at the end is an ordinary attribute that ODF asks for on the
// root elements.
constexpr std::string_view kNamespaces =
    R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
    R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
    R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
    R"(xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" )"
    R"(xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" )"
    R"(xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" )"
    R"(xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:dc="http://purl.org/dc/elements/1.1/" )"
    R"(xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" )"
    R"(xmlns:config="urn:oasis:names:tc:opendocument:xmlns:config:1.0" )"
    R"(xmlns:officeooo="http://openoffice.org/2009/office" office:version="1.3")";

// The root is given without its prefix: "document-meta" becomes <office:document-meta ...> around
// the body. The body goes in unescaped, so it has to be well-formed XML that uses the prefixes
// declared above.
std::string part(std::string_view root, std::string_view body) {
    return std::string(kDeclaration) + "\n<office:" + std::string(root) + " " +
           std::string(kNamespaces) + ">" + std::string(body) + "</office:" + std::string(root) +
           ">";
}

// LibreOffice's properties with everything it can hold about the people.
const std::string kMeta = part(
    "document-meta",
    "<office:meta><meta:initial-creator>Alex Marchant</meta:initial-creator>"
    "<meta:creation-date>2024-03-05T10:11:00</meta:creation-date>"
    "<dc:creator>Alex Marchant</dc:creator><dc:date>2024-03-06T11:12:00</dc:date>"
    "<meta:printed-by>Alex Marchant</meta:printed-by>"
    "<meta:print-date>2024-03-07T12:13:00</meta:print-date>"
    "<meta:editing-cycles>7</meta:editing-cycles><meta:editing-duration>PT1H2M3S"
    "</meta:editing-duration><meta:generator>LibreOffice/7.4.7.2$Linux_X86_64</meta:generator>"
    R"(<meta:template xlink:type="simple" xlink:actuate="onRequest" xlink:title="Brief" )"
    R"(xlink:href="file:///home/alex.marchant/Vorlagen/Brief.ott" meta:date="2024-03-05T09:00:00"/>)"
    "<dc:title>Angebot Geheimkunde</dc:title><dc:subject>Geheimkunde</dc:subject>"
    "<meta:keyword>Geheimkunde</meta:keyword><dc:description>Entwurf</dc:description>"
    R"(<meta:document-statistic meta:page-count="1" meta:word-count="8"/>)"
    R"(<meta:user-defined meta:name="Kunde">Geheimkunde GmbH</meta:user-defined></office:meta>)");

// A printer, a fax, a letter's data source and the session ids LibreOffice
// keeps; the view's position is nobody's.
const std::string kSettings = part(
    "document-settings",
    R"(<office:settings><config:config-item-set config:name="ooo:view-settings">)"
    R"(<config:config-item config:name="ViewAreaTop" config:type="long">0</config:config-item>)"
    R"(</config:config-item-set><config:config-item-set config:name="ooo:configuration-settings">)"
    R"(<config:config-item config:name="PrinterName" config:type="string">Buero-Drucker</config:config-item>)"
    R"(<config:config-item config:name="PrinterSetup" config:type="base64Binary">)"
    "kAEPAEJ1ZXJvLURydWNrZXIAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAB"
    "TR0VOUFJUAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=</config:config-item>"
    R"(<config:config-item config:name="PrinterPaperFromSetup" config:type="boolean">true</config:config-item>)"
    R"(<config:config-item config:name="PrintFaxName" config:type="string">Fax-Geraet</config:config-item>)"
    R"(<config:config-item config:name="CurrentDatabaseDataSource" config:type="string">file:///home/alex.marchant/Adressen.odb</config:config-item>)"
    R"(<config:config-item config:name="CurrentDatabaseCommand" config:type="string">Kunden</config:config-item>)"
    R"(<config:config-item config:name="Rsid" config:type="int">4711471</config:config-item>)"
    R"(<config:config-item config:name="RsidRoot" config:type="int">4711471</config:config-item>)"
    R"(<config:config-item config:name="PrinterIndependentLayout" config:type="string">high-resolution</config:config-item>)"
    R"(</config:config-item-set></office:settings>)");

// A style marked with the editing session's id, as LibreOffice marks them.
const std::string kAutomaticStyles =
    R"(<office:automatic-styles><style:style style:name="P1" style:family="paragraph">)"
    R"(<style:text-properties officeooo:rsid="00a1b2c3" officeooo:paragraph-rsid="00d4e5f6"/>)"
    R"(</style:style></office:automatic-styles>)";

// The spreadsheet and the drawing use this comment, while the text document spells out its own
// because that one has a name and an end mark. make_open_document_drawing relies on
// "office:annotation" occurring exactly twice, in the opening and the closing tag.
const std::string kComment =
    "<office:annotation><dc:creator>Alex Marchant</dc:creator>"
    "<dc:date>2024-03-05T10:11:00</dc:date><meta:creator-initials>AM</meta:creator-initials>"
    "<text:p>Bitte prüfen</text:p></office:annotation>";

// `anchor` is inserted as ready-made attributes, because the kinds place a picture differently:
// "text:anchor-type" in running text, "svg:x" and "svg:y" on a sheet or a page. The link has to
// match the name under which package stores the photo.
std::string photo_frame(std::string_view anchor) {
    return R"(<draw:frame draw:name="Bild1" )" + std::string(anchor) +
           R"( svg:width="2cm" svg:height="2cm"><draw:image xlink:href="Pictures/photo.jpg" )"
           R"(xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"/></draw:frame>)";
}

// The entry for "/" stands for the document as a whole, and its media type has to be the one in
// the mimetype part. Paths are written unescaped, so they must not contain characters such as & or
// a quotation mark.
std::string manifest(std::string_view media_type, const std::vector<std::string>& paths) {
    std::string text =
        std::string(kDeclaration) +
        "\n<manifest:manifest "
        R"(xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">)"
        "\n"
        R"( <manifest:file-entry manifest:full-path="/" manifest:version="1.3" manifest:media-type=")" +
        std::string(media_type) + "\"/>\n";
    for (const auto& path : paths) {
        // The end of the path decides: "Pictures/photo.jpg" gives image/jpeg, and "Object
        // 1/content.xml" falls through to text/xml. A path ending in a slash stands for an
        // embedded document, and the one used here, "Object 1/", is a chart.
        std::string type = path.ends_with(".jpg")   ? "image/jpeg"
                           : path.ends_with(".png") ? "image/png"
                           : path.ends_with("/")    ? "application/vnd.oasis.opendocument.chart"
                                                    : "text/xml";
        text += R"( <manifest:file-entry manifest:full-path=")" + path +
                R"(" manifest:media-type=")" + type + "\"/>\n";
    }
    return text + "</manifest:manifest>";
}

// The photo is made anew on each call and handed back as bytes. photo.jpg stays behind in `dir`,
// so the callers pass a folder of their own and keep the test's folder free of it.
std::string photo(const TempDir& dir) {
    return read_file(make_jpeg(dir, "photo.jpg",
                               {"-GPSLatitude=48.137", "-GPSLatitudeRef=N", "-GPSLongitude=11.575",
                                "-GPSLongitudeRef=E", "-Model=Kamera X", "-Artist=Alex Marchant"}));
}

// Not a picture a reader could show, but where LibreOffice puts its picture
// of the first page.
const std::string kThumbnail = "\x89PNG\r\n\x1a\n thumbnail of the first page";

// The parts every kind shares, around its own content and styles.
std::vector<PackagePart> package(std::string_view media_type, std::string content,
                                 std::string styles, const TempDir& dir,
                                 std::vector<PackagePart> more = {},
                                 std::vector<std::string> more_listed = {}) {
    // These are the paths for the manifest, not the parts themselves. mimetype and the members
    // under META-INF are left out, as is usual in ODF packages. A caller's extra parts are listed
    // only if they are named in `more_listed` too.
    std::vector<std::string> listed{"meta.xml",   "settings.xml",       "content.xml",
                                    "styles.xml", "Pictures/photo.jpg", "Thumbnails/thumbnail.png"};
    listed.insert(listed.end(), more_listed.begin(), more_listed.end());
    // ODF wants mimetype as the first entry and uncompressed, so that programs can tell the type
    // from the first bytes of the file. It must therefore stay at the head of this list.
    std::vector<PackagePart> parts{
        {"mimetype", std::string(media_type), true},
        {"meta.xml", kMeta},
        {"settings.xml", kSettings},
        {"content.xml", std::move(content)},
        {"styles.xml", std::move(styles)},
        {"Pictures/photo.jpg", photo(dir)},
        {"Thumbnails/thumbnail.png", kThumbnail},
    };
    parts.insert(parts.end(), more.begin(), more.end());
    // The manifest takes the same media type as the mimetype part, so the two agree by
    // construction.
    parts.push_back({"META-INF/manifest.xml", manifest(media_type, listed)});
    return parts;
}

}  // namespace

// One list serves the three kinds, though not each value occurs in each of them: "Geheimer Satz"
// is in the text and the spreadsheet but not in the drawing. For a kind that lacks a value, its
// absence proves nothing. "Marchant" alone also catches the name in other spellings around it, and
// "LibreOffice/7.4" the start of the generator. The initials AM and the fixed author name in the
// text document are not listed.
const std::vector<std::string> kPlantedInOpenDocument{
    "Alex Marchant", "Marchant",        "alex.marchant", "2024-03-05",    "2024-03-06",
    "2024-03-07",    "Geheimer Satz",   "Geheimkunde",   "Buero-Drucker", "Fax-Geraet",
    "Adressen.odb",  "00a1b2c3",        "00d4e5f6",      "4711471",       "Kamera X",
    "Bitte prüfen",  "LibreOffice/7.4",
};

// Covers the places where a text document names people: tracked changes, a comment, fields, the
// footer, an embedded chart, saved versions and signatures. They lie in different parts of the
// package, so cleaning meta.xml alone would leave most of them.
std::string make_open_document_text(const TempDir& dir, std::string_view name) {
    // The three changes are recorded at the start of the text and tied to it by id. The deleted
    // sentence "Geheimer Satz." stands only in region ct1, and the paragraph has just a point mark
    // for it. Change ct2 encloses "neu eingefügt." and ct3, inside it, "eingefügt.". The comment
    // c1 reaches from its annotation to the annotation-end after "Damen und Herren,". Whoever
    // removes a region or a comment must remove its marks too, or they refer to an id that no
    // longer exists. The author field occurs both fixed and not fixed.
    const std::string content = part(
        "document-content",
        kAutomaticStyles +
            "<office:body><office:text><text:tracked-changes>"
            R"(<text:changed-region xml:id="ct1" text:id="ct1"><text:deletion><office:change-info>)"
            "<dc:creator>Alex Marchant</dc:creator><dc:date>2024-03-06T09:01:00</dc:date>"
            "</office:change-info><text:p>Geheimer "
            "Satz.</text:p></text:deletion></text:changed-region>"
            R"(<text:changed-region xml:id="ct2" text:id="ct2"><text:insertion><office:change-info>)"
            "<dc:creator>Alex Marchant</dc:creator><dc:date>2024-03-06T09:02:00</dc:date>"
            "</office:change-info></text:insertion></text:changed-region>"
            R"(<text:changed-region xml:id="ct3" text:id="ct3"><text:format-change><office:change-info>)"
            "<dc:creator>Alex Marchant</dc:creator><dc:date>2024-03-06T09:03:00</dc:date>"
            "</office:change-info></text:format-change></text:changed-region></"
            "text:tracked-changes>"
            R"(<text:p text:style-name="P1">Sehr geehrte )" +
            R"(<office:annotation office:name="c1"><dc:creator>Alex Marchant</dc:creator>)"
            "<dc:date>2024-03-05T10:11:00</dc:date><meta:creator-initials>AM</"
            "meta:creator-initials>"
            R"(<text:p>Bitte prüfen</text:p></office:annotation>Damen und Herren,)"
            R"(<office:annotation-end office:name="c1"/><text:change text:change-id="ct1"/> )"
            R"(<text:change-start text:change-id="ct2"/>neu <text:change-start text:change-id="ct3"/>)"
            R"(eingefügt.<text:change-end text:change-id="ct3"/><text:change-end text:change-id="ct2"/></text:p>)"
            R"(<text:p>Gezeichnet <text:author-name text:fixed="true">Erika Beispiel</text:author-name>)"
            R"(<text:author-name text:fixed="false">Alex Marchant</text:author-name>)"
            R"(<text:sender-email text:fixed="false">alex.marchant@example.org</text:sender-email>)"
            R"(<text:user-defined text:name="Kunde">Geheimkunde GmbH</text:user-defined></text:p>)"
            R"(<text:p>)" +
            photo_frame(R"(text:anchor-type="as-char")") +
            R"(<draw:frame draw:name="Diagramm1" svg:width="2cm" svg:height="2cm" text:anchor-type="as-char">)"
            R"(<draw:object xlink:href="./Object 1" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"/>)"
            "</draw:frame></text:p></office:text></office:body>");
    // Fields in the footer keep the text they last showed, so the title and the date are here as
    // well as in meta.xml. The date occurs in two forms, "2024-03-05" in the attribute and
    // "05.03.2024" as text; the list of planted values has the first. The automatic styles bring
    // the session ids into this part too.
    const std::string styles = part(
        "document-styles",
        kAutomaticStyles +
            R"(<office:master-styles><style:master-page style:name="Standard"><style:footer>)"
            R"(<text:p><text:title>Angebot Geheimkunde</text:title> )"
            R"(<text:creation-date text:date-value="2024-03-05">05.03.2024</text:creation-date> )"
            R"(<text:author-initials>AM</text:author-initials></text:p>)"
            "</style:footer></style:master-page></office:master-styles>");
    // The title "Version1" belongs to the package member Versions/Version1 added below. The entry
    // names a creator, a time and a comment with the customer.
    const std::string versions =
        std::string(kDeclaration) +
        R"(<VL:version-list xmlns:VL="http://openoffice.org/2001/versions-list" xmlns:dc="http://purl.org/dc/elements/1.1/">)"
        R"(<VL:version-entry VL:title="Version1" VL:comment="Entwurf für Geheimkunde" )"
        R"(VL:creator="Alex Marchant" dc:date-time="2024-03-05T17:00:00"/></VL:version-list>)";
    // Only the parts of a signature that tell about the signer are here, the certificate's subject
    // and the time. There is no digest and no signature value, so it cannot be verified.
    const std::string signatures =
        std::string(kDeclaration) +
        R"(<document-signatures xmlns="urn:oasis:names:tc:opendocument:xmlns:digitalsignature:1.0">)"
        R"(<Signature xmlns="http://www.w3.org/2000/09/xmldsig#"><KeyInfo><X509Data>)"
        "<X509SubjectName>CN=Alex Marchant</X509SubjectName></X509Data></KeyInfo>"
        R"(<Object><SignatureProperties><SignatureProperty><dc:date xmlns:dc="http://purl.org/dc/elements/1.1/">)"
        "2024-03-07T18:00:00</dc:date></SignatureProperty></SignatureProperties></Object>"
        "</Signature></document-signatures>";
    // An embedded document has properties of its own, so author and date occur again one folder
    // down, under the name Object 1/meta.xml.
    const std::string chart_meta = part(
        "document-meta",
        "<office:meta><dc:creator>Alex Marchant</dc:creator><dc:date>2024-03-06T08:00:00</dc:date>"
        "</office:meta>");
    // The chart is empty; it exists so that the link to "./Object 1" in the content leads to a
    // real part.
    const std::string chart =
        part("document-content", "<office:body><office:chart/></office:body>");
    // A folder for the photo alone. package reads the picture into memory, so the folder is not
    // needed once the book of parts is written.
    TempDir photos;
    // The first list adds parts and the second names what the manifest shows. "Object 1/" is in
    // the manifest without a part of its own, as it stands for the whole embedded document. The
    // version list, the signatures and Versions/Version1 are in the package but not in the
    // manifest, so code that follows the manifest alone would pass them by.
    write_package(dir / name,
                  package("application/vnd.oasis.opendocument.text", content, styles, photos,
                          {{"Object 1/content.xml", chart},
                           {"Object 1/meta.xml", chart_meta},
                           {"META-INF/VersionList.xml", versions},
                           {"META-INF/documentsignatures.xml", signatures},
                           {"Versions/Version1", "an earlier document by Alex Marchant"}},
                          {"Object 1/", "Object 1/content.xml", "Object 1/meta.xml"}));
    return dir / name;
}

std::string make_open_document_spreadsheet(const TempDir& dir, std::string_view name) {
    // The change record keeps the old value of the cell at column 0, row 0 of table 0, which is A1
    // on the first sheet. "Geheimer Satz" stands only there, while the cell itself now shows
    // "Umsatz". The same cell carries the comment, ahead of its text, and the photo lies in the
    // sheet's shapes at a position in centimetres.
    const std::string content = part(
        "document-content",
        kAutomaticStyles +
            "<office:body><office:spreadsheet><table:tracked-changes>"
            R"(<table:cell-content-change table:id="ct1"><table:cell-address table:column="0" )"
            R"(table:row="0" table:table="0"/><office:change-info><dc:creator>Alex Marchant</dc:creator>)"
            "<dc:date>2024-03-06T09:01:00</dc:date></office:change-info><table:previous>"
            R"(<table:change-track-table-cell office:value-type="string"><text:p>Geheimer Satz</text:p>)"
            "</table:change-track-table-cell></table:previous></table:cell-content-change>"
            R"(</table:tracked-changes><table:table table:name="Tabelle1"><table:shapes>)" +
            photo_frame(R"(svg:x="1cm" svg:y="1cm")") +
            R"(</table:shapes><table:table-row><table:table-cell office:value-type="string">)" +
            kComment +
            "<text:p>Umsatz</text:p></table:table-cell></table:table-row></table:table>"
            "</office:spreadsheet></office:body>");
    // The customer's name stands in the header's title field. Automatic styles are left out here,
    // so in a spreadsheet the session ids occur in content.xml alone.
    const std::string styles =
        part("document-styles",
             "<office:master-styles><style:master-page style:name=\"Default\">"
             "<style:header><text:p><text:title>Angebot Geheimkunde</text:title>"
             "</text:p></style:header></style:master-page></office:master-styles>");
    TempDir photos;
    // With the last two arguments left out, the package holds just the shared parts, and the
    // manifest lists just those.
    write_package(dir / name, package("application/vnd.oasis.opendocument.spreadsheet", content,
                                      styles, photos));
    return dir / name;
}

std::string make_open_document_drawing(const TempDir& dir, std::string_view name) {
    // The end of the name decides the kind: "Folien.odp" and "Folien.otp" give a presentation, and
    // any other name a drawing. The comparison is case-sensitive.
    const bool presentation = name.ends_with(".odp") || name.ends_with(".otp");
    const std::string kind = presentation ? "presentation" : "drawing";
    // LibreOffice writes a presentation's comments in its own namespace.
    std::string comment = kComment;
    if (presentation) {
        // 17 is the length of "office:annotation". The first replacement changes the opening tag;
        // the new name no longer contains the searched text, so rfind then meets the closing tag.
        // Both must change, or the element would not be well-formed. `comment` is a copy, and
        // kComment stays as it is for the other documents.
        comment.replace(comment.find("office:annotation"), 17, "officeooo:annotation");
        comment.replace(comment.rfind("office:annotation"), 17, "officeooo:annotation");
    }
    // One page holds a text box, the photo and the comment. The body's element is named after the
    // kind, so its opening and closing tags are both put together from `kind`.
    const std::string content = part(
        "document-content",
        kAutomaticStyles + "<office:body><office:" + kind + R"(><draw:page draw:name="Seite1">)" +
            R"(<draw:frame svg:x="1cm" svg:y="1cm" svg:width="10cm" svg:height="2cm"><draw:text-box>)"
            "<text:p>Folie</text:p></draw:text-box></draw:frame>" +
            photo_frame(R"(svg:x="1cm" svg:y="4cm")") + comment + "</draw:page></office:" + kind +
            "></office:body>");
    // There is no master page here, so the session ids of the automatic styles are the only
    // planted values in this part.
    const std::string styles = part("document-styles", kAutomaticStyles);
    TempDir photos;
    std::string media_type = "application/vnd.oasis.opendocument." + kind +
                             (name.ends_with(".otp") || name.ends_with(".otg") ? "-template" : "");
    // A picture drawn in SVG, with its editor's metadata about its author.
    const std::string drawing =
        R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" )"
        R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:cc="http://creativecommons.org/ns#" )"
        R"(width="10" height="10"><metadata><rdf:RDF><cc:Work><dc:creator><cc:Agent><dc:title>)"
        R"(Alex Marchant</dc:title></cc:Agent></dc:creator></cc:Work></rdf:RDF></metadata>)"
        R"(<rect width="10" height="10" fill="red"/></svg>)";
    // The SVG is a part and a manifest entry, but no frame on the page shows it. Its author is
    // therefore found by going through the package and not by following the links in content.xml.
    write_package(dir / name,
                  package(media_type, content, styles, photos,
                          {{"Pictures/zeichnung.svg", drawing}}, {"Pictures/zeichnung.svg"}));
    return dir / name;
}

}  // namespace blanko::test
