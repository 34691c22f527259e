// The web-page road: the meta elements that describe a page (author,
// generator, keywords, description, Dublin Core, Open Graph, microdata) and
// the document properties word processors hide in comments, cut out of the
// page's bytes; everything else stays byte for byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "removal/road.h"

namespace blanko {

// HTML pages: the meta elements cut out of the page's bytes (ExifTool cannot
// write HTML); a check makes sure that every other element stays.
extern const Road kWebPageRoad;

// A byte range of the page to cut out: [begin, end).
struct PageCut {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// What a cut takes away, as the card shows it: a meta element's name,
// property or itemprop and its content; an Office document property's name
// and text.
struct PageEntry {
    std::string name;
    std::string value;
    // ExifTool reads such entries of a page it can read: a meta with a name
    // attribute, an Office document property (not Open Graph properties or
    // microdata).
    bool read_by_exiftool = false;
};

// What the HTML parser finds in a page: the ranges to cut, in page order,
// what they hold, and every element that stays, as its name and attributes.
struct PageScan {
    std::vector<PageCut> cuts;
    std::vector<PageEntry> entries;
    std::vector<std::string> kept_elements;
};

// Every <meta> with a name, property or itemprop attribute is cut, except the
// viewport and any that carries a charset or the Content-Type of http-equiv;
// inside comments, the Office <o:DocumentProperties> and
// <o:CustomDocumentProperties> elements (author, company, dates) are cut.
// A page beyond the parser's bounds (html_parse.h) is refused.
Result<PageScan> scan_page(std::string_view page);

// The page without the scan's cuts.
std::string cut_page(std::string_view page, const std::vector<PageCut>& cuts);

}  // namespace blanko
