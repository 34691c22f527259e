// PDF documents made with qpdf's library, each holding what a kind of
// document carries into the PDF road, and what the tests read back from one.
#pragma once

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

// Every byte of the document with each stream decompressed and each object
// stream unpacked, for byte searches.
std::string inflated_pdf(const std::string& path);

// The pages drawn by Ghostscript at 72 dpi, one PNG file's bytes each.
std::vector<std::string> rendered_pages(const std::string& path);

}  // namespace blanko::test
