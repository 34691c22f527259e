// XML parts of ZIP packages (Office Open XML, OpenDocument, EPUB): parsed,
// edited and written with libxml2, never matched as text. Also the Open
// Packaging Conventions that Office packages share: relationships (which
// part refers to which) and the content types of parts.
//
// Parsing is strict and closed to the outside: no network, no external
// entity or DTD loaded, entities never expanded, and a part that declares a
// document type at all is refused, since package formats use none and an
// internal one is how entity bombs are built.
#pragma once

#include <libxml/tree.h>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace blanko {

struct XmlDocumentFree {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocumentFree>;

// The part's bytes as a document, or libxml2's message (line and reason).
std::expected<XmlDocument, std::string> parse_xml(std::string_view bytes);

// Whether a document may name a document type. A book's navigation and
// content documents often name theirs by its public identifier; that is
// harmless while the document declares nothing itself: the named DTD is never
// loaded, and an entity it would define stays a reference.
enum class DocumentType {
    Refused,
    NamedOnly,  // a DOCTYPE without an internal subset
};
std::expected<XmlDocument, std::string> parse_xml(std::string_view bytes,
                                                  DocumentType document_type);

// Whether the bytes are a well-formed XML document by the same rules.
bool is_well_formed(std::string_view bytes);

// The document written as UTF-8, with its declaration (standalone kept).
std::string serialize_xml(xmlDoc* document);

// --- Elements --------------------------------------------------------------

// The element's namespace URI, empty when it has none.
std::string_view namespace_of(const xmlNode* node);
std::string_view local_name(const xmlNode* node);

// Whether the node is an element of that local name in one of the namespaces.
bool is_element(const xmlNode* node, std::initializer_list<std::string_view> namespaces,
                std::string_view name);

// The element children of a node, in order.
std::vector<xmlNode*> child_elements(xmlNode* node);

// Removal and unwrapping during a walk: a node taken out is unlinked at once
// and freed when the walk ends, so no element still to be visited is freed
// under it; elements no longer below the root are not visited.
class ElementWalk {
public:
    ElementWalk() = default;
    ElementWalk(const ElementWalk&) = delete;
    ElementWalk& operator=(const ElementWalk&) = delete;
    ~ElementWalk();
    void remove(xmlNode* node);
    // Replaces the element by its children, in place.
    void unwrap(xmlNode* node);

private:
    std::vector<xmlNode*> taken_out_;
};

// Every element below `root` (itself included), in document order as it was
// when the walk began.
void for_each_element(xmlNode* root, const std::function<void(xmlNode*, ElementWalk&)>& visit);

// The value of an attribute in a namespace (empty namespace: no namespace).
std::optional<std::string> attribute(const xmlNode* node, std::string_view namespace_uri,
                                     std::string_view name);

// Removes the attributes for which `remove` holds; how many were removed.
int remove_attributes(xmlNode* node, const std::function<bool(const xmlAttr*)>& remove);

// The namespace URI and local name of an attribute.
std::string_view namespace_of(const xmlAttr* attribute);
std::string_view local_name(const xmlAttr* attribute);

// Takes the node out of its document and frees it with everything below.
void remove_node(xmlNode* node);

// Replaces the element by its children, in place.
void unwrap_node(xmlNode* node);

// The text below a node, all text nodes joined.
std::string text_content(const xmlNode* node);

// --- Open Packaging Conventions ----------------------------------------------

namespace opc {

inline constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view kContentTypesNamespace =
    "http://schemas.openxmlformats.org/package/2006/content-types";
// The namespace of r:id and r:embed attributes that name a relationship.
inline constexpr std::string_view kReferenceNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kContentTypesPart = "[Content_Types].xml";

// The relationships part of a part: "word/document.xml" has
// "word/_rels/document.xml.rels"; the package itself ("") has "_rels/.rels".
std::string relationships_part_of(std::string_view part);

// The part whose relationships a relationships part holds; nothing when the
// name is no relationships part.
std::optional<std::string> source_part_of(std::string_view relationships_part);

// The part an internal relationship's target names, relative to the source
// part's folder or absolute from the package root, "%xx" decoded, "." and
// ".." resolved; nothing when it leaves the package.
std::optional<std::string> resolve_target(std::string_view source_part, std::string_view target);

struct Relationship {
    std::string id;
    std::string type;
    std::string target;  // as written
    bool external = false;
    xmlNode* element = nullptr;  // in the parsed relationships part
};

// The relationships of a parsed relationships part.
std::vector<Relationship> relationships(xmlDoc* relationships_part);

// The content types of a package: defaults by extension, overrides by part.
struct ContentTypes {
    std::map<std::string, std::string> defaults;   // lower-case extension -> type
    std::map<std::string, std::string> overrides;  // part name, no leading "/" -> type
    // The part's content type, nothing when neither says one.
    std::optional<std::string> of(std::string_view part) const;
};
ContentTypes content_types(xmlDoc* content_types_part);

// Removes the Override elements of these parts; whether any was removed.
bool remove_overrides(xmlDoc* content_types_part, const std::function<bool(std::string_view)>& of);

// Whether a part name matches another as the conventions compare them (ASCII
// case ignored).
bool same_part(std::string_view left, std::string_view right);

}  // namespace opc

}  // namespace blanko
