// What an Office Open XML package hides beneath its document properties, and
// the changes that remove it: comments and everything that belongs to them,
// tracked changes (accepted), the people who edited, revision-session ids,
// document variables, the attached template, printer settings, the folder the
// workbook was saved in, custom XML data, the thumbnail. Worked out from the
// package's relationships and parts, every XML part edited with libxml2.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "blanko.h"
#include "removal/zip_package.h"

namespace blanko {

struct OfficeCleaning {
    // The parts written anew or left out; embedded photos are not in it yet.
    PackageChanges changes;
    // The photos the package shows (kept), which ExifTool cleans.
    std::vector<std::string> photos;
    // Photos among the parts left out (the thumbnail), which reading looks into.
    std::vector<std::string> removed_photos;
    // Office packages embedded in the document (a spreadsheet in a letter),
    // which the Office road cleans in their turn.
    std::vector<std::string> packages;
    // Other embedded objects (OLE objects, a program's own binary
    // containers), which stay as they are.
    std::vector<std::string> objects;
    // What the changes remove, as private entries in groups of their own.
    std::vector<MetaItem> hidden;
};

// Reads the package and works out its cleaning; a German reason when the
// package cannot be rewritten soundly (a part to be edited is no sound XML,
// or too large), in which case nothing may be changed.
std::expected<OfficeCleaning, std::string> plan_office_cleaning(const ZipPackage& package);

// Whether a part is an embedded Office package, by its folder and extension.
bool is_embedded_package(std::string_view part);

}  // namespace blanko
