// PDF documents made with qpdf's library, each holding what a kind of
// document carries into the PDF road, and what the tests read back from one.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"

namespace blanko::test {

// A scan: one 1600×1200 RGB picture of fine noise, losslessly compressed,
// placed at 600 dpi; the author "Max Mustermann" in the Info dictionary.
std::string make_scan_pdf(const TempDir& dir, std::string_view name);

// A contract: text, a filled form field "Name" = "Max Muster", an unsigned
// signature field, a structure tree with /MarkInfo and /Lang, a bookmark, a
// link, a highlight and a sticky note by "Erika Beispiel" with a reply, an
// attached file "Gehaltsliste.csv", an XMP packet and PieceInfo; the author
// "Max Mustermann" in the Info dictionary.
std::string make_contract_pdf(const TempDir& dir, std::string_view name);

// A page showing the JPEG photo at `jpeg` as it is (its EXIF included).
std::string make_photo_pdf(const TempDir& dir, std::string_view name, const std::string& jpeg);

// A file attached to a document.
struct AttachedFile {
    std::string name;  // as the document names it, a folder perhaps included
    std::string bytes;
    bool on_page = false;      // pinned to the page (a file attachment annotation)
    std::string description;   // the file dictionary's /Desc
    std::string modification;  // /Params /ModDate, a PDF date
};

// A page of text ("Rechnung 2024") with the files attached, each compressed.
std::string make_attachments_pdf(const TempDir& dir, std::string_view name,
                                 const std::vector<AttachedFile>& files);

// An invoice ("Rechnung.pdf") with attached files of every sort: a photo
// "C:\Users\erika\Bilder\foto.jpg" (GPS position, the artist "Max
// Mustermann", the comment "Urlaubsfoto Erika") described as "Urlaub bei
// Erika" and dated 2023-09-10; the Office letter "Brief.docx"
// (kPlantedInOffice); "Gehaltsliste.csv" dated 2023-09-11, a kind no road
// takes; and pinned to the page "Anlage.pdf", by "Max Mustermann", which has
// the photo "innen.jpg" (by "Tiefer Vorgang") attached itself.
std::string make_invoice_pdf(const TempDir& dir);

// A signed contract: text ("Vertrag unterschrieben"), a signature field whose
// value names the signer "Max Mustermann", the date 2024-03-15, the place
// "Hamburg", the reason "Einverstanden", the contact "max@example.org" and
// carries a certificate naming "Mustermann"; the signature also grants the
// document's permissions (/Perms /DocMDP).
std::string make_signed_pdf(const TempDir& dir, std::string_view name);

// The files attached to a document (embedded and pinned to its pages), by
// their names, each decoded.
std::map<std::string, std::string> attached_files(const std::string& path);

// Every byte of the document with each stream decompressed and each object
// stream unpacked, for byte searches.
std::string inflated_pdf(const std::string& path);

// The pages drawn by Ghostscript at 72 dpi, one PNG file's bytes each.
std::vector<std::string> rendered_pages(const std::string& path);

}  // namespace blanko::test
