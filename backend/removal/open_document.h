// The OpenDocument road: LibreOffice's texts, spreadsheets, presentations
// and drawings (odt, ods, odp, odg) and their templates (ott, ots, otp, otg)
// written anew at the ZIP level: empty properties; comments, tracked
// changes, fields showing the author, revision-session ids, printer
// settings, the thumbnail, stored versions and signatures gone; embedded
// photos cleaned by ExifTool; every other entry copied as it is stored, and
// every entry dated to one neutral time. Reading lists what it removes
// beneath the properties. ExifTool does not write these packages itself.
#pragma once

#include "removal/road.h"

namespace blanko {

extern const Road kOpenDocumentRoad;

}  // namespace blanko
