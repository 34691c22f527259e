/*
 * Parses a part into a libxml2 tree, lets callers inspect and edit that tree, and writes it back
 * as UTF-8. The document owns its nodes, so the node pointers and string views handed out here
 * hold only while it lives and the node has not been freed. Edits during a walk go through
 * ElementWalk, which delays freeing; the free functions release nodes at once. The packaging
 * functions at the end build on the same element and attribute helpers to map part names,
 * relationship targets and content types to each other.
 */
#include "removal/package_xml.h"

#include <libxml/parser.h>
#include <libxml/uri.h>

#include <algorithm>
#include <climits>

#include "system/text.h"

namespace blanko {

namespace {

// The view borrows libxml2's memory and copies nothing; a null pointer becomes an empty view.
std::string_view view_of(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// The pieces of a text between the separators, empty ones included.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (;;) {
        auto at = text.find(separator);
        // Without a separator left, `at` is npos and substr takes the whole rest, so even an empty
        // text gives one (empty) piece.
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

// libxml2 sets up its global state once, before the first parse of any
// thread; reading runs on every core.
void initialise_libxml() {
    // A function-local static is initialised exactly once even when several threads arrive
    // together; the others wait until it is done.
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialised;
}

// Frees the context alone; the document that the parse returns belongs to XmlDocument.
struct ParserContextFree {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

// No network, no DTD loaded, entities left as references, no messages on
// standard error; a part's text nodes may be large (XML_PARSE_HUGE is not
// set, so libxml2's own limits hold).
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

}  // namespace

std::expected<XmlDocument, std::string> parse_xml(std::string_view bytes) {
    return parse_xml(bytes, DocumentType::Refused);
}

std::expected<XmlDocument, std::string> parse_xml(std::string_view bytes,
                                                  DocumentType document_type) {
    initialise_libxml();
    // libxml2 takes the length as an int, so a larger size would be cut by the cast below.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        return std::unexpected(std::string("zu groß"));
    std::unique_ptr<xmlParserCtxt, ParserContextFree> context(xmlNewParserCtxt());
    if (!context) return std::unexpected(std::string("kein Speicher"));
    XmlDocument document(xmlCtxtReadMemory(context.get(), bytes.data(),
                                           static_cast<int>(bytes.size()), nullptr, nullptr,
                                           kParseOptions));
    // The error belongs to the context, so its message is copied into the reason before the
    // context is freed on return.
    if (!document || !context->wellFormed) {
        const xmlError* error = xmlCtxtGetLastError(context.get());
        std::string reason = "kein wohlgeformtes XML";
        if (error && error->message) {
            reason = "Zeile " + std::to_string(error->line) + ": " +
                     std::string(trim_white_space(lossy_utf8(error->message)));
        }
        return std::unexpected(reason);
    }
    // libxml2 keeps any DOCTYPE as an internal subset node, and declarations become its children.
    // `<!DOCTYPE html>` has none and passes with NamedOnly; `<!DOCTYPE html [<!ENTITY a "b">]>`
    // has one and is refused.
    const bool only_named = document_type == DocumentType::NamedOnly && !document->extSubset &&
                            (!document->intSubset || !document->intSubset->children);
    if ((document->intSubset || document->extSubset) && !only_named)
        return std::unexpected(std::string("eine Dokumenttyp-Deklaration (DTD)"));
    if (!xmlDocGetRootElement(document.get()))
        return std::unexpected(std::string("kein Wurzelelement"));
    return document;
}

// A document with a DOCTYPE gives false here even if its XML is well formed, because the
// one-argument parse refuses it.
bool is_well_formed(std::string_view bytes) {
    return parse_xml(bytes).has_value();
}

std::string serialize_xml(xmlDoc* document) {
    xmlChar* memory = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(document, &memory, &size, "UTF-8");
    // A failed dump leaves the pointer null, and the caller then gets an empty text.
    std::string text(reinterpret_cast<const char*>(memory), memory ? size : 0);
    xmlFree(memory);
    return text;
}

std::string_view namespace_of(const xmlNode* node) {
    return node && node->ns ? view_of(node->ns->href) : std::string_view();
}

std::string_view local_name(const xmlNode* node) {
    return node ? view_of(node->name) : std::string_view();
}

std::string_view namespace_of(const xmlAttr* attribute) {
    return attribute && attribute->ns ? view_of(attribute->ns->href) : std::string_view();
}

std::string_view local_name(const xmlAttr* attribute) {
    return attribute ? view_of(attribute->name) : std::string_view();
}

bool is_element(const xmlNode* node, std::initializer_list<std::string_view> namespaces,
                std::string_view name) {
    // The type is checked as well as the name because libxml2 names its text nodes "text", which
    // an element may also be called.
    if (!node || node->type != XML_ELEMENT_NODE || local_name(node) != name) return false;
    return std::ranges::find(namespaces, namespace_of(node)) != namespaces.end();
}

// The list is a copy of the pointers, so a caller may remove the child it is at and still go on to
// the next.
std::vector<xmlNode*> child_elements(xmlNode* node) {
    std::vector<xmlNode*> children;
    for (xmlNode* child = node ? node->children : nullptr; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE) children.push_back(child);
    return children;
}

// A node may be handed to the walk only once, or it would be freed twice here. Removing both a
// node and one of its descendants is fine, since each is unlinked from its parent first.
ElementWalk::~ElementWalk() {
    for (xmlNode* node : taken_out_) xmlFreeNode(node);
}

void ElementWalk::remove(xmlNode* node) {
    xmlUnlinkNode(node);
    taken_out_.push_back(node);
}

void ElementWalk::unwrap(xmlNode* node) {
    // Each child goes directly before the element, so a, b stay in that order. libxml2 may merge a
    // moved text node into a neighbouring one and free it, so `child` must not be used after the
    // insertion.
    while (xmlNode* child = node->children) {
        xmlUnlinkNode(child);
        xmlAddPrevSibling(node, child);
    }
    remove(node);
}

void for_each_element(xmlNode* root, const std::function<void(xmlNode*, ElementWalk&)>& visit) {
    std::vector<xmlNode*> elements;
    // Iterative, so that deeply nested parts cannot exhaust the stack.
    std::vector<xmlNode*> pending{root};
    while (!pending.empty()) {
        xmlNode* node = pending.back();
        pending.pop_back();
        if (!node || node->type != XML_ELEMENT_NODE) continue;
        elements.push_back(node);
        auto children = child_elements(node);
        // Children are pushed in reverse because the last one is popped first: with a and b below
        // the root, a and everything below it come before b.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    ElementWalk walk;
    for (xmlNode* element : elements) {
        // Climbs to see whether the element still hangs below the root. Something taken out has no
        // parent, so the climb from its descendants ends at null and they are skipped; children of
        // an unwrapped inner element still reach the root and are visited.
        const xmlNode* up = element;
        while (up && up != root) up = up->parent;
        if (up == root) visit(element, walk);
    }
}

std::optional<std::string> attribute(const xmlNode* node, std::string_view namespace_uri,
                                     std::string_view name) {
    for (const xmlAttr* item = node ? node->properties : nullptr; item; item = item->next) {
        // An attribute without a prefix has no namespace, even where a default namespace applies
        // to its element, so it is found with an empty URI.
        if (local_name(item) != name || namespace_of(item) != namespace_uri) continue;
        xmlChar* value = xmlNodeListGetString(node->doc, item->children, 1);
        // A null value becomes an empty text, so `Id=""` gives "" while a missing attribute gives
        // nothing.
        std::string text(view_of(value));
        xmlFree(value);
        return text;
    }
    return std::nullopt;
}

int remove_attributes(xmlNode* node, const std::function<bool(const xmlAttr*)>& remove) {
    int count = 0;
    for (xmlAttr* item = node->properties; item;) {
        // The successor is read first, as xmlRemoveProp frees the attribute.
        xmlAttr* next = item->next;
        if (remove(item)) {
            xmlRemoveProp(item);
            ++count;
        }
        item = next;
    }
    return count;
}

void remove_node(xmlNode* node) {
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

// Frees the element at once, so a visit in for_each_element must use the walk's unwrap instead:
// the walk's list may still hold the pointer.
void unwrap_node(xmlNode* node) {
    while (xmlNode* child = node->children) {
        xmlUnlinkNode(child);
        xmlAddPrevSibling(node, child);
    }
    remove_node(node);
}

std::string text_content(const xmlNode* node) {
    xmlChar* text = xmlNodeGetContent(node);
    std::string result(view_of(text));
    xmlFree(text);
    return result;
}

namespace opc {

std::string relationships_part_of(std::string_view part) {
    auto slash = part.rfind('/');
    std::string_view folder = slash == std::string_view::npos ? "" : part.substr(0, slash + 1);
    std::string_view name = slash == std::string_view::npos ? part : part.substr(slash + 1);
    return std::string(folder) + "_rels/" + std::string(name) + ".rels";
}

std::optional<std::string> source_part_of(std::string_view relationships_part) {
    if (!relationships_part.ends_with(".rels")) return std::nullopt;
    auto marker = relationships_part.rfind("_rels/");
    // The folder must be named exactly "_rels": "my_rels/a.rels" is refused for the "y" before the
    // marker.
    if (marker == std::string_view::npos || (marker > 0 && relationships_part[marker - 1] != '/'))
        return std::nullopt;
    std::string_view folder = relationships_part.substr(0, marker);
    std::string_view name = relationships_part.substr(marker + 6);
    if (name.find('/') != std::string_view::npos) return std::nullopt;
    // The name is at least these five characters long, since ".rels" holds no slash and so lies
    // wholly behind the marker. "word/_rels/document.xml.rels" gives "word/" and "document.xml";
    // "_rels/.rels" gives "", the package itself.
    name.remove_suffix(5);
    return std::string(folder) + std::string(name);
}

std::optional<std::string> resolve_target(std::string_view source_part, std::string_view target) {
    // The fragment is cut before decoding, so an encoded "%23" stays part of the name. A target
    // such as "#top" names no part.
    std::string without_fragment(target.substr(0, target.find('#')));
    if (without_fragment.empty()) return std::nullopt;
    char* decoded = xmlURIUnescapeString(without_fragment.c_str(), 0, nullptr);
    std::string path = decoded ? decoded : without_fragment;
    xmlFree(decoded);
    // Checked on the decoded path, so that an address written with escapes is recognised too.
    if (path.find("://") != std::string::npos || path.starts_with("//")) return std::nullopt;
    std::vector<std::string> segments;
    // A relative target starts in the source's folder: from "word/document.xml", "../media/a.png"
    // starts with "word", drops it at ".." and gives "media/a.png".
    if (!path.starts_with('/')) {
        auto slash = source_part.rfind('/');
        if (slash != std::string_view::npos)
            for (auto segment : split(source_part.substr(0, slash), '/'))
                segments.emplace_back(segment);
    }
    for (auto segment : split(path, '/')) {
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
            // A ".." with no folder left would climb out of the package.
            if (segments.empty()) return std::nullopt;
            segments.pop_back();
            continue;
        }
        segments.emplace_back(segment);
    }
    if (segments.empty()) return std::nullopt;
    std::string resolved;
    for (const auto& segment : segments) resolved += (resolved.empty() ? "" : "/") + segment;
    return resolved;
}

// Missing attributes become empty texts, and each `element` points into the given document, so it
// must outlive the result. A wrong or absent root gives an empty list.
std::vector<Relationship> relationships(xmlDoc* relationships_part) {
    std::vector<Relationship> found;
    xmlNode* root = xmlDocGetRootElement(relationships_part);
    if (!is_element(root, {kRelationshipsNamespace}, "Relationships")) return found;
    for (xmlNode* element : child_elements(root)) {
        if (!is_element(element, {kRelationshipsNamespace}, "Relationship")) continue;
        found.push_back(Relationship{
            .id = attribute(element, "", "Id").value_or(""),
            .type = attribute(element, "", "Type").value_or(""),
            .target = attribute(element, "", "Target").value_or(""),
            .external =
                ascii_lower(attribute(element, "", "TargetMode").value_or("")) == "external",
            .element = element,
        });
    }
    return found;
}

std::optional<std::string> ContentTypes::of(std::string_view part) const {
    // An override wins over a default. The overrides are searched one by one because part names
    // match without regard to case, while the map's own lookup is exact.
    for (const auto& [name, type] : overrides)
        if (same_part(name, part)) return type;
    auto dot = part.rfind('.');
    // A dot followed by a slash belongs to a folder: "a.b/c" has no extension, while "media/a.PNG"
    // is looked up as "png".
    if (dot == std::string_view::npos || part.find('/', dot) != std::string_view::npos)
        return std::nullopt;
    auto found = defaults.find(ascii_lower(part.substr(dot + 1)));
    if (found == defaults.end()) return std::nullopt;
    return found->second;
}

namespace {

std::string without_leading_slash(std::string name) {
    if (name.starts_with('/')) name.erase(0, 1);
    return name;
}

}  // namespace

// When an extension or part name is declared twice, the later type replaces the earlier one.
// Extensions are lowered here to match the lookup in ContentTypes::of.
ContentTypes content_types(xmlDoc* content_types_part) {
    ContentTypes types;
    xmlNode* root = xmlDocGetRootElement(content_types_part);
    if (!is_element(root, {kContentTypesNamespace}, "Types")) return types;
    for (xmlNode* element : child_elements(root)) {
        auto type = attribute(element, "", "ContentType").value_or("");
        if (is_element(element, {kContentTypesNamespace}, "Default"))
            types.defaults[ascii_lower(attribute(element, "", "Extension").value_or(""))] = type;
        else if (is_element(element, {kContentTypesNamespace}, "Override"))
            types
                .overrides[without_leading_slash(attribute(element, "", "PartName").value_or(""))] =
                type;
    }
    return types;
}

bool remove_overrides(xmlDoc* content_types_part, const std::function<bool(std::string_view)>& of) {
    bool removed = false;
    xmlNode* root = xmlDocGetRootElement(content_types_part);
    for (xmlNode* element : child_elements(root)) {
        if (!is_element(element, {kContentTypesNamespace}, "Override")) continue;
        // `of` sees the name without its leading slash, as a view of a temporary that ends with
        // this statement, so it must not keep it.
        if (!of(without_leading_slash(attribute(element, "", "PartName").value_or("")))) continue;
        remove_node(element);
        removed = true;
    }
    return removed;
}

bool same_part(std::string_view left, std::string_view right) {
    // Comparing the lengths first spares most unequal names the two lowered copies.
    return left.size() == right.size() && ascii_lower(left) == ascii_lower(right);
}

}  // namespace opc

}  // namespace blanko
