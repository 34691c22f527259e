// The SVG road: a drawing's metadata element (its RDF: creator, dates,
// publisher), the editor's attributes that name the author's files (where a
// picture was exported to, the drawing's own file name, the editor's
// version), paths to the author's disk in links, and comments, taken out of
// the XML tree; what is drawn stays as it was. ExifTool does not write SVG.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "removal/road.h"

namespace blanko {

extern const Road kSvgRoad;

// Something private the drawing holds, as the card shows it.
struct SvgEntry {
    std::string name;
    std::string value;
    // ExifTool reads it from a drawing it can read: the metadata element and
    // the attributes of the outermost svg element.
    bool read_by_exiftool = false;
};

// What the road finds in a drawing: what it takes out, and the drawing
// without it (the whole document, written as XML).
struct SvgCleaning {
    std::vector<SvgEntry> entries;
    std::string cleaned;
    // What is drawn, in a form to compare: every element that stays with its
    // attributes, every text, in document order.
    std::string drawn;
};

// Reads the drawing without loading anything it refers to (no network, no
// external entities, no DTD) and within libxml2's bounds of depth and size;
// a drawing that is no well-formed XML, or too large, is refused.
Result<SvgCleaning> clean_svg(std::string_view drawing);

}  // namespace blanko
