// The EPUB road: a book written anew at the ZIP level with its package
// document's metadata down to what readers need (a fresh identifier, the
// title, the language, a neutral modification date, the cover), without the
// table of contents' author, with its pictures cleaned (raster ones by
// ExifTool as the photo road cleans them, SVG ones as the SVG road does) and
// every entry dated 1980-01-01. The text of the book stays as it is; a book
// under a copy protection is refused. ExifTool does not write EPUB.
#pragma once

#include "removal/road.h"

namespace blanko {

extern const Road kEpubRoad;

}  // namespace blanko
