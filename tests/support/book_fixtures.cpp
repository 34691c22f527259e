/*
 * Builds complete EPUB 2 and EPUB 3 books in memory and writes them as ZIP archives with libzip.
 * book_members puts the parts together from string templates chosen by the version, write_book
 * packs the list, and the two makers join these steps. The parts refer to one another by path and
 * id, from the container to the package document, its manifest and the chapter, so a renamed part
 * must change in each of these places. What the templates plant is mirrored by hand in
 * kPlantedInBooks. The tagged cover photo comes from outside tools and is kept for the rest of the
 * process.
 */
#include "support/book_fixtures.h"

#include <gtest/gtest.h>
#include <zip.h>

namespace blanko::test {

// The entries are matched as substrings: "Geheime Besch" finds the start of "Geheime Beschreibung
// des Inhalts", and "4711-0815" finds both the UUID and the link to the record. "calibre" also
// occurs in a namespace, in the EPUB 3 prefix and in the member name
// META-INF/calibre_bookmarks.txt. The title "Das Buch" is not listed. A new planted value in a
// template below needs its entry here, or no test will miss it.
const std::vector<std::string> kPlantedInBooks{
    "Alex Marchant", "Marchant, Alex", "Bea Lektor",       "Geheimverlag",       "2024-03-05",
    "2024-03-06",    "2024-03-07",     "Geheime Besch",    "Alle Rechte",        "Geheimthema",
    "9781234567897", "4711-0815",      "calibre",          "Sigil Geheim",       "/home/alex",
    "Kamera X",      "Entwurf",        "alex@example.org", "Lesezeichen Geheim",
};

// The fatal assertions return from this function and not from its caller, so a maker still hands
// back its path after a failure, with the running test marked as failed.
void write_book(const std::string& path, const std::vector<BookMember>& members) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& member : members) {
        // The 0 tells libzip not to free the buffer. It reads the bytes when the archive is
        // closed, so `members` has to stay alive and unchanged until then.
        zip_source_t* source =
            zip_source_buffer(archive, member.contents.data(), member.contents.size(), 0);
        zip_int64_t index = zip_file_add(archive, member.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << member.name;
        auto at = static_cast<zip_uint64_t>(index);
        // Level 9 counts for deflated members; a stored one lies in the archive byte for byte,
        // where a plain search of the file can find its text.
        zip_set_file_compression(archive, at, member.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
        // DOS time packs hour, minute and seconds halved: 7, 8 and 5 give 07:08:10. The date packs
        // years since 1980, month and day: 39, 5 and 6 give 2019-05-06. A fixed time keeps the
        // clock of the test run out of the book.
        zip_file_set_dostime(archive, at, (7 << 11) | (8 << 5) | 5, (39 << 9) | (5 << 5) | 6, 0);
    }
    // The entries are written here, so errors in reading the sources or writing the file show up
    // at this point. A failed close leaves the archive open, which is why its error text can still
    // be read.
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

namespace {

// A reader starts here to find the package document, so full-path has to equal the member name
// that book_members gives it.
const std::string kContainer =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    "\n"
    R"(<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">)"
    R"(<rootfiles><rootfile full-path="OEBPS/content.opf" )"
    R"(media-type="application/oebps-package+xml"/></rootfiles></container>)";

// The id "BookId" is what package_document names as the unique identifier for EPUB 2, and
// "cover-image" is the id of the manifest's cover item. Roles and sort names are opf: attributes
// here, where EPUB 3 uses separate refining elements.
const std::string kEpub2Metadata = R"(
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:opf="http://www.idpf.org/2007/opf" xmlns:calibre="http://calibre.kovidgoyal.net/2009/metadata">
    <dc:identifier id="BookId" opf:scheme="uuid">urn:uuid:4711-0815-aaaa</dc:identifier>
    <dc:identifier opf:scheme="ISBN">9781234567897</dc:identifier>
    <dc:title opf:file-as="Buch, Das">Das Buch</dc:title>
    <dc:language>de</dc:language>
    <dc:creator opf:file-as="Marchant, Alex" opf:role="aut">Alex Marchant</dc:creator>
    <dc:contributor opf:role="edt">Bea Lektor</dc:contributor>
    <dc:contributor opf:role="bkp">calibre (6.0) [https://calibre-ebook.com]</dc:contributor>
    <dc:publisher>Geheimverlag</dc:publisher>
    <dc:date opf:event="publication">2024-03-05</dc:date>
    <dc:date opf:event="modification">2024-03-06</dc:date>
    <dc:description>Geheime Beschreibung des Inhalts</dc:description>
    <dc:rights>Alle Rechte bei Alex</dc:rights>
    <dc:subject>Geheimthema</dc:subject>
    <meta name="calibre:timestamp" content="2024-03-07T08:09:10+00:00"/>
    <meta name="calibre:title_sort" content="Buch, Das"/>
    <meta name="Sigil version" content="Sigil Geheim 1.0"/>
    <meta name="cover" content="cover-image"/>
  </metadata>)";

// Each refining meta points at the id of the element it describes, such as "#c1" for the creator.
// Whoever removes the creator must remove its role and its sort name too, or they point at
// nothing. The property "calibre:timestamp" relies on the prefix that package_document declares on
// the root.
const std::string kEpub3Metadata = R"(
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/">
    <dc:identifier id="pub-id">urn:isbn:9781234567897</dc:identifier>
    <dc:identifier id="calibre_id">urn:uuid:4711-0815-aaaa</dc:identifier>
    <meta refines="#pub-id" property="identifier-type" scheme="onix:codelist5">15</meta>
    <dc:title id="t1">Das Buch</dc:title>
    <meta refines="#t1" property="title-type">main</meta>
    <meta refines="#t1" property="file-as">Buch, Das</meta>
    <dc:language>de</dc:language>
    <dc:creator id="c1">Alex Marchant</dc:creator>
    <meta refines="#c1" property="role" scheme="marc:relators">aut</meta>
    <meta refines="#c1" property="file-as">Marchant, Alex</meta>
    <dc:contributor id="c2">Bea Lektor</dc:contributor>
    <dc:publisher>Geheimverlag</dc:publisher>
    <dc:date>2024-03-05</dc:date>
    <dc:description>Geheime Beschreibung des Inhalts</dc:description>
    <dc:rights>Alle Rechte bei Alex</dc:rights>
    <dc:subject>Geheimthema</dc:subject>
    <meta property="dcterms:modified">2024-03-06T10:11:12Z</meta>
    <meta property="calibre:timestamp">2024-03-07T08:09:10+00:00</meta>
    <meta name="generator" content="Sigil Geheim 1.0"/>
    <meta property="rendition:layout">reflowable</meta>
    <meta name="cover" content="cover-image"/>
    <link rel="record" href="https://example.org/records/4711-0815" media-type="application/marc"/>
  </metadata>)";

// The version is written into the package element as given, while its first character picks the
// layout: "3.0" gives the EPUB 3 metadata, navigation entries and cover property, and anything not
// starting with 3 gets the EPUB 2 form. The XML comment ahead of the root element plants a path
// and a word outside the metadata.
std::string package_document(std::string_view version) {
    const bool three = version.starts_with('3');
    std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                       "\n<!-- Entwurf aus /home/alex/Buecher -->\n";
    // The identifier named here must be the id of a dc:identifier in the metadata block chosen
    // below, "pub-id" or "BookId".
    text += R"(<package xmlns="http://www.idpf.org/2007/opf" version=")" + std::string(version) +
            R"(" unique-identifier=")" + (three ? "pub-id" : "BookId") + "\"" +
            (three ? R"( prefix="calibre: https://calibre-ebook.com")" : "") + ">";
    text += three ? kEpub3Metadata : kEpub2Metadata;
    text += R"(
  <manifest>
    <item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>)";
    // EPUB 3 finds its table of contents through the "nav" property. The toc.ncx stays in the
    // manifest of both versions.
    if (three)
        text += R"(
    <item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>)";
    // Hrefs are relative to the package document, so "Text/chapter1.xhtml" stands for the member
    // OEBPS/Text/chapter1.xhtml. The std::string around each choice is needed because two
    // character literals cannot be joined with +.
    text += R"(
    <item id="chapter1" href="Text/chapter1.xhtml" media-type="application/xhtml+xml"/>
    <item id="cover-image" href="Images/cover.jpg" media-type="image/jpeg")" +
            std::string(three ? R"( properties="cover-image")" : "") + R"(/>
    <item id="figure" href="Images/figure.svg" media-type="image/svg+xml"/>
  </manifest>
  <spine toc="ncx">)" +
            std::string(three ? R"(<itemref idref="nav"/>)" : "") +
            R"(<itemref idref="chapter1"/></spine>
</package>
)";
    return text;
}

// EPUB 2 tables of contents and chapters name their DTDs; EPUB 3 ones do not.
constexpr std::string_view kTableOfContentsType =
    R"(<!DOCTYPE ncx PUBLIC "-//NISO//DTD ncx 2005-1//EN" "http://www.daisy.org/z3986/2005/ncx-2005-1.dtd">)";
constexpr std::string_view kChapterType =
    R"(<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.1//EN" "http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd">)";

// The line DOCTYPE is a marker that with_document_type replaces, so the text is not well-formed
// XML before that step. Author and generator are planted here a second time, outside the package
// document.
const std::string kTableOfContents =
    R"(<?xml version="1.0" encoding="UTF-8"?>
DOCTYPE
<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1">
<head><meta name="dtb:uid" content="urn:uuid:4711-0815-aaaa"/><meta name="dtb:depth" content="1"/>
<meta name="dtb:generator" content="Sigil Geheim 1.0"/><meta name="dtb:totalPageCount" content="0"/></head>
<docTitle><text>Das Buch</text></docTitle>
<docAuthor><text>Alex Marchant</text></docAuthor>
<navMap><navPoint id="p1" playOrder="1"><navLabel><text>Kapitel 1</text></navLabel><content src="Text/chapter1.xhtml"/></navPoint></navMap>
</ncx>
)";

// It carries the same DOCTYPE marker as the table of contents. The picture's path is relative to
// the Text folder, so "../Images/cover.jpg" leads to OEBPS/Images/cover.jpg.
const std::string kChapter =
    R"(<?xml version="1.0" encoding="UTF-8"?>
DOCTYPE
<html xmlns="http://www.w3.org/1999/xhtml"><head><title>Kapitel 1</title></head>
<body><h1>Kapitel 1</h1><p>Es war einmal&nbsp;ein Buch.</p><p><img src="../Images/cover.jpg" alt=""/></p></body></html>
)";

// The part with the DTD of its book's version: EPUB 3 parts name none, and
// know no entity beyond XML's own.
std::string with_document_type(std::string part, std::string_view type, bool three) {
    // The first occurrence of the seven letters is replaced, leaving an empty line for EPUB 3. A
    // part without the marker makes find return npos, and replace then throws std::out_of_range.
    // The part is taken by value, so the shared template keeps its marker for the next book.
    part.replace(part.find("DOCTYPE"), 7, three ? "" : std::string(type));
    // The DTD that defines &nbsp; is gone in EPUB 3, and an XML parser would stop at the unknown
    // entity. The numeric form gives the same character. One occurrence is replaced, which is as
    // many as the chapter has.
    if (three)
        if (auto at = part.find("&nbsp;"); at != std::string::npos) part.replace(at, 6, "&#160;");
    return part;
}

const std::string kNavigation =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE html>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops"><head><title>Inhalt</title></head>
<body><nav epub:type="toc"><ol><li><a href="Text/chapter1.xhtml">Kapitel 1</a></li></ol></nav></body></html>
)";

// The author sits in the RDF metadata and a path in an attribute of the root, so dropping the
// metadata element alone leaves the path behind.
const std::string kFigure =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:cc="http://creativecommons.org/ns#" xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd" width="10" height="10" sodipodi:docname="/home/alex/zeichnung.svg">
<metadata><rdf:RDF><cc:Work rdf:about=""><dc:creator><cc:Agent><dc:title>Alex Marchant</dc:title></cc:Agent></dc:creator></cc:Work></rdf:RDF></metadata>
<rect width="10" height="10" fill="red"/></svg>
)";

// The cover photo, made once: ImageMagick and ExifTool take a while.
const std::string& cover_photo() {
    // The static is filled on the first call and later calls share the bytes. They are read into
    // the string before `dir` leaves its scope, so nothing depends on the folder afterwards.
    static const std::string cover = [] {
        TempDir dir;
        return read_file(
            make_jpeg(dir, "cover.jpg",
                      {"-GPSLatitude=48.137", "-GPSLatitudeRef=N", "-GPSLongitude=11.575",
                       "-GPSLongitudeRef=E", "-Model=Kamera X", "-Artist=Alex Marchant"}));
    }();
    return cover;
}

}  // namespace

std::vector<BookMember> book_members(std::string_view version) {
    const std::string& cover = cover_photo();
    const bool three = version.starts_with('3');
    // EPUB wants the mimetype member first and uncompressed, so that the type can be read at a
    // fixed place near the start of the file. The list holds its own copies, and a test may change
    // a member without touching other books.
    std::vector<BookMember> members{
        {"mimetype", "application/epub+zip", true},
        {"META-INF/container.xml", kContainer},
        {"OEBPS/content.opf", package_document(version)},
        {"OEBPS/toc.ncx", with_document_type(kTableOfContents, kTableOfContentsType, three)},
        {"OEBPS/Text/chapter1.xhtml", with_document_type(kChapter, kChapterType, three)},
        {"OEBPS/Images/cover.jpg", cover, true},
        {"OEBPS/Images/figure.svg", kFigure},
    };
    // The manifest and the spine name nav.xhtml under the same condition in package_document; the
    // two have to agree.
    if (three) members.push_back({"OEBPS/nav.xhtml", kNavigation});
    // What a shop and a reading program leave beside the book.
    members.push_back({"iTunesMetadata.plist",
                       "<plist><dict><key>apple-id</key><string>alex@example.org</string>"
                       "<key>purchaseDate</key><date>2024-03-05T00:00:00Z</date></dict></plist>"});
    // Neither this member nor the plist before it is in the manifest, so code that walks the
    // manifest alone does not meet them.
    members.push_back({"META-INF/calibre_bookmarks.txt", "Lesezeichen Geheim 12,345"});
    return members;
}

std::string make_epub2_book(const TempDir& dir, std::string_view name) {
    // The temporary list lives until write_book has returned, and so past the closing of the
    // archive that reads from it.
    write_book(dir / name, book_members("2.0"));
    return dir / name;
}

std::string make_epub3_book(const TempDir& dir, std::string_view name) {
    write_book(dir / name, book_members("3.0"));
    return dir / name;
}

}  // namespace blanko::test
