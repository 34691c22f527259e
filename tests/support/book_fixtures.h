// EPUB books the tests write part by part with libzip: an EPUB 2 and an
// EPUB 3 book with their people, dates, tools and a cover photo planted in
// every place a book keeps them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"

namespace blanko::test {

// What the books below plant: names, the sort name, the publisher, dates,
// texts, the old identifiers, tools, a path on the author's disk and the
// cover's camera. A cleaned book holds none of them in any byte of any
// member.
extern const std::vector<std::string> kPlantedInBooks;

// One member of a book: its name, contents and whether it is stored.
struct BookMember {
    std::string name;
    std::string contents;
    bool stored = false;
};

// A book of these members, in this order; every entry dated 2019-05-06
// 07:08:10 (local time, as ZIP stores it).
void write_book(const std::string& path, const std::vector<BookMember>& members);

// The members of a book as the fixtures below have them, for tests that
// change one; `version` is "2.0" or "3.0".
std::vector<BookMember> book_members(std::string_view version);

// An EPUB 2 book (package document, toc.ncx with its author and generator,
// a chapter, a JPEG cover with GPS position and camera, an SVG figure with
// its editor's metadata).
std::string make_epub2_book(const TempDir& dir, std::string_view name = "Roman.epub");

// The same book as EPUB 3, with a navigation document, refinements and a
// modification date.
std::string make_epub3_book(const TempDir& dir, std::string_view name = "Roman3.epub");

}  // namespace blanko::test
