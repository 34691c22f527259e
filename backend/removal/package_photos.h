// The photos inside a document package (an Office document's media, an
// OpenDocument's pictures, a book's images): read for what they say about
// their maker, all of a package by one ExifTool, and cleaned with their
// pixels kept: JPEG, PNG and TIFF by our own container writers, the other
// kinds by ExifTool as the photo road cleans a photo.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "blanko.h"
#include "removal/road.h"
#include "removal/zip_package.h"

namespace blanko {

// Whether a part is a photo that ExifTool reads (and cleans where it writes
// the kind; a TIFF or BMP goes its own road), by its extension.
bool is_embedded_photo(std::string_view part);

// The photo cleaned into the part's new contents in `changes` (bytes, or a
// file of the private folder); `number` keeps the files of one package
// apart. A photo that cannot be written stays as it is, and what it still
// holds is listed as remaining.
Result<void> clean_package_photo(RoadWork& work, const ZipPackage& package,
                                 const std::string& photo, std::size_t number,
                                 PackageChanges& changes);

// The photos' private entries as ExifTool reads them, in the group of
// embedded photos, each tag with the photo's name.
void add_package_photo_entries(const Tools& tools, const ProcessRunner& run,
                               const ZipPackage& package, const std::vector<std::string>& photos,
                               std::vector<MetaItem>& entries);

}  // namespace blanko
