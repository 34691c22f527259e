/*
 * Plans the cleaning of an Office package without writing anything: the outcome is a set of parts
 * to leave out, a set of parts with new bytes and a list of what goes. The relationships are
 * parsed first, since they tell what a part is for; from them the property parts are emptied and
 * others marked for removal, and the removal then spreads to parts that nothing kept leads to.
 * After that the relationships, the content types and the remaining XML parts are edited to match.
 * The steps share the growing set of removed parts, so their order matters. Damaged relationships
 * or a damaged XML part that stays end the plan with a reason.
 */
#include "removal/office_parts.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "removal/hidden_entry_list.h"
#include "removal/office_edits.h"
#include "removal/package_photos.h"
#include "removal/package_xml.h"
#include "system/file_kinds.h"
#include "system/text.h"
#include "texts.h"

namespace blanko {

namespace {

// Empty property documents in the namespaces Office uses for core, extended
// and custom properties: the parts stay valid while saying nothing. Each is
// the XML declaration followed directly by the empty root element.
constexpr std::string_view kEmptyCore =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"></cp:coreProperties>)";
constexpr std::string_view kEmptyApp =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"></Properties>)";
constexpr std::string_view kEmptyCustom =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"></Properties>)";
// The lengths pin the three texts: a blank or line break slipped in between declaration and root
// element would stop the build here.
static_assert(kEmptyCore.size() == 317 && kEmptyApp.size() == 162 && kEmptyCustom.size() == 240);

// The kind of a relationship: the last segment of its type, which is the
// same in the transitional, the strict and Microsoft's own namespaces.
std::string_view relationship_kind(std::string_view type) {
    // A type ending in ".../relationships/comments" gives "comments". A type without a slash is
    // its own kind, and one that ends in a slash gives an empty kind, which matches no table
    // entry.
    auto slash = type.rfind('/');
    return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

// An empty answer means that the kind is no property part; find_property_parts relies on this, so
// a kind added here needs a text that is not empty.
std::string_view empty_properties_for(std::string_view kind) {
    if (kind == "core-properties") return kEmptyCore;
    if (kind == "extended-properties") return kEmptyApp;
    if (kind == "custom-properties") return kEmptyCustom;
    return {};
}

// Parts left out whole, by the kind of relationship that leads to them, with
// the group their contents are listed under ("" lists nothing of them).
struct RemovedKind {
    std::string_view kind;
    std::string_view group;
};
constexpr auto kRemovedKinds = std::to_array<RemovedKind>({
    {"comments", texts::HIDDEN_COMMENTS},
    {"commentsExtended", texts::HIDDEN_COMMENTS},
    {"commentsIds", texts::HIDDEN_COMMENTS},
    {"commentsExtensible", texts::HIDDEN_COMMENTS},
    {"threadedComment", texts::HIDDEN_COMMENTS},
    {"commentAuthors", texts::HIDDEN_COMMENTS},
    {"authors", texts::HIDDEN_COMMENTS},
    {"people", texts::HIDDEN_PEOPLE},
    {"person", texts::HIDDEN_PEOPLE},
    {"revisionInfo", texts::HIDDEN_CHANGES},
    {"revisionHeaders", texts::HIDDEN_CHANGES},
    {"usernames", texts::HIDDEN_CHANGES},
    {"printerSettings", texts::HIDDEN_PRINTER},
    // Which recipients a mail merge includes; it goes with the mail merge.
    {"recipientData", ""},
    {"thumbnail", ""},
});

// The pointer leads into the constant table and stays valid for the whole run; null means that
// this kind of relationship is no reason to remove its target.
const RemovedKind* removed_kind(std::string_view kind) {
    auto found = std::ranges::find(kRemovedKinds, kind, &RemovedKind::kind);
    return found == kRemovedKinds.end() ? nullptr : &*found;
}

constexpr std::string_view kBibliographyNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/bibliography";
constexpr std::string_view kExcelVml = "urn:schemas-microsoft-com:office:excel";
constexpr std::string_view kDataStoreNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/customXml";

// One parsed relationships part. An empty source stands for the package itself, which has no part
// that could be removed. The relationships point to elements inside the document, so the two must
// be kept together.
struct ParsedRelationships {
    std::string source;
    XmlDocument document;
    std::vector<opc::Relationship> relationships;
};

// Holds the working state of one plan. It refers to the package without owning it, so the package
// must outlive it, and plan() moves the result out, so each object serves for one call.
class Planner {
public:
    explicit Planner(const ZipPackage& package) : package_(package) {}

    std::expected<OfficeCleaning, std::string> plan();

private:
    std::expected<void, std::string> read_relationships();
    void find_property_parts();
    void find_removed_parts();
    bool draws_only_notes(const std::string& part) const;
    std::expected<void, std::string> read_xml_parts();
    void judge_custom_xml();
    void remove_what_only_removed_parts_use();
    void edit_relationships();
    void edit_content_types();
    void edit_xml_parts();
    void list_removed_part(const std::string& part, std::string_view group);
    void add(std::string_view group, std::string_view tag, std::string value);

    // The target's name as the package stores it, the form in which the sets of removed and
    // property parts hold their names. External targets, targets that do not resolve and targets
    // the package lacks all give nothing, so callers need one check.
    std::optional<std::string> target_of(const ParsedRelationships& parsed,
                                         const opc::Relationship& relationship) const {
        if (relationship.external) return std::nullopt;
        auto name = opc::resolve_target(parsed.source, relationship.target);
        return name ? package_.find(*name) : std::nullopt;
    }
    bool removed(const std::string& part) const { return result_.changes.removed.contains(part); }

    const ZipPackage& package_;
    // Must stay declared before the list of hidden entries below, which is constructed from one of
    // its members.
    OfficeCleaning result_;
    std::map<std::string, ParsedRelationships> relationship_parts_;  // by their own name
    // Parsed once by read_xml_parts, searched for bindings, then edited in place. Parts that turn
    // out to be removed are taken out before the edit.
    std::map<std::string, XmlDocument> xml_parts_;
    // Parts that get an empty property document. They are kept out of the XML edit, and the
    // searches through relationships do not remove them.
    std::set<std::string> property_parts_;
    std::map<std::string, std::string> removed_groups_;                    // removed part -> group
    // The first of each pair is filled with the name of the part that owns the relationships, not
    // of the relationships part, because edit_xml_parts looks the ids up by the part whose XML
    // mentions them.
    std::set<std::pair<std::string, std::string>> dropped_relationships_;  // (rels part, id)
    HiddenEntryList listed_{result_.hidden};
};

void Planner::add(std::string_view group, std::string_view tag, std::string value) {
    listed_.add(group, tag, std::move(value));
}

std::expected<void, std::string> Planner::read_relationships() {
    for (const auto& name : package_.names()) {
        // Names that are not those of a relationships part have no source and are passed over.
        auto source = opc::source_part_of(name);
        if (!source) continue;
        auto bytes = package_.read(name);
        // Skipping an unreadable relationships part would hide which parts belong to comments or
        // people, so the whole plan fails instead.
        if (!bytes)
            return std::unexpected(texts::office_part_unusable(lossy_utf8(name), bytes.error()));
        auto document = parse_xml(*bytes);
        if (!document)
            return std::unexpected(texts::office_part_unusable(lossy_utf8(name), document.error()));
        // Taken before the document is moved into the map: moving hands over the same tree, so the
        // element pointers stay good.
        auto found = opc::relationships(document->get());
        relationship_parts_.emplace(name, ParsedRelationships{.source = *source,
                                                              .document = std::move(*document),
                                                              .relationships = std::move(found)});
    }
    return {};
}

// The document properties, found through the package's relationships
// wherever they are, and the usual names besides.
void Planner::find_property_parts() {
    // The usual names are emptied even when no relationship leads to them, so a stray property
    // part does not keep its contents.
    for (std::string_view usual : {"docProps/core.xml", "docProps/app.xml", "docProps/custom.xml"})
        if (package_.contains(usual)) {
            property_parts_.emplace(usual);
            std::string_view text = usual.ends_with("core.xml")  ? kEmptyCore
                                    : usual.ends_with("app.xml") ? kEmptyApp
                                                                 : kEmptyCustom;
            result_.changes.replaced[std::string(usual)] = NewPart{.bytes = std::string(text)};
        }
    // Document properties hang on the package's own relationships, so those of single parts are
    // not searched here.
    auto package_relationships = relationship_parts_.find("_rels/.rels");
    if (package_relationships == relationship_parts_.end()) return;
    for (const auto& relationship : package_relationships->second.relationships) {
        auto kind = relationship_kind(relationship.type);
        auto text = empty_properties_for(kind);
        auto part = target_of(package_relationships->second, relationship);
        // The last test also skips the usual names handled above. If the relationship leads to
        // "docProps/core.xml", nothing more happens; if it leads to a core part under another
        // name, that part is emptied and its contents are listed.
        if (text.empty() || !part || property_parts_.contains(*part)) continue;
        property_parts_.insert(*part);
        result_.changes.replaced[*part] = NewPart{.bytes = std::string(text)};
        // ExifTool reads the usual name only: what the others say is listed here.
        if (kind == "core-properties") list_removed_part(*part, texts::HIDDEN_PROPERTIES);
    }
}

// Counts the shapes' ClientData elements: two notes and one button give 2 and 1, so the drawing
// stays. An element without an ObjectType counts among the others, and a drawing that cannot be
// read or has no such element stays too, so doubt keeps the drawing.
bool Planner::draws_only_notes(const std::string& part) const {
    auto bytes = package_.read(part);
    auto document = bytes ? parse_xml(*bytes) : std::unexpected(bytes.error());
    if (!document) return false;
    int notes = 0;
    int others = 0;
    for_each_element(xmlDocGetRootElement(document->get()), [&](xmlNode* element, ElementWalk&) {
        if (!is_element(element, {kExcelVml}, "ClientData")) return;
        (attribute(element, "", "ObjectType") == "Note" ? notes : others) += 1;
    });
    return notes > 0 && others == 0;
}

// Only marks parts; the relationships that lead to them are dropped later by edit_relationships.
// It needs the property parts to be known already.
void Planner::find_removed_parts() {
    for (const auto& [name, parsed] : relationship_parts_)
        for (const auto& relationship : parsed.relationships) {
            const RemovedKind* kind = removed_kind(relationship_kind(relationship.type));
            auto part = kind ? target_of(parsed, relationship) : std::nullopt;
            // A relationship of a removed kind may point at a property part or at the content
            // types. Those are kept from removal here, since the first are emptied and the package
            // cannot be read without the second.
            if (!part || property_parts_.contains(*part) || *part == opc::kContentTypesPart)
                continue;
            result_.changes.removed.insert(*part);
            // If several relationships lead to one part, the first group stays, so its contents
            // are listed once.
            removed_groups_.emplace(*part, kind->group);
        }
    // A sheet's notes are drawn from a VML drawing of note shapes, which is
    // of no use once the notes are gone; one that draws anything else stays.
    for (const auto& [name, parsed] : relationship_parts_) {
        // A drawing is considered only beside a comments relationship of the same source, as a
        // sheet with notes has both.
        bool has_notes = std::ranges::any_of(parsed.relationships, [](const auto& relationship) {
            return relationship_kind(relationship.type) == "comments";
        });
        if (!has_notes) continue;
        for (const auto& relationship : parsed.relationships) {
            if (relationship_kind(relationship.type) != "vmlDrawing") continue;
            auto part = target_of(parsed, relationship);
            // Goes without a group: the notes' texts are listed from the comments part, and the
            // drawing adds no entry of its own.
            if (part && draws_only_notes(*part)) result_.changes.removed.insert(*part);
        }
    }
    // A thumbnail no relationship names is still a picture of the first page.
    for (const auto& name : package_.names())
        if (name.starts_with("docProps/thumbnail.")) result_.changes.removed.insert(name);
}

// Every XML part that stays is read, since any of them may carry an
// author, a date or a revision-session id.
std::expected<void, std::string> Planner::read_xml_parts() {
    // Runs after the removals are marked, so a damaged comments part that goes anyway does not
    // fail the plan.
    for (const auto& name : package_.names()) {
        auto extension = lower_extension(name);
        // Relationships and content types have edits of their own, and property parts are replaced
        // whole. Parts with another extension, such as ".vml" or ".rels", are not read here.
        if (extension != "xml" || property_parts_.contains(name) || removed(name) ||
            relationship_parts_.contains(name) || name == opc::kContentTypesPart)
            continue;
        auto bytes = package_.read(name);
        if (!bytes)
            return std::unexpected(texts::office_part_unusable(lossy_utf8(name), bytes.error()));
        auto document = parse_xml(*bytes);
        if (!document)
            return std::unexpected(texts::office_part_unusable(lossy_utf8(name), document.error()));
        xml_parts_.emplace(name, std::move(*document));
    }
    return {};
}

// Custom XML items are data stores the document may bind content controls
// to, or a bibliography's sources: those are part of the document. Any other
// (a document-management system's fields, an add-in's data) is left out.
void Planner::judge_custom_xml() {
    // Bindings are gathered from every parsed part before the first item is judged, because a
    // content control may stand in a header or footer as well as in the main text.
    std::set<std::string> bound;
    for (const auto& [name, document] : xml_parts_)
        collect_bound_store_items(xmlDocGetRootElement(document.get()), bound);
    for (const auto& [name, parsed] : relationship_parts_)
        for (const auto& relationship : parsed.relationships) {
            if (relationship_kind(relationship.type) != "customXml") continue;
            auto item = target_of(parsed, relationship);
            // Also keeps an item that two relationships lead to from being listed twice, since the
            // first pass has already marked it as removed.
            if (!item || removed(*item)) continue;
            auto document = xml_parts_.find(*item);
            if (document == xml_parts_.end()) continue;
            // The namespace of the root element tells a bibliography from other data, whatever the
            // item's file name is.
            if (namespace_of(xmlDocGetRootElement(document->second.get())) ==
                kBibliographyNamespace)
                continue;
            bool is_bound = false;
            // The item does not carry its own id. It stands on the root element of a properties
            // part, reached through the item's relationships: item, its relationships part,
            // properties part, itemID.
            auto item_relationships = relationship_parts_.find(opc::relationships_part_of(*item));
            if (item_relationships != relationship_parts_.end())
                for (const auto& property : item_relationships->second.relationships) {
                    auto properties = target_of(item_relationships->second, property);
                    auto found = properties ? xml_parts_.find(*properties) : xml_parts_.end();
                    if (found == xml_parts_.end()) continue;
                    auto id = attribute(xmlDocGetRootElement(found->second.get()),
                                        kDataStoreNamespace, "itemID");
                    // The bound ids are in lower case, so "{AB12}" in the properties has to be
                    // lowered to match "{ab12}". An item without an id cannot be matched and
                    // counts as not bound.
                    if (id && bound.contains(ascii_lower(*id))) is_bound = true;
                }
            if (is_bound) continue;
            add(texts::HIDDEN_CUSTOM_XML, texts::HIDDEN_TAG_TEXT,
                text_content(xmlDocGetRootElement(document->second.get())));
            // Only the item is marked here; its properties and its relationships part follow in
            // remove_what_only_removed_parts_use.
            result_.changes.removed.insert(*item);
        }
}

// A removed part takes its relationships part with it, and every part that
// only removed parts lead to (a custom XML item's properties).
void Planner::remove_what_only_removed_parts_use() {
    // Repeats until a round removes nothing new, since each removal may strand further parts. With
    // item1.xml removed, the first round takes its relationships part and itemProps1.xml, and the
    // second finds nothing and ends the loop. It must end, as the set only grows and the package
    // has finitely many parts.
    for (bool grew = true; grew;) {
        grew = false;
        // Worked out anew each round: a part removed in the round before no longer holds on to its
        // targets.
        std::set<std::string> leads_to_kept;
        for (const auto& [name, parsed] : relationship_parts_) {
            if (removed(name) || (!parsed.source.empty() && removed(parsed.source))) continue;
            for (const auto& relationship : parsed.relationships)
                if (auto part = target_of(parsed, relationship)) leads_to_kept.insert(*part);
        }
        for (const auto& [name, parsed] : relationship_parts_) {
            if (parsed.source.empty() || !removed(parsed.source)) continue;
            grew |= result_.changes.removed.insert(name).second;
            for (const auto& relationship : parsed.relationships) {
                auto part = target_of(parsed, relationship);
                // A part that something kept still leads to stays, for instance an image shared by
                // a removed and a kept part.
                if (part && !leads_to_kept.contains(*part) && !property_parts_.contains(*part))
                    grew |= result_.changes.removed.insert(*part).second;
            }
        }
    }
    // Removal wins over everything else: without this, a part could be both left out and written
    // anew, or be edited and listed although it goes.
    for (const auto& part : result_.changes.removed) {
        xml_parts_.erase(part);
        property_parts_.erase(part);
        result_.changes.replaced.erase(part);
    }
}

// Needs the final set of removed parts, and must run before edit_xml_parts, which takes the
// dropped ids out of the parts that mention them.
void Planner::edit_relationships() {
    for (auto& [name, parsed] : relationship_parts_) {
        if (removed(name)) continue;
        std::size_t dropped = 0;
        for (const auto& relationship : parsed.relationships) {
            auto kind = relationship_kind(relationship.type);
            auto part = target_of(parsed, relationship);
            // A mail merge's data sources are files on the author's disk
            // or network; the mail merge itself goes with the settings' edit.
            const bool mail_merge = kind == "mailMergeSource" || kind == "mailMergeHeaderSource";
            // The template and the mail merge sources are dropped by kind, because they are
            // usually external and then have no part in the package that could be marked as
            // removed.
            bool drop = (part && removed(*part)) || kind == "attachedTemplate" || mail_merge;
            if (kind == "attachedTemplate")
                add(texts::HIDDEN_TEMPLATE, texts::HIDDEN_TAG_PATH, relationship.target);
            if (mail_merge)
                add(texts::HIDDEN_MAIL_MERGE, texts::HIDDEN_TAG_PATH, relationship.target);
            if (!drop) continue;
            // The id is noted before the element is taken from the tree. A reference to it left in
            // the source part would lead nowhere.
            dropped_relationships_.emplace(parsed.source, relationship.id);
            remove_node(relationship.element);
            ++dropped;
        }
        // A part without relationships has no relationships part.
        if (dropped > 0 && dropped == parsed.relationships.size())
            result_.changes.removed.insert(name);
        else if (dropped > 0)
            result_.changes.replaced[name] = NewPart{.bytes = serialize_xml(parsed.document.get())};
    }
}

// Follows edit_relationships, which may still remove relationships parts that have become empty.
void Planner::edit_content_types() {
    auto name = package_.find(opc::kContentTypesPart);
    // Without removed parts no listed name can be stale, so the part is copied as it is.
    if (!name || result_.changes.removed.empty()) return;
    auto bytes = package_.read(*name);
    auto document = bytes ? parse_xml(*bytes) : std::unexpected(bytes.error());
    // Without a readable list of content types nothing is named there.
    if (!document) return;
    // The listed name is looked up first to get the stored one, which the set of removed parts
    // holds. Entries for names the package lacks are left alone, and the part is written anew only
    // if an entry was dropped.
    if (opc::remove_overrides(document->get(), [&](std::string_view part) {
            auto stored = package_.find(part);
            return stored && removed(*stored);
        }))
        result_.changes.replaced[*name] = NewPart{.bytes = serialize_xml(document->get())};
}

void Planner::edit_xml_parts() {
    // One collection for all parts, so a session id that occurs in the main text and again in the
    // settings is counted once.
    OfficeFindings findings;
    for (auto& [name, document] : xml_parts_) {
        std::set<std::string> dropped;
        // Ids are unique within one part only: "rId1" of the main text and "rId1" of a header are
        // different relationships, so each part gets just its own.
        for (const auto& [source, id] : dropped_relationships_)
            if (source == name) dropped.insert(id);
        // Parts the edit did not change get no new bytes, so a mere parsing and writing does not
        // alter them.
        if (clean_office_part(xmlDocGetRootElement(document.get()), dropped, findings))
            result_.changes.replaced[name] = NewPart{.bytes = serialize_xml(document.get())};
    }
    for (const auto& item : findings.entries) add(item.group, item.tag, item.value);
    if (!findings.session_ids.empty())
        add(texts::HIDDEN_SESSIONS, texts::HIDDEN_TAG_SESSION_IDS,
            texts::session_ids(findings.session_ids.size()));
}

// What a part that is left out whole said: its people, dates and texts.
void Planner::list_removed_part(const std::string& part, std::string_view group) {
    // Removed parts are read only to tell what they held, so a failure here lists nothing and does
    // not stop the plan; the part goes all the same.
    if (group.empty()) return;
    if (group == texts::HIDDEN_PRINTER) {
        // A printer's settings (DEVMODE) begin with its name, 32 UTF-16 units.
        auto bytes = package_.read(part, 1 << 20);
        if (!bytes) return;
        std::string name;
        // Stops after 64 bytes, which are 32 units of two bytes. The test of at + 1 keeps a short
        // part or an odd last byte from being read past its end.
        for (std::size_t at = 0; at + 1 < bytes->size() && at < 64; at += 2) {
            // The low byte comes first: 0x48 0x00 gives 0x48, the letter H. Without the casts a
            // byte such as 0xe4 could turn negative and spoil the unit.
            char32_t unit = static_cast<unsigned char>((*bytes)[at]) |
                            (static_cast<unsigned char>((*bytes)[at + 1]) << 8);
            if (unit == 0) break;
            // Halves of surrogate pairs are skipped, not joined, so a character beyond 0xffff is
            // missing from the listed name but the text stays valid UTF-8.
            if (unit < 0xd800 || unit > 0xdfff) append_utf8(name, unit);
        }
        add(group, texts::HIDDEN_TAG_PRINTER, name);
        return;
    }
    if (lower_extension(part) != "xml") return;
    auto bytes = package_.read(part);
    auto document = bytes ? parse_xml(*bytes) : std::unexpected(bytes.error());
    if (!document) return;
    OfficeFindings findings;
    // Core properties come here when they lie under an unusual name; they are emptied, not
    // removed, but listed in the same way.
    if (group == texts::HIDDEN_PROPERTIES)
        list_core_properties(xmlDocGetRootElement(document->get()), findings);
    else
        list_people_dates_and_texts(xmlDocGetRootElement(document->get()), group, findings);
    for (const auto& item : findings.entries) add(item.group, item.tag, item.value);
}

// Runs the steps in the order they depend on each other. Up to remove_what_only_removed_parts_use
// the set of removed parts is still being settled; the edits after it act on that set.
std::expected<OfficeCleaning, std::string> Planner::plan() {
    // Two entries of one name are read differently by different programs:
    // which of them would be cleaned is anyone's guess.
    std::set<std::string> seen;
    for (const auto& name : package_.names())
        if (!seen.insert(name).second)
            return std::unexpected(texts::office_duplicate_part(lossy_utf8(name)));
    if (auto read = read_relationships(); !read) return std::unexpected(read.error());
    find_property_parts();
    find_removed_parts();
    if (auto read = read_xml_parts(); !read) return std::unexpected(read.error());
    judge_custom_xml();
    remove_what_only_removed_parts_use();
    // Lists only parts marked by the kind of their relationship; custom XML was listed when it was
    // judged.
    for (const auto& [part, group] : removed_groups_) list_removed_part(part, group);
    edit_relationships();
    edit_content_types();
    edit_xml_parts();
    // Sorted last, when it is settled what goes. The photo test comes first, so a photo in an
    // embeddings folder counts as a photo; packages and other objects are named only if they stay,
    // and folder entries, which end in a slash, are passed over.
    for (const auto& name : package_.names()) {
        if (is_embedded_photo(name)) {
            (removed(name) ? result_.removed_photos : result_.photos).push_back(name);
        } else if (!removed(name) && is_embedded_package(name)) {
            result_.packages.push_back(name);
        } else if (!removed(name) && name.find("/embeddings/") != std::string::npos &&
                   !name.ends_with('/')) {
            result_.objects.push_back(name);
        }
    }
    return std::move(result_);
}

}  // namespace

// The folder needs a slash on both sides: "word/embeddings/Sheet1.xlsx" is a package,
// "embeddings/Sheet1.xlsx" at the top is not. An extension outside these six, such as "xlsb",
// leaves the part among the other objects in plan().
bool is_embedded_package(std::string_view part) {
    auto extension = lower_extension(part);
    return part.find("/embeddings/") != std::string_view::npos && extension &&
           (*extension == "docx" || *extension == "xlsx" || *extension == "pptx" ||
            *extension == "docm" || *extension == "xlsm" || *extension == "pptm");
}

// The planner lives for this one call and its result is moved out, so the caller may let go of the
// package afterwards.
std::expected<OfficeCleaning, std::string> plan_office_cleaning(const ZipPackage& package) {
    return Planner(package).plan();
}

}  // namespace blanko
