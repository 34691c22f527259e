// ZIP packages the tests write part by part with libzip (Office documents
// and their relatives), and the parts of a package read back.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"

namespace blanko::test {

struct PackagePart {
    std::string name;
    std::string contents;
    bool stored = false;  // uncompressed, as an OpenDocument's "mimetype"
};

// A package of these parts, in this order, deflated unless stored, every entry dated
// 2019-05-06 07:08:10 (local time, as ZIP stores it).
void write_package(const std::string& path, const std::vector<PackagePart>& parts);

// Every entry of a package, decompressed, by name; empty when it cannot be read.
std::map<std::string, std::string> unpack(const std::string& path);

}  // namespace blanko::test

namespace blanko::test {

// What the Office fixtures below plant beneath their properties: names,
// initials' owner, dates, user ids, paths, the deleted sentence, variables,
// revision-session ids and the embedded photo's camera. A cleaned document
// holds none of them in any byte of any part.
extern const std::vector<std::string> kPlantedInOffice;

// A Word letter with a comment, a tracked insertion and deletion, a
// formatting change, people, revision-session ids, document variables, an
// attached template, custom XML data, a photo with GPS position and camera,
// and a thumbnail. Its visible text is "Sehr geehrte Damen und Herren, neu
// eingefügt." and it shows the photo.
std::string make_office_letter(const TempDir& dir, std::string_view name = "Brief.docx");

// An Excel workbook with a note, a threaded comment, persons, printer
// settings and the folder it was saved in.
std::string make_office_workbook(const TempDir& dir, std::string_view name = "Tabelle.xlsx");

// What the letter with objects below plants: the mail merge's data source and
// query, and the picture's maker.
extern const std::vector<std::string> kPlantedInMailMerge;

// A Word letter ("Sehr geehrte Kundin,") prepared for a mail merge (its data
// source "C:\Users\alex.marchant\Serienbrief\Kunden.xlsx" as a connection
// string, a query, a data source and a header source relationship), showing a
// TIFF picture with GPS position and artist "Alex Marchant" and a BMP
// picture, with an OLE object "oleObject1.bin" and an embedded workbook
// "Microsoft_Excel_Worksheet.xlsx" (make_office_workbook's).
std::string make_office_letter_with_objects(const TempDir& dir,
                                            std::string_view name = "Serienbrief.docx");

// A Word letter ("Anbei der Serienbrief.") with the Office document at
// `embedded` embedded under its own name.
std::string make_office_letter_embedding(const TempDir& dir, std::string_view name,
                                         const std::string& embedded);

// A PowerPoint presentation with comment authors and a comment.
std::string make_office_presentation(const TempDir& dir, std::string_view name = "Folien.pptx");

}  // namespace blanko::test

namespace blanko::test {

// What the OpenDocument fixtures below plant in their properties, settings,
// comments, tracked changes, fields, stored versions, signatures and
// embedded photo: names, dates, paths, the printer, the deleted sentence,
// revision-session ids and the photo's camera. A cleaned document holds none
// of them in any byte of any part.
extern const std::vector<std::string> kPlantedInOpenDocument;

// A LibreOffice letter: a comment, tracked changes (an insertion, the
// deleted sentence, a formatting change), fields showing the author, the
// sender's e-mail, a property and the title, one author field frozen to
// "Erika Beispiel"; printer, fax and data source in its settings; the
// template's path in its properties; a stored version, a signature, a chart
// with properties of its own, a thumbnail and a photo with GPS position and
// camera. Its visible text is "Sehr geehrte Damen und Herren, neu eingefügt.
// Gezeichnet Erika Beispiel".
std::string make_open_document_text(const TempDir& dir, std::string_view name = "Brief.odt");

// A LibreOffice spreadsheet: a cell with a comment, a tracked change of a
// cell whose earlier contents were the deleted sentence, a printer, a photo.
std::string make_open_document_spreadsheet(const TempDir& dir,
                                           std::string_view name = "Tabelle.ods");

// A LibreOffice presentation (odp, otp) or drawing (odg, otg), by the name's
// extension: a page with a comment, a printer, a photo and an SVG picture
// whose metadata names its author.
std::string make_open_document_drawing(const TempDir& dir, std::string_view name);

}  // namespace blanko::test
