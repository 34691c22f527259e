// The Office road: Office Open XML packages (Word, Excel, PowerPoint, with
// and without macros) written anew at the ZIP level: empty document
// properties; comments, tracked changes, people, revision-session ids,
// document variables, the template's path, printer settings, custom XML data
// the mail merge and the thumbnail gone; embedded photos cleaned by ExifTool
// (a TIFF or BMP by its own road), embedded Office documents by this road in
// their turn; OLE objects kept; every other entry copied as it is stored. Reading lists what it
// removes beneath the properties. ExifTool does not write these packages itself.
#pragma once

#include "removal/road.h"

namespace blanko {

extern const Road kOfficeRoad;

}  // namespace blanko
