// The PDF road: Ghostscript writes a plain document anew (which drops what
// ExifTool's incremental update would only hide), ExifTool strips what is
// left, and qpdf's library cleans the document's objects (annotations'
// authors, XMP packets, embedded photos' metadata, signatures, attached
// files, each by its own road) and writes it anew, linearized, with only the
// objects it still uses. A document with what
// Ghostscript would lose (forms, signatures, tags, links, lossless pictures)
// skips Ghostscript. qpdf first tells whether the document opens without a
// password and how many pages it has; the result must keep them all.
#pragma once

#include "removal/road.h"

namespace blanko {

extern const Road kPdfRoad;

}  // namespace blanko
