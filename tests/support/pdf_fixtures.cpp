/*
 * Builds small PDF documents in memory with qpdf, writes them into a test's temporary folder, and
 * reads facts back from finished PDFs. The builders start from Document, which owns the QPDF and
 * its single page, hang further objects on the page or the catalog, and finish with write(), which
 * returns the path. The invoice is put together from other fixtures: attached PDFs, a photo and an
 * Office letter are written to disk first and then embedded as bytes. Of the readers,
 * attached_files() walks the document with qpdf's library, while inflated_pdf() and
 * rendered_pages() run the qpdf and Ghostscript programs and collect what those leave in a folder
 * of their own.
 */
#include "support/pdf_fixtures.h"

#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include "support/package_fixtures.h"
#include "system/process.h"

namespace blanko::test {

namespace {

using Handle = QPDFObjectHandle;

// Takes PDF syntax without indirect references: qpdf refuses "5 0 R" when parsing without a
// document. That is why the builders parse a skeleton and add links to other objects with
// replaceKey() or setArrayItem().
Handle parse(std::string_view text) {
    return Handle::parse(std::string(text));
}

// The new stream is already an indirect object of `pdf`, so its handle can be put into several
// dictionaries and they all refer to the one stream.
Handle stream(QPDF& pdf, std::string_view data, std::string_view dictionary = "<< >>") {
    auto made = Handle::newStream(&pdf, std::string(data));
    // Entries are merged into the stream's own dictionary one at a time, since the data is
    // attached to that stream already.
    for (const auto& [key, value] : parse(dictionary).ditems())
        made.getDict().replaceKey(key, value);
    return made;
}

// A one-page document around `content`, drawn with Helvetica as /F1.
struct Document {
    // Owns the objects that the handles point into. It is declared before `page`, so the page
    // handle is released first.
    QPDF pdf;
    Handle page;
    // Without a second argument the page is A4 in points. emptyPDF() has to come first: it creates
    // the trailer, catalog and page tree that the later calls add to.
    Document(std::string_view content, std::string_view media_box = "[0 0 595 842]") {
        pdf.emptyPDF();
        auto font =
            pdf.makeIndirectObject(parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
        // Indirect from the start, so addPage() takes this very object into the page tree and
        // `page` keeps editing the real page afterwards.
        page = pdf.makeIndirectObject(parse("<< /Type /Page >>"));
        page.replaceKey("/MediaBox", parse(media_box));
        page.replaceKey("/Contents", stream(pdf, content));
        // The empty /XObject is there for the picture fixtures, which fetch it through the page
        // and add /Im0. Handles share the object they name, so a change made through getKey()
        // reaches the page.
        auto resources = parse("<< /Font << >> /XObject << >> >>");
        resources.getKey("/Font").replaceKey("/F1", font);
        page.replaceKey("/Resources", resources);
        pdf.addPage(page, false);
        // Every document built through this type therefore carries this author and creation date,
        // including a PDF that is later attached to another.
        auto info = pdf.makeIndirectObject(
            parse("<< /Author (Max Mustermann) /CreationDate (D:20230102030405+01'00') >>"));
        pdf.getTrailer().replaceKey("/Info", info);
    }
    // Only objects reachable from the trailer are written, so a builder must link in whatever it
    // makes before calling this. With the writer's default settings unfiltered streams are
    // deflated, while JPEG data keeps its encoding.
    std::string write(const TempDir& dir, std::string_view name) {
        std::string path = dir / name;
        QPDFWriter writer(pdf, path.c_str());
        writer.write();
        return path;
    }
};

}  // namespace

std::string make_scan_pdf(const TempDir& dir, std::string_view name) {
    constexpr int kWidth = 1600, kHeight = 1200;
    // Three bytes per pixel: 1600 × 1200 × 3 = 5,760,000 bytes, which must agree with the /Width,
    // /Height, /ColorSpace and /BitsPerComponent given to the image below.
    std::string pixels(std::size_t(kWidth) * kHeight * 3, '\0');
    // The fixed seed gives the same picture on each run. The unsigned state wraps at 32 bits by
    // definition.
    std::uint32_t state = 12345;
    for (auto& sample : pixels) {
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods, which would give the deflater patterns to shrink.
        sample = static_cast<char>(state >> 24);
    }
    // 1600 × 1200 pixels on 192 × 144 points: 600 dots per inch.
    Document document("q 192 0 0 144 0 0 cm /Im0 Do Q\n", "[0 0 192 144]");
    auto image = stream(document.pdf, "",
                        "<< /Type /XObject /Subtype /Image /Width 1600 /Height 1200 "
                        "/ColorSpace /DeviceRGB /BitsPerComponent 8 >>");
    // Null for filter and parameters declares the samples as raw data, leaving the compression to
    // the writer.
    image.replaceStreamData(pixels, Handle::newNull(), Handle::newNull());
    document.page.getKey("/Resources").getKey("/XObject").replaceKey("/Im0", image);
    return document.write(dir, name);
}

// Form, annotations, structure tree, outline and attachment are built as separate groups and tied
// together by references. The /MCID 0 around the first text is what the structure tree refers to
// further down.
std::string make_contract_pdf(const TempDir& dir, std::string_view name) {
    Document document(
        "/P << /MCID 0 >> BDC BT /F1 14 Tf 72 760 Td (Arbeitsvertrag) Tj ET EMC\n"
        "BT /F1 11 Tf 72 700 Td (Name:) Tj ET\n");
    QPDF& pdf = document.pdf;
    Handle page = document.page;
    auto root = pdf.getRoot();

    // A viewer draws this appearance, not /V, so both spell the same value. The /BBox of 200 × 20
    // matches the field's /Rect, 320 − 120 by 715 − 695, so nothing is scaled.
    auto field_look = stream(pdf, "/Tx BMC BT /F1 11 Tf 2 5 Td (Max Muster) Tj ET EMC",
                             "<< /Type /XObject /Subtype /Form /BBox [0 0 200 20] >>");
    // The appearance selects /F1 itself and needs the page's font resources to find it.
    field_look.getDict().replaceKey("/Resources", page.getKey("/Resources"));
    auto field = pdf.makeIndirectObject(
        parse("<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Max Muster) "
              "/Rect [120 695 320 715] /F 4 /M (D:20230405060708Z) >>"));
    auto appearance = Handle::newDictionary();
    appearance.replaceKey("/N", field_look);
    field.replaceKey("/AP", appearance);
    field.replaceKey("/P", page);
    auto signature = pdf.makeIndirectObject(
        parse("<< /Type /Annot /Subtype /Widget /FT /Sig /T (Unterschrift) /Rect [72 600 272 640] "
              "/F 4 >>"));
    signature.replaceKey("/P", page);
    auto form = parse("<< /DA (/Helv 0 Tf 0 g) >>");
    // Both are field and widget in one dictionary, so they appear here for the form and again in
    // the page's /Annots for display. The signature has no /V, which makes it unsigned.
    form.replaceKey("/Fields", Handle::newArray({field, signature}));
    root.replaceKey("/AcroForm", form);

    auto link = pdf.makeIndirectObject(
        parse("<< /Type /Annot /Subtype /Link /Rect [72 500 272 520] /Border [0 0 0] "
              "/A << /S /URI /URI (https://example.org/vertrag) >> >>"));
    auto highlight = pdf.makeIndirectObject(
        parse("<< /Type /Annot /Subtype /Highlight /Rect [72 755 200 775] "
              "/QuadPoints [72 775 200 775 72 755 200 755] /C [1 1 0] /T (Erika Beispiel) "
              "/CreationDate (D:20230607080910Z) /M (D:20230607080911Z) >>"));
    auto note = pdf.makeIndirectObject(
        parse("<< /Type /Annot /Subtype /Text /Rect [400 750 420 770] /T (Erika Beispiel) "
              "/Contents (Bitte Gehalt pruefen) /M (D:20230708091011Z) /Name /Comment >>"));
    auto popup = pdf.makeIndirectObject(
        parse("<< /Type /Annot /Subtype /Popup /Rect [420 650 560 750] /Open false >>"));
    // Note and popup point at each other; such a cycle is possible because both are indirect
    // objects.
    popup.replaceKey("/Parent", note);
    note.replaceKey("/Popup", popup);
    auto reply = pdf.makeIndirectObject(
        parse("<< /Type /Annot /Subtype /Text /Rect [400 750 420 770] /T (Jonas Zweitleser) "
              "/Contents (Antwort vom Chef) /M (D:20230809101112Z) >>"));
    // /IRT makes this an answer to the note. Its different /T puts a second commenter's name into
    // the document.
    reply.replaceKey("/IRT", note);
    page.replaceKey("/Annots",
                    Handle::newArray({field, signature, link, highlight, note, popup, reply}));

    // The structure tree: a document element with one paragraph, the page's
    // marked content 0.
    auto tree = pdf.makeIndirectObject(parse("<< /Type /StructTreeRoot >>"));
    auto document_element = pdf.makeIndirectObject(parse("<< /Type /StructElem /S /Document >>"));
    auto paragraph = pdf.makeIndirectObject(parse("<< /Type /StructElem /S /P /K 0 >>"));
    paragraph.replaceKey("/P", document_element);
    paragraph.replaceKey("/Pg", page);
    document_element.replaceKey("/P", tree);
    document_element.replaceKey("/K", Handle::newArray({paragraph}));
    tree.replaceKey("/K", document_element);
    // The null holds the place of the value, since the parsed text cannot contain a reference. The
    // finished /Nums reads [0 [paragraph]]: key 0 is the page's /StructParents, and position 0 in
    // the inner array is the /MCID of the marked text.
    auto parent_tree = parse("<< /Nums [0 null] >>");
    parent_tree.getKey("/Nums").setArrayItem(1, Handle::newArray({paragraph}));
    tree.replaceKey("/ParentTree", parent_tree);
    page.replaceKey("/StructParents", Handle::newInteger(0));
    root.replaceKey("/StructTreeRoot", tree);
    root.replaceKey("/MarkInfo", parse("<< /Marked true >>"));
    root.replaceKey("/Lang", Handle::newUnicodeString("de-DE"));

    auto outlines = pdf.makeIndirectObject(parse("<< /Type /Outlines /Count 1 >>"));
    auto bookmark = pdf.makeIndirectObject(parse("<< /Title (Vertragsparteien) >>"));
    bookmark.replaceKey("/Parent", outlines);
    bookmark.replaceKey("/Dest", Handle::newArray({page, Handle::newName("/Fit")}));
    // With a single bookmark, first and last are the same object, in line with the /Count of 1.
    outlines.replaceKey("/First", bookmark);
    outlines.replaceKey("/Last", bookmark);
    root.replaceKey("/Outlines", outlines);

    auto attached = stream(pdf, "Name;Gehalt\nMax Muster;4000\n",
                           "<< /Type /EmbeddedFile /Params << /ModDate (D:20230910111213Z) >> >>");
    auto file_dictionary = parse("<< /Type /Filespec /F (Gehaltsliste.csv) /EF << >> >>");
    file_dictionary.getKey("/EF").replaceKey("/F", attached);
    // A name tree lists key and value in turn, so item 1 is the value belonging to the name at
    // item 0.
    auto names = parse("<< /EmbeddedFiles << /Names [(Gehaltsliste.csv) null] >> >>");
    names.getKey("/EmbeddedFiles").getKey("/Names").setArrayItem(1, file_dictionary);
    root.replaceKey("/Names", names);

    root.replaceKey("/Metadata",
                    stream(pdf,
                           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><dc:creator>Max Mustermann"
                           "</dc:creator></x:xmpmeta>",
                           "<< /Type /Metadata /Subtype /XML >>"));
    // Private data an application keeps on the page: a second place, outside Info and XMP, where a
    // name and a date sit.
    page.replaceKey("/PieceInfo", parse("<< /Zeichner << /Private (Erika Beispiel Entwurf) "
                                        "/LastModified (D:20231011121314Z) >> >>"));
    return document.write(dir, name);
}

std::string make_photo_pdf(const TempDir& dir, std::string_view name, const std::string& jpeg) {
    std::string bytes = read_file(jpeg);
    // With -s3 exiftool prints bare values, one per line, width before height as asked. The space
    // in the sscanf() format also matches the line break between them.
    std::string size = run_ok("/usr/bin/exiftool", {"-s3", "-ImageWidth", "-ImageHeight", jpeg});
    int width = 0, height = 0;
    std::sscanf(size.c_str(), "%d %d", &width, &height);
    Document document("q 200 0 0 150 72 600 cm /Im0 Do Q\n");
    auto image = stream(document.pdf, "",
                        "<< /Type /XObject /Subtype /Image /ColorSpace /DeviceRGB "
                        "/BitsPerComponent 8 >>");
    image.getDict().replaceKey("/Width", Handle::newInteger(width));
    image.getDict().replaceKey("/Height", Handle::newInteger(height));
    // The bytes are handed over as already encoded with /DCTDecode, so the JPEG goes in whole,
    // metadata segments included.
    image.replaceStreamData(bytes, Handle::newName("/DCTDecode"), Handle::newNull());
    document.page.getKey("/Resources").getKey("/XObject").replaceKey("/Im0", image);
    return document.write(dir, name);
}

// Each file gets a stream and a file dictionary; on_page then decides whether the dictionary is
// reached through the catalog's name tree or through an annotation. Empty descriptions and dates
// leave their keys out instead of writing empty strings.
std::string make_attachments_pdf(const TempDir& dir, std::string_view name,
                                 const std::vector<AttachedFile>& files) {
    Document document("BT /F1 14 Tf 72 760 Td (Rechnung 2024) Tj ET\n");
    QPDF& pdf = document.pdf;
    auto names = Handle::newArray();
    auto annotations = Handle::newArray();
    int placed = 0;
    for (const auto& file : files) {
        auto attached = stream(pdf, "", "<< /Type /EmbeddedFile >>");
        attached.replaceStreamData(file.bytes, Handle::newNull(), Handle::newNull());
        auto parameters = parse("<< >>");
        // The length before compression; the stream's own /Length counts the bytes as stored.
        parameters.replaceKey("/Size",
                              Handle::newInteger(static_cast<long long>(file.bytes.size())));
        if (!file.modification.empty())
            parameters.replaceKey("/ModDate", Handle::newString(file.modification));
        attached.getDict().replaceKey("/Params", parameters);
        auto file_dictionary = pdf.makeIndirectObject(parse("<< /Type /Filespec /EF << >> >>"));
        file_dictionary.replaceKey("/F", Handle::newString(file.name));
        file_dictionary.replaceKey("/UF", Handle::newUnicodeString(file.name));
        if (!file.description.empty())
            file_dictionary.replaceKey("/Desc", Handle::newUnicodeString(file.description));
        file_dictionary.getKey("/EF").replaceKey("/F", attached);
        if (file.on_page) {
            auto annotation = pdf.makeIndirectObject(
                parse("<< /Type /Annot /Subtype /FileAttachment /Name /PushPin >>"));
            // Counts pinned files only, so the icons stack without gaps for the others: bottoms at
            // 700, 670, 640, each 20 high with 10 between.
            int bottom = 700 - 30 * placed++;
            annotation.replaceKey(
                "/Rect",
                Handle::newArray({Handle::newInteger(400), Handle::newInteger(bottom),
                                  Handle::newInteger(420), Handle::newInteger(bottom + 20)}));
            annotation.replaceKey("/FS", file_dictionary);
            annotations.appendItem(annotation);
        } else {
            names.appendItem(Handle::newUnicodeString(file.name));
            names.appendItem(file_dictionary);
        }
    }
    // Without embedded files no name tree is added, and likewise no /Annots without pinned ones,
    // so an empty list of files yields a plain page.
    if (names.getArrayNItems() > 0) {
        auto tree = parse("<< /EmbeddedFiles << >> >>");
        tree.getKey("/EmbeddedFiles").replaceKey("/Names", names);
        pdf.getRoot().replaceKey("/Names", tree);
    }
    if (annotations.getArrayNItems() > 0) document.page.replaceKey("/Annots", annotations);
    return document.write(dir, name);
}

std::string make_invoice_pdf(const TempDir& dir) {
    std::string photo = make_jpeg(dir, "foto.jpg",
                                  {"-GPSLatitude=48.137", "-GPSLatitudeRef=N",
                                   "-Artist=Max Mustermann", "-Comment=Urlaubsfoto Erika"});
    // Built from the inside out: this photo goes into Anlage.pdf, which goes into the invoice,
    // giving an attachment two levels deep. Anlage.pdf also remains in `dir` beside the invoice.
    std::string deeper = make_jpeg(dir, "innen.jpg", {"-Artist=Tiefer Vorgang"});
    std::string attached_pdf = make_attachments_pdf(
        dir, "Anlage.pdf", {{.name = "innen.jpg", .bytes = read_file(deeper)}});
    std::string letter = make_office_letter(dir, "Brief.docx");
    return make_attachments_pdf(
        dir, "Rechnung.pdf",
        {
            {.name = "C:\\Users\\erika\\Bilder\\foto.jpg",
             .bytes = read_file(photo),
             .description = "Urlaub bei Erika",
             .modification = "D:20230910111213Z"},
            {.name = "Brief.docx", .bytes = read_file(letter)},
            {.name = "Gehaltsliste.csv",
             .bytes = "Name;Gehalt\nMax Muster;4000\n",
             .modification = "D:20230911111213Z"},
            {.name = "Anlage.pdf", .bytes = read_file(attached_pdf), .on_page = true},
        });
}

std::string make_signed_pdf(const TempDir& dir, std::string_view name) {
    Document document("BT /F1 14 Tf 72 760 Td (Vertrag unterschrieben) Tj ET\n");
    QPDF& pdf = document.pdf;
    // A certificate's subject as it sits in the signature's DER bytes.
    std::string certificate =
        "0\x82\x01\x10"
        "CN=Max Mustermann, O=Beispiel GmbH";
    // Pads the 38 bytes above with 218 zeros. The literal is split after \x10 because the C of
    // "CN" would otherwise be read as another hex digit.
    certificate.resize(256, '\0');
    // The byte range is a constant, not measured from the written file, so this has the entries of
    // a signature but is not one that verifies.
    auto value = pdf.makeIndirectObject(
        parse("<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached "
              "/Name (Max Mustermann) /M (D:20240315101500+01'00') /Location (Hamburg) "
              "/Reason (Einverstanden) /ContactInfo (max@example.org) "
              "/ByteRange [0 100 200 300] >>"));
    value.replaceKey("/Contents", Handle::newString(certificate));
    auto field =
        pdf.makeIndirectObject(parse("<< /Type /Annot /Subtype /Widget /FT /Sig /T (Unterschrift) "
                                     "/Rect [72 600 272 640] /F 4 >>"));
    field.replaceKey("/V", value);
    field.replaceKey("/P", document.page);
    // 3 sets both flags: 1 for signatures being present, 2 for changes by appending only.
    auto form = parse("<< /SigFlags 3 >>");
    form.replaceKey("/Fields", Handle::newArray({field}));
    auto root = pdf.getRoot();
    root.replaceKey("/AcroForm", form);
    auto permissions = Handle::newDictionary();
    // The same indirect object as the field's /V. Removing the field alone would leave the
    // signature, with its names and certificate, reachable from the catalog.
    permissions.replaceKey("/DocMDP", value);
    root.replaceKey("/Perms", permissions);
    document.page.replaceKey("/Annots", Handle::newArray({field}));
    return document.write(dir, name);
}

// Files are keyed by the name in their file dictionary, not by their key in the name tree.
// Embedded files come first, so a pinned file of the same name replaces an embedded one in the
// result.
std::map<std::string, std::string> attached_files(const std::string& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    std::map<std::string, std::string> found;
    auto add = [&](Handle file_dictionary) {
        // Annotations of other kinds have no /FS; getKey() then gives null, and they are passed
        // over here.
        if (!file_dictionary.isDictionary()) return;
        auto stream = QPDFFileSpecObjectHelper(file_dictionary).getEmbeddedFileStream();
        if (!stream.isStream()) return;
        auto data = stream.getStreamData(qpdf_dl_all);
        found[QPDFFileSpecObjectHelper(file_dictionary).getFilename()] =
            std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    };
    for (const auto& [key, file] : QPDFEmbeddedFileDocumentHelper(pdf).getEmbeddedFiles())
        add(file->getObjectHandle());
    for (auto page : pdf.getAllPages())
        if (auto annotations = page.getKey("/Annots"); annotations.isArray())
            for (auto annotation : annotations.aitems())
                if (annotation.isDictionary()) add(annotation.getKey("/FS"));
    return found;
}

std::string inflated_pdf(const std::string& path) {
    TempDir dir;
    std::string output = dir / "inflated.pdf";
    // Level "all" also undoes /DCTDecode, so a JPEG picture comes out as samples. Attached files
    // are decoded as streams of this document only: compressed data inside an attached package or
    // PDF stays compressed.
    auto result = run_process({.program = "/usr/bin/qpdf",
                               .arguments = {"--qdf", "--object-streams=disable",
                                             "--decode-level=all", path_argument(path), output}});
    // qpdf exits with 3 when it only had warnings and has still written the output. A failed
    // expectation is recorded without ending the function.
    EXPECT_TRUE(result && (result->exit_status == 0 || result->exit_status == 3));
    return read_file(output);
}

std::vector<std::string> rendered_pages(const std::string& path) {
    TempDir dir;
    // The page number is padded to three digits so that names sort in page order up to page 999;
    // the returned order is the one folder_entries() gives.
    run_ok("/usr/bin/gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=png16m", "-r72",
                           "-sOutputFile=" + dir / "page-%03d.png", path_argument(path)});
    std::vector<std::string> pages;
    for (const auto& name : folder_entries(dir.path())) pages.push_back(read_file(dir / name));
    return pages;
}

}  // namespace blanko::test
