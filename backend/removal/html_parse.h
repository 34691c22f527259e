// HTML parsed by gumbo within bounds. The parse runs inside the program, so
// it must not be a way for a hostile page to take the machine: its memory,
// its processor time and the depth of the tree it builds are limited, and a
// page beyond them is refused with its reason.
#pragma once

#include <gumbo.h>

#include <memory>
#include <string_view>

#include "system/failure.h"

namespace blanko {

// Deeper than browsers build a page (they stop nesting at 512 levels), so no
// page that shows as it is written is refused.
inline constexpr std::size_t kDeepestHtmlNesting = 512;

struct HtmlArena;

// A parsed page; its tree lives as long as this does.
class ParsedHtml {
public:
    ParsedHtml(ParsedHtml&&) noexcept;
    ParsedHtml& operator=(ParsedHtml&&) noexcept;
    ~ParsedHtml();

    const GumboNode& document() const { return *output_->document; }

private:
    friend Result<ParsedHtml> parse_html(std::string_view page);
    ParsedHtml(std::unique_ptr<HtmlArena> arena, GumboOutput* output);

    std::unique_ptr<HtmlArena> arena_;
    GumboOutput* output_ = nullptr;
};

// The page's tree, or why it was refused: it needed more memory or processor
// time than a page of its size may, or it nests deeper than
// kDeepestHtmlNesting.
Result<ParsedHtml> parse_html(std::string_view page);

}  // namespace blanko
