// What an EPUB book says about its people and its making, and the changes
// that remove it: the package document's metadata down to what readers need
// (a fresh identifier, the title, the language, a neutral modification
// date, the cover), the table of contents' author and generator, the
// package document's comments, the editor's traces in SVG pictures, and the
// moment of saving in every ZIP entry. Raster pictures are only named here;
// ExifTool cleans them. The text of the book is left as it is.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "blanko.h"
#include "removal/zip_package.h"

namespace blanko {

inline constexpr std::string_view kEpubMimetype = "application/epub+zip";
// The modification date a cleaned EPUB 3 book carries.
inline constexpr std::string_view kNeutralModified = "2000-01-01T00:00:00Z";

struct EpubCleaning {
    // The parts written anew (every entry is written at the neutral time);
    // the raster pictures are not in it yet.
    PackageChanges changes;
    // The raster pictures of the book, which ExifTool cleans.
    std::vector<std::string> photos;
    // What the changes remove, as private entries in groups of their own.
    std::vector<MetaItem> hidden;
};

// The package document's stored name, as `META-INF/container.xml` names it;
// a German reason when it names none or the book lacks it.
std::expected<std::string, std::string> package_document_of(const ZipPackage& package);

// Reads the book and works out its cleaning; `identifier` becomes the book's
// identifier. A German reason when the book cannot be cleaned soundly (no
// package document, a package document or table of contents that is no
// sound XML, a book encrypted by a copy protection), in which case nothing
// may be changed.
std::expected<EpubCleaning, std::string> plan_epub_cleaning(const ZipPackage& package,
                                                            std::string_view identifier);

// A new random identifier in the form readers expect (urn:uuid:…, version 4).
std::string fresh_book_identifier();

// The members the package document's manifest names (stored names; a
// member the book lacks under its resolved name as it is); nothing when the
// package document cannot be read.
std::vector<std::string> manifest_members(const ZipPackage& package);

}  // namespace blanko
