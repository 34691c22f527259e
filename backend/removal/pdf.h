// The PDF road: Ghostscript writes the document anew (which drops what
// ExifTool's incremental update would only hide), ExifTool strips what is
// left, qpdf linearizes it and so rewrites every object once more. qpdf
// first tells whether the document opens without a password, is unprotected
// and whole, and how many pages it has; the result must keep them all.
#pragma once

#include "removal/road.h"

namespace blanko {

extern const Road kPdfRoad;

}  // namespace blanko
