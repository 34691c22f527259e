#include "removal/web_page.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <memory>

#include "system/expected.h"
#include "system/file_system.h"
#include "texts.h"

namespace blanko {

namespace {

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n'))
        text.remove_suffix(1);
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if ('A' <= c && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

const GumboAttribute* attribute(const GumboElement& element, const char* name) {
    return gumbo_get_attribute(&element.attributes, name);
}

bool is_describing_meta(const GumboElement& element) {
    if (element.tag != GUMBO_TAG_META || element.tag_namespace != GUMBO_NAMESPACE_HTML)
        return false;
    // Whatever else it says, what the page needs to be shown stays.
    if (attribute(element, "charset")) return false;
    auto equiv = attribute(element, "http-equiv");
    if (equiv && equals_ignoring_ascii_case(equiv->value, "content-type")) return false;
    auto name = attribute(element, "name");
    if (name && equals_ignoring_ascii_case(name->value, "viewport")) return false;
    return name || attribute(element, "property") || attribute(element, "itemprop");
}

// The element's name and attributes, to compare a page before and after.
std::string signature(const GumboElement& element) {
    std::string text = std::to_string(element.tag_namespace) + "<";
    if (element.tag == GUMBO_TAG_UNKNOWN) {
        GumboStringPiece name = element.original_tag;
        gumbo_tag_from_original_text(&name);
        text.append(name.data ? name.data : "", name.length);
    } else {
        text += gumbo_normalized_tagname(element.tag);
    }
    for (unsigned i = 0; i < element.attributes.length; ++i) {
        auto* item = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        text.append(" ").append(item->name).append("=").append(item->value);
    }
    return text;
}

// The Office document properties inside a comment of a page saved by a word
// processor ("<!--[if gte mso 9]><xml><o:DocumentProperties>...").
void cut_office_properties(std::string_view page, const GumboText& comment,
                           std::vector<PageCut>& cuts) {
    std::string_view text(comment.original_text.data, comment.original_text.length);
    const std::size_t base = static_cast<std::size_t>(comment.original_text.data - page.data());
    for (std::string_view name : {"DocumentProperties", "CustomDocumentProperties"}) {
        std::string open = "<o:" + std::string(name);
        std::string close = "</o:" + std::string(name) + ">";
        for (std::size_t start = text.find(open); start != std::string_view::npos;
             start = text.find(open, start + 1)) {
            std::size_t after = start + open.size();
            if (after >= text.size() ||
                (text[after] != '>' && text[after] != ' ' && text[after] != '\n' &&
                 text[after] != '\r' && text[after] != '\t'))
                continue;
            std::size_t end = text.find(close, after);
            if (end == std::string_view::npos) break;
            cuts.push_back({base + start, base + end + close.size()});
        }
    }
}

struct OutputDeleter {
    void operator()(GumboOutput* output) const {
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
};

}  // namespace

PageScan scan_page(std::string_view page) {
    std::unique_ptr<GumboOutput, OutputDeleter> output(
        gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size()));
    PageScan scan;
    // Depth first in document order, without recursion: a page may nest deeply.
    std::vector<const GumboNode*> pending{output->document};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        const GumboVector* children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            const GumboElement& element = node->v.element;
            children = &element.children;
            // An element the parser added itself has no bytes to cut.
            if (element.original_tag.length > 0 && is_describing_meta(element)) {
                auto begin = static_cast<std::size_t>(element.original_tag.data - page.data());
                scan.cuts.push_back({begin, begin + element.original_tag.length});
            } else {
                scan.kept_elements.push_back(signature(element));
            }
        } else if (node->type == GUMBO_NODE_COMMENT && node->v.text.original_text.length > 0) {
            cut_office_properties(page, node->v.text, scan.cuts);
        }
        if (children)
            for (unsigned i = children->length; i-- > 0;)
                pending.push_back(static_cast<const GumboNode*>(children->data[i]));
    }
    // The parser moves some elements (a meta after the head's end goes into
    // the head), so the tree's order is not always the bytes' order.
    std::ranges::sort(scan.cuts, {}, &PageCut::begin);
    return scan;
}

std::string cut_page(std::string_view page, const std::vector<PageCut>& cuts) {
    std::string result;
    result.reserve(page.size());
    std::size_t position = 0;
    for (const auto& cut : cuts) {
        result.append(page.substr(position, cut.begin - position));
        position = cut.end;
    }
    result.append(page.substr(position));
    return result;
}

namespace {

constexpr auto kWebPageKinds =
    std::to_array<FileKind>({{.extension = "html"}, {.extension = "htm"}});

Result<std::string> read_page(const std::string& path) {
    auto page = read_whole_file(path);
    if (!page)
        return std::unexpected(not_cleaned(std::string(texts::PAGE_UNREADABLE) + page.error()));
    return std::move(*page);
}

// Every element the page keeps, each on a line of its own (a NUL byte
// between them: no name or value holds one that the parser passes on).
std::string kept_elements(std::string_view page) {
    std::string joined;
    for (const auto& element : scan_page(page).kept_elements)
        joined.append(element).push_back('\0');
    return joined;
}

Result<std::optional<std::string>> measure_elements(const RoadWork&, const std::string& path) {
    return kept_elements(BLANKO_TRY(read_page(path)));
}

// The result has nothing left to cut and keeps every other element as it was.
Result<void> compare_elements(const RoadWork&, const std::string& measured,
                              const std::string& path) {
    std::string page = BLANKO_TRY(read_page(path));
    if (!scan_page(page).cuts.empty() || kept_elements(page) != measured)
        return std::unexpected(not_cleaned(std::string(texts::PAGE_CHANGED)));
    return {};
}

// A page with nothing to cut is left as it is.
Result<void> cut_describing_elements(RoadWork& work) {
    std::string page = BLANKO_TRY(read_page(work.file.path()));
    PageScan scan = scan_page(page);
    if (scan.cuts.empty()) return {};
    std::string result = work.file.new_file("page");
    if (auto written = write_new_file(result, cut_page(page, scan.cuts)); !written)
        return std::unexpected(not_cleaned(std::string(texts::PAGE_NOT_WRITTEN) + written.error()));
    work.file.take(result);
    return {};
}

}  // namespace

const Road kWebPageRoad{
    .name = "web page",
    .kinds = kWebPageKinds,
    .check = {.measure = measure_elements, .compare = compare_elements},
    .own_step = cut_describing_elements,
    .exiftool = ExiftoolStep::Optional,
    .read_back = ReadBack::CheckedByRoad,
};

}  // namespace blanko
