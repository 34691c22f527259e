#include "removal/svg.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <optional>

#include "system/expected.h"
#include "system/file_system.h"
#include "system/text.h"
#include "texts.h"

namespace blanko {

namespace {

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
constexpr std::string_view kRdfNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";
constexpr std::string_view kInkscapeNamespace = "http://www.inkscape.org/namespaces/inkscape";
constexpr std::string_view kSodipodiNamespace =
    "http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd";

// Larger drawings are refused before they are parsed: the tree needs several
// times the file's size in memory, and the program parses several files at once.
constexpr std::size_t kLargestDrawing = std::size_t{64} << 20;

// The editors' attributes that name the author's files and software: where a
// picture was exported to and at which resolution, the drawing's file name,
// the absolute path of a linked picture, the editor's version.
struct EditorAttribute {
    std::string_view ns;
    std::string_view name;
};
constexpr auto kEditorAttributes = std::to_array<EditorAttribute>({
    {kInkscapeNamespace, "export-filename"},
    {kInkscapeNamespace, "export-xdpi"},
    {kInkscapeNamespace, "export-ydpi"},
    {kInkscapeNamespace, "version"},
    {kSodipodiNamespace, "docname"},
    {kSodipodiNamespace, "docbase"},
    {kSodipodiNamespace, "absref"},
    {kSodipodiNamespace, "version"},
});

std::string_view text_of(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// The namespace's name. Some editors declare it through an entity of the
// drawing's own DTD (xmlns="&ns_svg;"), which libxml2 leaves as it is, since
// entities are not replaced here: the entity's text is the name.
std::string_view namespace_of(const xmlDoc* document, const xmlNs* ns) {
    std::string_view name = ns ? text_of(ns->href) : std::string_view();
    if (name.size() > 2 && name.front() == '&' && name.back() == ';') {
        std::string entity(name.substr(1, name.size() - 2));
        const xmlEntity* found =
            xmlGetDocEntity(document, reinterpret_cast<const xmlChar*>(entity.c_str()));
        if (found && found->etype == XML_INTERNAL_GENERAL_ENTITY) return text_of(found->content);
    }
    return name;
}

std::string qualified_name(const xmlNs* ns, const xmlChar* name) {
    std::string text;
    if (ns && ns->prefix) text.append(text_of(ns->prefix)).push_back(':');
    return text.append(text_of(name));
}

std::string attribute_value(const xmlAttr* attribute) {
    xmlChar* value = xmlNodeListGetString(attribute->doc, attribute->children, 1);
    std::string text(text_of(value));
    xmlFree(value);
    return text;
}

bool is_metadata(const xmlNode& node) {
    std::string_view name = text_of(node.name);
    std::string_view ns = namespace_of(node.doc, node.ns);
    return (ns == kSvgNamespace && name == "metadata") || (ns == kRdfNamespace && name == "RDF");
}

// The drawing's own title and description, which editors fill from the
// document's properties; the titles of the shapes within it stay.
std::optional<std::string_view> document_property(const xmlNode& node) {
    if (namespace_of(node.doc, node.ns) != kSvgNamespace) return std::nullopt;
    std::string_view name = text_of(node.name);
    if (name == "title") return texts::SVG_TITLE;
    if (name == "desc") return texts::SVG_DESCRIPTION;
    return std::nullopt;
}

bool is_editor_attribute(const xmlAttr& attribute) {
    std::string_view ns = namespace_of(attribute.doc, attribute.ns);
    std::string_view name = text_of(attribute.name);
    for (const auto& editor : kEditorAttributes)
        if (editor.ns == ns && editor.name == name) return true;
    return false;
}

bool is_link(const xmlAttr& attribute) {
    std::string_view name = text_of(attribute.name);
    std::string_view ns = namespace_of(attribute.doc, attribute.ns);
    return name == "href" && (ns.empty() || ns == kXlinkNamespace);
}

// A link to a file on the author's disk by its whole path ("file:///home/…",
// "/home/…", "C:\Users\…", "\\server\…") becomes the file's name alone, which
// still finds the file where it lies beside the drawing. Links within the
// drawing ("#id"), relative links, data and web addresses stay.
std::optional<std::string> link_without_path(std::string_view link) {
    auto lower = ascii_lower(link.substr(0, 5));
    bool drive = link.size() > 2 && std::isalpha(static_cast<unsigned char>(link[0])) &&
                 link[1] == ':' && (link[2] == '\\' || link[2] == '/');
    if (!(lower == "file:" || link.starts_with('/') || link.starts_with('\\') || drive))
        return std::nullopt;
    auto last = link.find_last_of("/\\");
    return std::string(last == std::string_view::npos ? link : link.substr(last + 1));
}

struct DocumentDeleter {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using Document = std::unique_ptr<xmlDoc, DocumentDeleter>;

// The walk over the tree that both cleans it and describes what stays.
struct Walk {
    std::vector<SvgEntry> entries;
    // What stays, in document order: every element's name and attributes,
    // every text, with the names of the namespaces in full.
    std::string drawn;

    void element(xmlNode& node, bool outermost);
    void children(xmlNode& parent, bool outermost_parent);
};

void Walk::element(xmlNode& node, bool outermost) {
    drawn.append("<")
        .append(namespace_of(node.doc, node.ns))
        .append(" ")
        .append(text_of(node.name));
    for (xmlAttr* attribute = node.properties; attribute;) {
        xmlAttr* next = attribute->next;
        std::string value = attribute_value(attribute);
        std::string name = qualified_name(attribute->ns, attribute->name);
        if (is_editor_attribute(*attribute)) {
            entries.push_back({.name = name, .value = value, .read_by_exiftool = outermost});
            xmlRemoveProp(attribute);
        } else {
            if (auto shortened = is_link(*attribute) ? link_without_path(value) : std::nullopt) {
                entries.push_back({.name = name, .value = value});
                xmlSetNsProp(&node, attribute->ns, attribute->name,
                             reinterpret_cast<const xmlChar*>(shortened->c_str()));
                value = *shortened;
            }
            drawn.append(" ").append(namespace_of(attribute->doc, attribute->ns)).append(" ");
            drawn.append(text_of(attribute->name)).append("=").append(value);
        }
        attribute = next;
    }
    drawn.append(">");
    children(node, outermost);
    drawn.append("</>");
}

void Walk::children(xmlNode& parent, bool outermost_parent) {
    for (xmlNode* node = parent.children; node;) {
        xmlNode* next = node->next;
        const bool element_node = node->type == XML_ELEMENT_NODE;
        std::optional<std::string_view> removed;
        if (node->type == XML_COMMENT_NODE)
            removed = texts::SVG_COMMENT;
        else if (element_node && is_metadata(*node))
            removed = texts::SVG_METADATA;
        else if (element_node && outermost_parent)
            removed = document_property(*node);
        if (removed) {
            xmlChar* content = xmlNodeGetContent(node);
            std::string text(trim_white_space(text_of(content)));
            xmlFree(content);
            // ExifTool reads the elements directly below the outermost one.
            entries.push_back({.name = std::string(*removed),
                               .value = std::move(text),
                               .read_by_exiftool = element_node && outermost_parent});
            xmlUnlinkNode(node);
            xmlFreeNode(node);
        } else if (element_node) {
            element(*node, false);
        } else if (node->type == XML_ENTITY_REF_NODE) {
            drawn.append("&").append(text_of(node->name)).append(";");
        } else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            drawn.append(text_of(node->content));
        } else if (node->type == XML_PI_NODE) {
            drawn.append("<?").append(text_of(node->name)).append(" ");
            drawn.append(text_of(node->content)).append("?>");
        }
        node = next;
    }
}

// libxml2 sets up its shared tables once for all threads.
void initialise_libxml2() {
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialised;
}

Result<Document> parse_drawing(std::string_view drawing) {
    if (drawing.size() > kLargestDrawing)
        return std::unexpected(not_cleaned(std::string(texts::SVG_TOO_LARGE)));
    initialise_libxml2();
    // Nothing is loaded from elsewhere: no network, no DTD, and entities are
    // kept as references, never replaced by what they name (an entity may
    // name a file of the reader's disk). libxml2's bounds of depth and size
    // stay on (no XML_PARSE_HUGE).
    constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    Document document(xmlReadMemory(drawing.data(), static_cast<int>(drawing.size()), nullptr,
                                    nullptr, kOptions));
    if (!document) {
        const xmlError* error = xmlGetLastError();
        std::string message =
            error && error->message ? std::string(trim_white_space(error->message)) : std::string();
        return std::unexpected(
            not_cleaned(texts::with_tool_message(texts::SVG_UNREADABLE, "libxml2", message)));
    }
    xmlNode* root = xmlDocGetRootElement(document.get());
    if (!root || text_of(root->name) != "svg" || namespace_of(root->doc, root->ns) != kSvgNamespace)
        return std::unexpected(not_cleaned(std::string(texts::SVG_NOT_A_DRAWING)));
    return document;
}

Result<std::string> written(xmlDoc& document, bool with_declaration) {
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), xmlBufferFree);
    const char* encoding = reinterpret_cast<const char*>(document.encoding);
    xmlSaveCtxt* save =
        xmlSaveToBuffer(buffer.get(), encoding, with_declaration ? 0 : XML_SAVE_NO_DECL);
    if (!save || xmlSaveDoc(save, &document) < 0) {
        if (save) xmlSaveClose(save);
        return std::unexpected(not_cleaned(std::string(texts::SVG_NOT_WRITTEN)));
    }
    xmlSaveClose(save);
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                       static_cast<std::size_t>(xmlBufferLength(buffer.get())));
}

}  // namespace

Result<SvgCleaning> clean_svg(std::string_view drawing) {
    Document document = BLANKO_TRY(parse_drawing(drawing));
    Walk walk;
    // Comments and processing instructions may stand beside the outermost element.
    for (xmlNode* node = document->children; node;) {
        xmlNode* next = node->next;
        if (node->type == XML_COMMENT_NODE) {
            xmlChar* content = xmlNodeGetContent(node);
            walk.entries.push_back({.name = std::string(texts::SVG_COMMENT),
                                    .value = std::string(trim_white_space(text_of(content)))});
            xmlFree(content);
            xmlUnlinkNode(node);
            xmlFreeNode(node);
        } else if (node->type == XML_ELEMENT_NODE) {
            walk.element(*node, true);
        }
        node = next;
    }
    // libxml2 keeps every text as UTF-8; what it could not decode stays what it was.
    for (auto& entry : walk.entries) entry.value = lossy_utf8(entry.value);
    SvgCleaning cleaning{.entries = std::move(walk.entries)};
    // A drawing without an XML declaration is written without one; any other
    // keeps it, and with it the encoding it names.
    std::string_view start = drawing.substr(drawing.starts_with("\xEF\xBB\xBF") ? 3 : 0);
    const bool declared = !start.starts_with('<') || start.starts_with("<?xml");
    cleaning.cleaned = BLANKO_TRY(written(*document, declared));
    cleaning.drawn = std::move(walk.drawn);
    return cleaning;
}

namespace {

constexpr auto kSvgKinds = std::to_array<FileKind>({{.extension = "svg"}});

Result<std::string> read_drawing(const std::string& path) {
    auto drawing = read_whole_file(path);
    if (!drawing)
        return std::unexpected(
            not_cleaned(std::string(texts::SVG_UNREADABLE) + ": " + drawing.error()));
    return std::move(*drawing);
}

Result<std::optional<std::string>> measure_drawing(const RoadWork&, const std::string& path) {
    return BLANKO_TRY(clean_svg(BLANKO_TRY(read_drawing(path)))).drawn;
}

// The result holds nothing the road takes out, and draws what the drawing drew.
Result<void> compare_drawing(const RoadWork&, const std::string& measured,
                             const std::string& path) {
    SvgCleaning again = BLANKO_TRY(clean_svg(BLANKO_TRY(read_drawing(path))));
    if (!again.entries.empty() || again.drawn != measured)
        return std::unexpected(not_cleaned(std::string(texts::SVG_CHANGED)));
    return {};
}

// A drawing with nothing to take out is left as it is.
Result<void> clean_drawing(RoadWork& work) {
    SvgCleaning cleaning = BLANKO_TRY(clean_svg(BLANKO_TRY(read_drawing(work.file.path()))));
    if (cleaning.entries.empty()) return {};
    std::string result = work.file.new_file("drawing");
    if (auto saved = write_new_file(result, cleaning.cleaned); !saved)
        return std::unexpected(
            not_cleaned(std::string(texts::SVG_NOT_WRITTEN) + ": " + saved.error()));
    work.file.take(result);
    return {};
}

// Whether ExifTool read the drawing: it files the outermost element's
// attributes under "SVG" and "SVG-inkscape", …, and the metadata's RDF under
// "XMP-…".
bool exiftool_read_the_drawing(const TagLists& reported) {
    auto from_drawing = [](const MetaItem& item) {
        return item.group == "SVG" || item.group.starts_with("SVG-");
    };
    return std::ranges::any_of(reported.private_items, from_drawing) ||
           std::ranges::any_of(reported.technical_items, from_drawing);
}

// What the road takes out that ExifTool's report does not show: comments,
// attributes below the outermost element, links to the author's disk; all
// of it when ExifTool could not read the drawing.
std::vector<MetaItem> hidden_drawing_entries(const Tools&, const std::string& path,
                                             const ProcessRunner&, const TagLists& reported) {
    auto drawing = read_whole_file(path);
    if (!drawing) return {};
    auto cleaning = clean_svg(*drawing);
    if (!cleaning) return {};
    const bool read = exiftool_read_the_drawing(reported);
    std::vector<MetaItem> entries;
    for (auto& entry : cleaning->entries)
        if (!(read && entry.read_by_exiftool))
            entries.push_back({.group = std::string(texts::SVG_GROUP),
                               .tag = std::move(entry.name),
                               .value = std::move(entry.value)});
    return entries;
}

}  // namespace

const Road kSvgRoad{
    .name = "svg",
    .kinds = kSvgKinds,
    .check = {.measure = measure_drawing, .compare = compare_drawing},
    .own_step = clean_drawing,
    .exiftool = ExiftoolStep::Skipped,
    .hidden_entries = hidden_drawing_entries,
};

}  // namespace blanko
