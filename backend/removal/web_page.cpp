#include "removal/web_page.h"

#include <gumbo.h>

#include <algorithm>
#include <array>

#include "removal/html_parse.h"
#include "system/expected.h"
#include "system/file_system.h"
#include "system/text.h"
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

std::string element_name(const GumboElement& element) {
    if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
    GumboStringPiece name = element.original_tag;
    gumbo_tag_from_original_text(&name);
    return std::string(name.data ? name.data : "", name.length);
}

// The element's name and attributes, to compare a page before and after.
std::string signature(const GumboElement& element) {
    std::string text = std::to_string(element.tag_namespace) + "<" + element_name(element);
    for (unsigned i = 0; i < element.attributes.length; ++i) {
        auto* item = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        text.append(" ").append(item->name).append("=").append(item->value);
    }
    return text;
}

// The entry a describing meta element makes; its name is the attribute that
// made it describing.
PageEntry meta_entry(const GumboElement& element) {
    PageEntry entry;
    for (const char* key : {"itemprop", "property", "name"})
        if (auto found = attribute(element, key)) {
            entry.name = lossy_utf8(trim_white_space(found->value));
            entry.read_by_exiftool = std::string_view(key) == "name";
        }
    if (auto content = attribute(element, "content")) entry.value = lossy_utf8(content->value);
    return entry;
}

// The properties of one <o:DocumentProperties> element, each with its text,
// read by the HTML parser as the comment holds them.
Result<void> add_office_entries(std::string_view properties, std::vector<PageEntry>& entries) {
    ParsedHtml parsed = BLANKO_TRY(parse_html(properties));
    std::vector<const GumboNode*> pending{&parsed.document()};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        const GumboVector* children = node->type == GUMBO_NODE_DOCUMENT ? &node->v.document.children
                                                                        : &node->v.element.children;
        std::string text;
        for (unsigned i = children->length; i-- > 0;) {
            auto* child = static_cast<const GumboNode*>(children->data[i]);
            if (child->type == GUMBO_NODE_ELEMENT) pending.push_back(child);
            if (child->type == GUMBO_NODE_TEXT) text.insert(0, child->v.text.text);
        }
        if (node->type != GUMBO_NODE_ELEMENT) continue;
        std::string name = element_name(node->v.element);
        std::string_view value = trim_white_space(text);
        if (!name.starts_with("o:") || value.empty()) continue;
        entries.push_back({.name = lossy_utf8(name.substr(2)),
                           .value = lossy_utf8(value),
                           .read_by_exiftool = true});
    }
    return {};
}

// The Office document properties inside a comment of a page saved by a word
// processor ("<!--[if gte mso 9]><xml><o:DocumentProperties>...").
Result<void> cut_office_properties(std::string_view page, const GumboText& comment,
                                   PageScan& scan) {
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
            scan.cuts.push_back({base + start, base + end + close.size()});
            BLANKO_TRY(
                add_office_entries(text.substr(start, end + close.size() - start), scan.entries));
        }
    }
    return {};
}

}  // namespace

Result<PageScan> scan_page(std::string_view page) {
    ParsedHtml parsed = BLANKO_TRY(parse_html(page));
    PageScan scan;
    // Depth first in document order, without recursion: a page may nest deeply.
    std::vector<const GumboNode*> pending{&parsed.document()};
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
                scan.entries.push_back(meta_entry(element));
            } else {
                scan.kept_elements.push_back(signature(element));
            }
        } else if (node->type == GUMBO_NODE_COMMENT && node->v.text.original_text.length > 0) {
            BLANKO_TRY(cut_office_properties(page, node->v.text, scan));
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
std::string kept_elements(const PageScan& scan) {
    std::string joined;
    for (const auto& element : scan.kept_elements) joined.append(element).push_back('\0');
    return joined;
}

Result<std::optional<std::string>> measure_elements(const RoadWork&, const std::string& path) {
    return kept_elements(BLANKO_TRY(scan_page(BLANKO_TRY(read_page(path)))));
}

// The result has nothing left to cut and keeps every other element as it was.
Result<void> compare_elements(const RoadWork&, const std::string& measured,
                              const std::string& path) {
    PageScan scan = BLANKO_TRY(scan_page(BLANKO_TRY(read_page(path))));
    if (!scan.cuts.empty() || kept_elements(scan) != measured)
        return std::unexpected(not_cleaned(std::string(texts::PAGE_CHANGED)));
    return {};
}

// A page with nothing to cut is left as it is.
Result<void> cut_describing_elements(RoadWork& work) {
    std::string page = BLANKO_TRY(read_page(work.file.path()));
    PageScan scan = BLANKO_TRY(scan_page(page));
    if (scan.cuts.empty()) return {};
    std::string result = work.file.new_file("page");
    if (auto written = write_new_file(result, cut_page(page, scan.cuts)); !written)
        return std::unexpected(not_cleaned(std::string(texts::PAGE_NOT_WRITTEN) + written.error()));
    work.file.take(result);
    return {};
}

// Whether ExifTool read the page's head: its HTML groups are "HTML" and
// those of the vocabularies it knows ("HTML-dc", "HTML-office", ...).
bool reports_html_group(const TagLists& reported) {
    auto in_html = [](const MetaItem& item) {
        return item.group == "HTML" || item.group.starts_with("HTML-");
    };
    return std::ranges::any_of(reported.private_items, in_html) ||
           std::ranges::any_of(reported.technical_items, in_html);
}

// What the road cuts that ExifTool's report does not show. ExifTool reads a
// page's head only when it finds a line break (a page minified to one line is
// "Invalid HTML data" to it), and never reads Open Graph properties or
// microdata; the card and the counts before and after follow what is cut.
std::vector<MetaItem> hidden_page_entries(const Tools&, const std::string& path,
                                          const ProcessRunner&, const TagLists& reported) {
    auto page = read_whole_file(path);
    if (!page) return {};
    auto scan = scan_page(*page);
    if (!scan) return {};
    const bool exiftool_read_the_page = reports_html_group(reported);
    std::vector<MetaItem> entries;
    for (auto& entry : scan->entries)
        if (!(exiftool_read_the_page && entry.read_by_exiftool))
            entries.push_back({.group = std::string(texts::PAGE_GROUP),
                               .tag = std::move(entry.name),
                               .value = std::move(entry.value)});
    return entries;
}

}  // namespace

const Road kWebPageRoad{
    .name = "web page",
    .kinds = kWebPageKinds,
    .check = {.measure = measure_elements, .compare = compare_elements},
    .own_step = cut_describing_elements,
    .exiftool = ExiftoolStep::Optional,
    .read_back = ReadBack::CheckedByRoad,
    .hidden_entries = hidden_page_entries,
};

}  // namespace blanko
