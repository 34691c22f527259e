#include "removal/open_document_parts.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "removal/hidden_entry_list.h"
#include "removal/open_document_edits.h"
#include "removal/package_photos.h"
#include "removal/package_xml.h"
#include "removal/svg.h"
#include "system/file_kinds.h"
#include "system/text.h"
#include "texts.h"

namespace blanko {

namespace {

// Parts left out whole: the picture of the first page, the versions stored
// inside the document (each a whole earlier document, listed with who saved
// it), and the signatures, which no longer match a document that changed.
constexpr std::string_view kThumbnails = "Thumbnails/";
constexpr std::string_view kVersions = "Versions/";
constexpr std::string_view kVersionList = "META-INF/VersionList.xml";
constexpr std::string_view kSignatures = "META-INF/documentsignatures.xml";

class Planner {
public:
    explicit Planner(const ZipPackage& package) : package_(package) {}

    std::expected<OpenDocumentCleaning, std::string> plan();

private:
    std::expected<XmlDocument, std::string> read_xml(const std::string& name) const {
        auto bytes = package_.read(name);
        if (!bytes)
            return std::unexpected(texts::office_part_unusable(lossy_utf8(name), bytes.error()));
        auto document = parse_xml(*bytes);
        if (!document)
            return std::unexpected(texts::office_part_unusable(lossy_utf8(name), document.error()));
        return document;
    }
    std::expected<void, std::string> read_manifest();
    void find_removed_parts();
    std::expected<void, std::string> edit_xml_parts();
    void edit_manifest();
    void clean_drawings();
    void add_findings(const DocumentFindings& findings);
    void add(std::string_view group, std::string_view tag, std::string value);
    bool removed(const std::string& part) const { return result_.changes.removed.contains(part); }

    const ZipPackage& package_;
    OpenDocumentCleaning result_;
    std::optional<std::string> manifest_name_;
    XmlDocument manifest_;
    HiddenEntryList listed_{result_.hidden};
};

void Planner::add(std::string_view group, std::string_view tag, std::string value) {
    listed_.add(group, tag, std::move(value));
}

void Planner::add_findings(const DocumentFindings& findings) {
    for (const auto& item : findings.entries) add(item.group, item.tag, item.value);
}

// An encrypted document keeps its parts unreadable without the password:
// nothing in them can be cleaned, nor checked.
std::expected<void, std::string> Planner::read_manifest() {
    manifest_name_ = package_.find(kManifestPart);
    if (!manifest_name_) return {};
    auto document = read_xml(*manifest_name_);
    if (!document) return std::unexpected(document.error());
    bool encrypted = false;
    for_each_element(xmlDocGetRootElement(document->get()), [&](xmlNode* element, ElementWalk&) {
        encrypted |= is_element(element, {odf::kManifest}, "encryption-data");
    });
    if (encrypted) return std::unexpected(std::string(texts::OPEN_DOCUMENT_ENCRYPTED));
    manifest_ = std::move(*document);
    return {};
}

void Planner::find_removed_parts() {
    for (const auto& name : package_.names()) {
        bool version_list = name == kVersionList;
        bool signatures = name == kSignatures;
        if (!name.starts_with(kThumbnails) && !name.starts_with(kVersions) && !version_list &&
            !signatures)
            continue;
        result_.changes.removed.insert(name);
        if (!version_list && !signatures) continue;
        auto document = read_xml(name);
        if (!document) continue;
        DocumentFindings findings;
        if (version_list)
            list_stored_versions(xmlDocGetRootElement(document->get()), findings);
        else
            list_signatures(xmlDocGetRootElement(document->get()), findings);
        add_findings(findings);
    }
}

// Every properties, settings, content and styles part, the package's own and
// those of the objects embedded in it (a chart is a document of its own).
std::expected<void, std::string> Planner::edit_xml_parts() {
    DocumentFindings findings;
    for (const auto& name : package_.names()) {
        if (removed(name) || name.starts_with("META-INF/")) continue;
        auto base = base_name(name);
        bool meta = base == "meta.xml";
        bool settings = base == "settings.xml";
        bool content = base == "content.xml" || base == "styles.xml";
        if (!meta && !settings && !content) continue;
        auto document = read_xml(name);
        if (!document) return std::unexpected(document.error());
        xmlNode* root = xmlDocGetRootElement(document->get());
        bool changed = true;
        if (meta) {
            // ExifTool reads the package's own properties; those of an
            // embedded object only Blanko lists.
            if (name != "meta.xml") list_document_meta(root, findings);
            empty_document_meta(document->get());
        } else if (settings) {
            changed = clean_settings_part(root, findings);
        } else {
            changed = clean_document_part(root, findings);
        }
        if (changed)
            result_.changes.replaced[name] = NewPart{.bytes = serialize_xml(document->get())};
    }
    add_findings(findings);
    if (!findings.session_ids.empty())
        add(texts::HIDDEN_SESSIONS, texts::HIDDEN_TAG_SESSION_IDS,
            texts::session_ids(findings.session_ids.size()));
    return {};
}

// The manifest no longer lists the parts left out, nor a folder whose every
// part was left out.
void Planner::edit_manifest() {
    if (!manifest_) return;
    auto gone = [&](const std::string& path) {
        if (removed(path)) return true;
        if (!path.ends_with('/')) return false;
        bool any = false;
        for (const auto& name : package_.names()) {
            if (!name.starts_with(path) || name == path) continue;
            if (!removed(name)) return false;
            any = true;
        }
        return any;
    };
    bool changed = false;
    xmlNode* root = xmlDocGetRootElement(manifest_.get());
    for (xmlNode* entry : child_elements(root)) {
        if (!is_element(entry, {odf::kManifest}, "file-entry")) continue;
        if (!gone(attribute(entry, odf::kManifest, "full-path").value_or(""))) continue;
        // The line the entry stood on goes with it.
        if (entry->prev && xmlIsBlankNode(entry->prev)) remove_node(entry->prev);
        remove_node(entry);
        changed = true;
    }
    if (changed)
        result_.changes.replaced[*manifest_name_] =
            NewPart{.bytes = serialize_xml(manifest_.get())};
}

// Pictures drawn in SVG are cleaned as the SVG road cleans a drawing; one
// that road refuses stays as it is.
void Planner::clean_drawings() {
    for (const auto& name : package_.names()) {
        if (removed(name) || lower_extension(name) != "svg") continue;
        auto bytes = package_.read(name);
        auto cleaning = bytes ? clean_svg(*bytes) : std::unexpected(Failure{});
        if (!cleaning || cleaning->entries.empty()) continue;
        for (const auto& entry : cleaning->entries)
            add(texts::HIDDEN_PHOTOS, texts::embedded_photo_tag(entry.name, base_name(name)),
                entry.value);
        result_.changes.replaced[name] = NewPart{.bytes = std::move(cleaning->cleaned)};
    }
}

std::expected<OpenDocumentCleaning, std::string> Planner::plan() {
    // Two entries of one name are read differently by different programs:
    // which of them would be cleaned is anyone's guess.
    std::set<std::string> seen;
    for (const auto& name : package_.names())
        if (!seen.insert(name).second)
            return std::unexpected(texts::office_duplicate_part(lossy_utf8(name)));
    if (auto read = read_manifest(); !read) return std::unexpected(read.error());
    find_removed_parts();
    if (auto edited = edit_xml_parts(); !edited) return std::unexpected(edited.error());
    edit_manifest();
    clean_drawings();
    for (const auto& name : package_.names()) {
        if (!is_embedded_photo(name)) continue;
        (removed(name) ? result_.removed_photos : result_.photos).push_back(name);
    }
    return std::move(result_);
}

}  // namespace

std::expected<OpenDocumentCleaning, std::string> plan_open_document_cleaning(
    const ZipPackage& package) {
    return Planner(package).plan();
}

std::vector<std::string> manifest_paths(xmlDoc* manifest) {
    std::vector<std::string> paths;
    xmlNode* root = xmlDocGetRootElement(manifest);
    if (!is_element(root, {odf::kManifest}, "manifest")) return paths;
    for (xmlNode* entry : child_elements(root)) {
        if (!is_element(entry, {odf::kManifest}, "file-entry")) continue;
        auto path = attribute(entry, odf::kManifest, "full-path");
        if (path && !path->empty() && *path != "/") paths.push_back(*path);
    }
    return paths;
}

}  // namespace blanko
