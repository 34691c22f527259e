// What an OpenDocument package (LibreOffice's texts, spreadsheets,
// presentations, drawings and their templates) hides, and the changes that
// remove it: the properties, comments, tracked changes, fields showing the
// author, revision-session ids, printer settings, the thumbnail, stored
// versions and signatures. Worked out from the package's manifest and parts,
// every XML part edited with libxml2.
#pragma once

#include <libxml/tree.h>

#include <expected>
#include <string>
#include <vector>

#include "blanko.h"
#include "removal/zip_package.h"

namespace blanko {

inline constexpr std::string_view kManifestPart = "META-INF/manifest.xml";

struct OpenDocumentCleaning {
    // The parts written anew or left out; embedded photos are not in it yet.
    PackageChanges changes;
    // The photos the document shows (kept), which ExifTool cleans.
    std::vector<std::string> photos;
    // Photos among the parts left out (the thumbnail), which reading looks into.
    std::vector<std::string> removed_photos;
    // What the changes remove beneath what ExifTool reads, as private entries
    // in groups of their own.
    std::vector<MetaItem> hidden;
};

// Reads the package and works out its cleaning; a German reason when the
// package cannot be rewritten soundly (encrypted, a part to be edited is no
// sound XML, or too large), in which case nothing may be changed.
std::expected<OpenDocumentCleaning, std::string> plan_open_document_cleaning(
    const ZipPackage& package);

// The paths the manifest lists for its files (folders end with "/"; the
// package itself, "/", is left out); nothing when the part is no manifest.
std::vector<std::string> manifest_paths(xmlDoc* manifest);

}  // namespace blanko
