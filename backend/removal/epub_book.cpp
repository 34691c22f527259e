#include "removal/epub_book.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <map>
#include <random>
#include <set>
#include <span>

#include "removal/hidden_entry_list.h"
#include "removal/package_photos.h"
#include "removal/package_xml.h"
#include "removal/svg.h"
#include "system/file_kinds.h"
#include "system/text.h"
#include "texts.h"

namespace blanko {

namespace {

constexpr std::string_view kContainerPart = "META-INF/container.xml";
constexpr std::string_view kEncryptionPart = "META-INF/encryption.xml";
constexpr std::string_view kRightsPart = "META-INF/rights.xml";
constexpr std::string_view kContainerNamespace = "urn:oasis:names:tc:opendocument:xmlns:container";
constexpr std::string_view kOpfNamespace = "http://www.idpf.org/2007/opf";
constexpr std::string_view kDcNamespace = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kNcxNamespace = "http://www.daisy.org/z3986/2005/ncx/";
constexpr std::string_view kEncryptionNamespace = "http://www.w3.org/2001/04/xmlenc#";
constexpr std::string_view kPackageMediaType = "application/oebps-package+xml";
constexpr std::string_view kNcxMediaType = "application/x-dtbncx+xml";

// Font obfuscation: a font XOR-ed with a key made from the book's identifier,
// so that the font cannot be lifted out of the book as it is. It protects
// nothing else, and readers undo it with the identifier the book names.
constexpr auto kFontObfuscation = std::to_array<std::string_view>({
    "http://www.idpf.org/2008/embedding",
    "http://ns.adobe.com/pdf/enc#RC",
});

// Files that shops and reading programs leave in a book, which no reader
// needs: the buyer's account, name and purchase date; the owner's reading
// positions and notes.
struct TraceFile {
    std::string_view name;
    std::string_view tag;
};
constexpr auto kTraceFiles = std::to_array<TraceFile>({
    {"iTunesMetadata.plist", texts::HIDDEN_TAG_PURCHASE},
    {"iTunesMetadata-original.plist", texts::HIDDEN_TAG_PURCHASE},
    {"META-INF/calibre_bookmarks.txt", texts::HIDDEN_TAG_READING_POSITIONS},
});

// Entries of the package document's metadata that say how the book is laid
// out, not who made it: readers lay out fixed-layout books by them.
constexpr auto kLayoutMetaNames = std::to_array<std::string_view>({
    "fixed-layout",
    "original-resolution",
    "orientation-lock",
    "primary-writing-mode",
    "book-type",
    "RegionMagnification",
    "zero-gutter",
    "zero-margin",
});

// Refinements of a kept title that say how to show it.
constexpr auto kTitleRefinements = std::to_array<std::string_view>({
    "title-type",
    "display-seq",
});

// Refinements whose value is a code, not something about a person.
constexpr auto kCodedRefinements = std::to_array<std::string_view>({
    "role",
    "identifier-type",
    "title-type",
    "display-seq",
    "scheme",
});

bool contains(std::span<const std::string_view> list, std::string_view text) {
    return std::ranges::find(list, text) != list.end();
}

std::string_view dublin_core_tag(std::string_view name) {
    if (name == "creator") return texts::HIDDEN_TAG_AUTHOR;
    if (name == "contributor") return texts::HIDDEN_TAG_CONTRIBUTOR;
    if (name == "publisher") return texts::HIDDEN_TAG_PUBLISHER;
    if (name == "date") return texts::HIDDEN_TAG_DATE;
    if (name == "description") return texts::HIDDEN_TAG_DESCRIPTION;
    if (name == "rights") return texts::HIDDEN_TAG_RIGHTS;
    if (name == "subject") return texts::HIDDEN_TAG_KEYWORDS;
    if (name == "source") return texts::HIDDEN_TAG_SOURCE;
    if (name == "identifier") return texts::HIDDEN_TAG_IDENTIFIER;
    return {};
}

std::string_view view_of(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// Takes an element out during a walk with the line break and indentation
// before it, so that no empty line is left where it stood.
void remove_with_indentation(xmlNode* element, ElementWalk& walk) {
    xmlNode* before = element->prev;
    if (before && before->type == XML_TEXT_NODE &&
        trim_white_space(std::string_view(reinterpret_cast<const char*>(before->content))).empty())
        remove_node(before);
    walk.remove(element);
}

// Every comment node below `node` (itself included), in document order.
void collect_comments(xmlNode* node, std::vector<xmlNode*>& comments) {
    std::vector<xmlNode*> pending{node};
    while (!pending.empty()) {
        xmlNode* each = pending.back();
        pending.pop_back();
        if (!each) continue;
        if (each->type == XML_COMMENT_NODE) comments.push_back(each);
        if (each->type != XML_ELEMENT_NODE && each->type != XML_DOCUMENT_NODE) continue;
        std::vector<xmlNode*> children;
        for (xmlNode* child = each->children; child; child = child->next) children.push_back(child);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

// The whitespace-separated words of an attribute.
std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        auto begin = text.find_first_not_of(" \t\r\n", at);
        if (begin == std::string_view::npos) break;
        auto end = text.find_first_of(" \t\r\n", begin);
        if (end == std::string_view::npos) end = text.size();
        words.push_back(text.substr(begin, end - begin));
        at = end;
    }
    return words;
}

struct ManifestItem {
    std::string href;
    std::string media_type;
    std::optional<std::string> member;  // the stored name, when the book has it
};

class BookPlanner {
public:
    BookPlanner(const ZipPackage& package, std::string_view identifier)
        : package_(package), identifier_(identifier) {}

    std::expected<EpubCleaning, std::string> plan();

private:
    std::expected<void, std::string> judge_encryption();
    std::expected<void, std::string> read_package_document();
    void read_manifest();
    void clean_metadata(xmlNode* metadata);
    void judge_meta(xmlNode* meta, const std::set<std::string>& kept_ids, ElementWalk& walk);
    void keep_element(xmlNode* element);
    void give_identifier(xmlNode* metadata, xmlNode* identifier);
    void add_modified(xmlNode* metadata);
    void trim_prefixes();
    void remove_comments(xmlDoc* document, std::string_view group);
    std::expected<void, std::string> clean_table_of_contents();
    void clean_svg_pictures();
    void remove_trace_files();
    void judge_entry_times();
    void add(std::string_view group, std::string_view tag, std::string value);

    const ZipPackage& package_;
    const std::string identifier_;
    EpubCleaning result_;
    std::string package_document_;
    XmlDocument opf_;
    bool epub3_ = false;
    // A book with obfuscated fonts keeps its identifiers: they are the key.
    bool keep_identifiers_ = false;
    bool kept_modified_ = false;
    std::map<std::string, ManifestItem> manifest_;  // by item id
    HiddenEntryList listed_{result_.hidden};
};

void BookPlanner::add(std::string_view group, std::string_view tag, std::string value) {
    listed_.add(group, tag, std::move(value));
}

std::expected<void, std::string> BookPlanner::judge_encryption() {
    if (package_.find(kRightsPart)) return std::unexpected(std::string(texts::EPUB_PROTECTED));
    auto name = package_.find(kEncryptionPart);
    if (!name) return {};
    auto bytes = package_.read(*name);
    auto document =
        bytes ? parse_xml(*bytes, DocumentType::NamedOnly) : std::unexpected(bytes.error());
    if (!document)
        return std::unexpected(texts::office_part_unusable(lossy_utf8(*name), document.error()));
    bool protected_content = false;
    for_each_element(xmlDocGetRootElement(document->get()), [&](xmlNode* element, ElementWalk&) {
        if (!is_element(element, {kEncryptionNamespace}, "EncryptedData")) return;
        std::string algorithm;
        for (xmlNode* child : child_elements(element))
            if (is_element(child, {kEncryptionNamespace}, "EncryptionMethod"))
                algorithm = attribute(child, "", "Algorithm").value_or("");
        if (contains(kFontObfuscation, algorithm))
            keep_identifiers_ = true;
        else
            protected_content = true;
    });
    if (protected_content) return std::unexpected(std::string(texts::EPUB_PROTECTED));
    return {};
}

std::expected<void, std::string> BookPlanner::read_package_document() {
    auto found = package_document_of(package_);
    if (!found) return std::unexpected(found.error());
    package_document_ = *found;
    auto bytes = package_.read(package_document_);
    auto document =
        bytes ? parse_xml(*bytes, DocumentType::NamedOnly) : std::unexpected(bytes.error());
    if (!document)
        return std::unexpected(
            texts::office_part_unusable(lossy_utf8(package_document_), document.error()));
    opf_ = std::move(*document);
    xmlNode* root = xmlDocGetRootElement(opf_.get());
    if (!is_element(root, {kOpfNamespace}, "package"))
        return std::unexpected(
            texts::office_part_unusable(lossy_utf8(package_document_), "kein Paketdokument"));
    epub3_ = attribute(root, "", "version").value_or("").starts_with('3');
    return {};
}

void BookPlanner::read_manifest() {
    xmlNode* root = xmlDocGetRootElement(opf_.get());
    for (xmlNode* section : child_elements(root)) {
        if (!is_element(section, {kOpfNamespace}, "manifest")) continue;
        for (xmlNode* item : child_elements(section)) {
            if (!is_element(item, {kOpfNamespace}, "item")) continue;
            ManifestItem entry{.href = attribute(item, "", "href").value_or(""),
                               .media_type = attribute(item, "", "media-type").value_or("")};
            if (auto name = opc::resolve_target(package_document_, entry.href))
                entry.member = package_.find(*name);
            manifest_.emplace(attribute(item, "", "id").value_or(""), std::move(entry));
        }
    }
}

// What stays loses the package document's own attributes (the sort name,
// the role, the scheme), which EPUB 3 no longer uses.
void BookPlanner::keep_element(xmlNode* element) {
    remove_attributes(element,
                      [](const xmlAttr* item) { return namespace_of(item) == kOpfNamespace; });
}

// The identifier the package names as unique, made fresh and pointed at.
void BookPlanner::give_identifier(xmlNode* metadata, xmlNode* identifier) {
    xmlNode* root = xmlDocGetRootElement(opf_.get());
    if (!identifier) {
        xmlNs* dc = xmlSearchNsByHref(opf_.get(), metadata,
                                      reinterpret_cast<const xmlChar*>(kDcNamespace.data()));
        if (!dc)
            dc = xmlNewNs(metadata, reinterpret_cast<const xmlChar*>(kDcNamespace.data()),
                          reinterpret_cast<const xmlChar*>("dc"));
        identifier =
            xmlNewChild(metadata, dc, reinterpret_cast<const xmlChar*>("identifier"), nullptr);
    }
    xmlNodeSetContent(identifier, nullptr);
    xmlNodeAddContent(identifier, reinterpret_cast<const xmlChar*>(identifier_.c_str()));
    std::string unique = attribute(root, "", "unique-identifier").value_or("");
    if (unique.empty()) unique = attribute(identifier, "", "id").value_or("");
    if (unique.empty()) unique = "book-id";
    xmlSetProp(identifier, reinterpret_cast<const xmlChar*>("id"),
               reinterpret_cast<const xmlChar*>(unique.c_str()));
    xmlSetProp(root, reinterpret_cast<const xmlChar*>("unique-identifier"),
               reinterpret_cast<const xmlChar*>(unique.c_str()));
}

void BookPlanner::add_modified(xmlNode* metadata) {
    xmlNs* opf = xmlSearchNsByHref(opf_.get(), metadata,
                                   reinterpret_cast<const xmlChar*>(kOpfNamespace.data()));
    xmlNode* meta = xmlNewChild(metadata, opf, reinterpret_cast<const xmlChar*>("meta"),
                                reinterpret_cast<const xmlChar*>(kNeutralModified.data()));
    xmlSetProp(meta, reinterpret_cast<const xmlChar*>("property"),
               reinterpret_cast<const xmlChar*>("dcterms:modified"));
}

void BookPlanner::judge_meta(xmlNode* meta, const std::set<std::string>& kept_ids,
                             ElementWalk& walk) {
    const std::string property = attribute(meta, "", "property").value_or("");
    const std::string name = attribute(meta, "", "name").value_or("");
    const std::string refines = attribute(meta, "", "refines").value_or("");
    auto content = attribute(meta, "", "content");
    const std::string value = content ? *content : text_content(meta);
    if (!refines.empty()) {
        std::string target = refines.starts_with('#') ? refines.substr(1) : refines;
        // What refines a title or a language says nothing about a person.
        const bool refines_kept = kept_ids.contains(target);
        if (refines_kept && contains(kTitleRefinements, property)) return;
        if (!refines_kept && property == "file-as")
            add(texts::HIDDEN_BOOK, texts::HIDDEN_TAG_SORT_NAME, value);
        else if (!refines_kept && !contains(kCodedRefinements, property))
            add(texts::HIDDEN_BOOK, texts::book_entry_tag(property), value);
        remove_with_indentation(meta, walk);
        return;
    }
    if (property == "dcterms:modified" && epub3_ && !kept_modified_) {
        kept_modified_ = true;
        if (trim_white_space(value) != kNeutralModified)
            add(texts::HIDDEN_BOOK, texts::HIDDEN_TAG_MODIFIED, value);
        xmlNodeSetContent(meta, reinterpret_cast<const xmlChar*>(kNeutralModified.data()));
        return;
    }
    if (name == "cover" && content) {
        // Readers show the book's cover by it; it names a picture of the book.
        auto item = manifest_.find(*content);
        if (item != manifest_.end() && item->second.member) return;
    }
    if (property.starts_with("rendition:") || property.starts_with("ibooks:") ||
        contains(kLayoutMetaNames, name))
        return;
    std::string_view key = !name.empty() ? name : property;
    if (key == "generator" || key.ends_with(":generator"))
        add(texts::HIDDEN_BOOK, texts::HIDDEN_TAG_GENERATOR, value);
    else if (key == "dcterms:modified")
        add(texts::HIDDEN_BOOK, texts::HIDDEN_TAG_MODIFIED, value);
    else
        add(texts::HIDDEN_BOOK, texts::book_entry_tag(key), value);
    remove_with_indentation(meta, walk);
}

void BookPlanner::clean_metadata(xmlNode* metadata) {
    xmlNode* root = xmlDocGetRootElement(opf_.get());
    const std::string unique = attribute(root, "", "unique-identifier").value_or("");
    // The identifier that stays: the one the package names as unique, or the first.
    xmlNode* kept_identifier = nullptr;
    std::set<std::string> kept_ids;
    for_each_element(metadata, [&](xmlNode* element, ElementWalk&) {
        if (is_element(element, {kDcNamespace}, "identifier")) {
            bool named = !unique.empty() && attribute(element, "", "id") == unique;
            if (!kept_identifier || (named && attribute(kept_identifier, "", "id") != unique))
                kept_identifier = element;
        }
        if (is_element(element, {kDcNamespace}, "title") ||
            is_element(element, {kDcNamespace}, "language"))
            if (auto id = attribute(element, "", "id")) kept_ids.insert(*id);
    });
    for_each_element(metadata, [&](xmlNode* element, ElementWalk& walk) {
        if (element == metadata) return;
        const std::string_view name = local_name(element);
        if (namespace_of(element) == kDcNamespace) {
            if (name == "title" || name == "language" ||
                (name == "identifier" && (keep_identifiers_ || element == kept_identifier))) {
                keep_element(element);
                return;
            }
            std::string_view tag = dublin_core_tag(name);
            add(texts::HIDDEN_BOOK,
                tag.empty() ? texts::book_entry_tag("dc:" + std::string(name)) : std::string(tag),
                text_content(element));
            if (auto sort_name = attribute(element, kOpfNamespace, "file-as"))
                add(texts::HIDDEN_BOOK, texts::HIDDEN_TAG_SORT_NAME, *sort_name);
            remove_with_indentation(element, walk);
            return;
        }
        if (is_element(element, {kOpfNamespace}, "meta")) {
            judge_meta(element, kept_ids, walk);
            return;
        }
        // The wrappers of the first EPUB books: what they hold is judged one by one.
        if (is_element(element, {kOpfNamespace}, "dc-metadata") ||
            is_element(element, {kOpfNamespace}, "x-metadata"))
            return;
        if (is_element(element, {kOpfNamespace}, "link"))
            add(texts::HIDDEN_BOOK, texts::HIDDEN_TAG_LINK,
                attribute(element, "", "href").value_or(""));
        else
            add(texts::HIDDEN_BOOK, texts::book_entry_tag(lossy_utf8(name)), text_content(element));
        remove_with_indentation(element, walk);
    });
    if (!keep_identifiers_) give_identifier(metadata, kept_identifier);
    if (epub3_ && !kept_modified_) add_modified(metadata);
}

// The package's prefix declarations that nothing kept uses any more (a
// tool's own vocabulary names the tool).
void BookPlanner::trim_prefixes() {
    xmlNode* root = xmlDocGetRootElement(opf_.get());
    auto declared = attribute(root, "", "prefix");
    if (!declared) return;
    std::set<std::string> used;
    for_each_element(root, [&](xmlNode* element, ElementWalk&) {
        for (std::string_view name : {"property", "properties", "rel", "scheme"}) {
            auto value = attribute(element, "", name);
            if (!value) continue;
            for (auto word : words_of(*value))
                if (auto colon = word.find(':'); colon != std::string_view::npos)
                    used.emplace(word.substr(0, colon));
        }
    });
    std::string kept;
    auto words = words_of(*declared);
    for (std::size_t at = 0; at + 1 < words.size(); at += 2) {
        std::string_view prefix = words[at];
        if (!prefix.ends_with(':')) break;
        prefix.remove_suffix(1);
        if (!used.contains(std::string(prefix))) continue;
        kept +=
            (kept.empty() ? "" : " ") + std::string(words[at]) + " " + std::string(words[at + 1]);
    }
    if (kept == *declared) return;
    if (kept.empty())
        remove_attributes(root, [](const xmlAttr* item) {
            return local_name(item) == "prefix" && namespace_of(item).empty();
        });
    else
        xmlSetProp(root, reinterpret_cast<const xmlChar*>("prefix"),
                   reinterpret_cast<const xmlChar*>(kept.c_str()));
}

// Namespace declarations that no element or attribute uses any more: a
// tool's namespace names the tool.
void remove_unused_namespaces(xmlDoc* document) {
    xmlNode* root = xmlDocGetRootElement(document);
    std::set<const xmlNs*> used;
    for_each_element(root, [&](xmlNode* element, ElementWalk&) {
        used.insert(element->ns);
        for (const xmlAttr* item = element->properties; item; item = item->next)
            used.insert(item->ns);
    });
    for_each_element(root, [&](xmlNode* element, ElementWalk&) {
        xmlNs** link = &element->nsDef;
        while (xmlNs* declaration = *link) {
            if (used.contains(declaration)) {
                link = &declaration->next;
                continue;
            }
            *link = declaration->next;
            declaration->next = nullptr;
            xmlFreeNs(declaration);
        }
    });
}

void BookPlanner::remove_comments(xmlDoc* document, std::string_view group) {
    std::vector<xmlNode*> comments;
    collect_comments(reinterpret_cast<xmlNode*>(document), comments);
    for (xmlNode* comment : comments) {
        add(group, texts::HIDDEN_TAG_COMMENT, std::string(view_of(comment->content)));
        remove_node(comment);
    }
}

std::expected<void, std::string> BookPlanner::clean_table_of_contents() {
    const ManifestItem* table = nullptr;
    xmlNode* root = xmlDocGetRootElement(opf_.get());
    for (xmlNode* section : child_elements(root))
        if (is_element(section, {kOpfNamespace}, "spine"))
            if (auto id = attribute(section, "", "toc"))
                if (auto found = manifest_.find(*id); found != manifest_.end())
                    table = &found->second;
    for (const auto& [id, item] : manifest_)
        if (!table && item.media_type == kNcxMediaType) table = &item;
    if (!table || !table->member) return {};
    const std::string& name = *table->member;
    auto bytes = package_.read(name);
    auto document =
        bytes ? parse_xml(*bytes, DocumentType::NamedOnly) : std::unexpected(bytes.error());
    if (!document)
        return std::unexpected(texts::office_part_unusable(lossy_utf8(name), document.error()));
    bool changed = false;
    for_each_element(xmlDocGetRootElement(document->get()), [&](xmlNode* element,
                                                                ElementWalk& walk) {
        if (is_element(element, {kNcxNamespace, ""}, "docAuthor")) {
            add(texts::HIDDEN_TABLE_OF_CONTENTS, texts::HIDDEN_TAG_AUTHOR, text_content(element));
            remove_with_indentation(element, walk);
            changed = true;
            return;
        }
        if (!is_element(element, {kNcxNamespace, ""}, "meta")) return;
        const std::string meta = attribute(element, "", "name").value_or("");
        // Readers match the table of contents to its book by this identifier.
        if (meta == "dtb:uid" && !keep_identifiers_) {
            xmlSetProp(element, reinterpret_cast<const xmlChar*>("content"),
                       reinterpret_cast<const xmlChar*>(identifier_.c_str()));
            changed = true;
        } else if (meta == "dtb:generator") {
            add(texts::HIDDEN_TABLE_OF_CONTENTS, texts::HIDDEN_TAG_GENERATOR,
                attribute(element, "", "content").value_or(""));
            remove_with_indentation(element, walk);
            changed = true;
        }
    });
    const std::size_t listed = result_.hidden.size();
    remove_comments(document->get(), texts::HIDDEN_TABLE_OF_CONTENTS);
    changed |= result_.hidden.size() != listed;
    if (changed) result_.changes.replaced[name] = NewPart{.bytes = serialize_xml(document->get())};
    return {};
}

// SVG pictures lose what the SVG road takes out of a drawing; one that is no
// sound XML stays as it is, as readers would show it.
void BookPlanner::clean_svg_pictures() {
    for (const auto& name : package_.names()) {
        if (lower_extension(name) != "svg") continue;
        auto bytes = package_.read(name);
        if (!bytes) continue;
        auto cleaning = clean_svg(*bytes);
        if (!cleaning || cleaning->entries.empty()) continue;
        for (const auto& entry : cleaning->entries)
            add(texts::HIDDEN_PHOTOS, texts::embedded_photo_tag(entry.name, base_name(name)),
                entry.value);
        result_.changes.replaced[name] = NewPart{.bytes = std::move(cleaning->cleaned)};
    }
}

void BookPlanner::remove_trace_files() {
    std::set<std::string> named;
    for (const auto& [id, item] : manifest_)
        if (item.member) named.insert(*item.member);
    for (const auto& trace : kTraceFiles) {
        auto member = package_.find(trace.name);
        if (!member || named.contains(*member)) continue;
        add(texts::HIDDEN_BOOK_FILES, trace.tag, *member);
        result_.changes.removed.insert(*member);
    }
}

std::time_t neutral_time() {
    std::tm first{};
    first.tm_year = 80;
    first.tm_mday = 1;
    first.tm_isdst = -1;
    return std::mktime(&first);
}

// Every entry's time is the moment its writer saved the book; the latest
// one is listed, and all become the neutral time.
void BookPlanner::judge_entry_times() {
    const std::time_t neutral = neutral_time();
    std::optional<std::time_t> latest;
    for (std::size_t index = 0; index < package_.names().size(); ++index) {
        zip_stat_t info;
        if (zip_stat_index(package_.archive(), static_cast<zip_uint64_t>(index), 0, &info) != 0 ||
            !(info.valid & ZIP_STAT_MTIME) || info.mtime == neutral)
            continue;
        if (!latest || info.mtime > *latest) latest = info.mtime;
    }
    if (!latest) return;
    std::tm local{};
    localtime_r(&*latest, &local);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S", &local);
    add(texts::HIDDEN_BOOK_FILES, texts::HIDDEN_TAG_SAVED, text.data());
}

std::expected<EpubCleaning, std::string> BookPlanner::plan() {
    // Two entries of one name are read differently by different readers:
    // which of them would be cleaned is anyone's guess.
    std::set<std::string> seen;
    for (const auto& name : package_.names())
        if (!seen.insert(name).second)
            return std::unexpected(texts::office_duplicate_part(lossy_utf8(name)));
    if (auto judged = judge_encryption(); !judged) return std::unexpected(judged.error());
    if (auto read = read_package_document(); !read) return std::unexpected(read.error());
    read_manifest();
    xmlNode* root = xmlDocGetRootElement(opf_.get());
    for (xmlNode* section : child_elements(root))
        if (is_element(section, {kOpfNamespace}, "metadata")) clean_metadata(section);
    remove_comments(opf_.get(), texts::HIDDEN_BOOK);
    trim_prefixes();
    remove_unused_namespaces(opf_.get());
    result_.changes.replaced[package_document_] = NewPart{.bytes = serialize_xml(opf_.get())};
    if (auto cleaned = clean_table_of_contents(); !cleaned) return std::unexpected(cleaned.error());
    clean_svg_pictures();
    remove_trace_files();
    for (const auto& name : package_.names())
        if (is_embedded_photo(name)) result_.photos.push_back(name);
    judge_entry_times();
    return std::move(result_);
}

}  // namespace

std::expected<std::string, std::string> package_document_of(const ZipPackage& package) {
    auto container = package.find(kContainerPart);
    if (!container) return std::unexpected(std::string(texts::EPUB_NO_PACKAGE_DOCUMENT));
    auto bytes = package.read(*container);
    auto document =
        bytes ? parse_xml(*bytes, DocumentType::NamedOnly) : std::unexpected(bytes.error());
    if (!document)
        return std::unexpected(
            texts::office_part_unusable(lossy_utf8(*container), document.error()));
    std::optional<std::string> path;
    bool found_package_document = false;
    for_each_element(xmlDocGetRootElement(document->get()), [&](xmlNode* element, ElementWalk&) {
        if (!is_element(element, {kContainerNamespace}, "rootfile")) return;
        auto full_path = attribute(element, "", "full-path");
        if (!full_path) return;
        // The first package document; another kind of rootfile only when there is none.
        bool package_document = attribute(element, "", "media-type") == kPackageMediaType;
        if (found_package_document || (path && !package_document)) return;
        path = *full_path;
        found_package_document = package_document;
    });
    if (!path) return std::unexpected(std::string(texts::EPUB_NO_PACKAGE_DOCUMENT));
    auto resolved = opc::resolve_target("", *path);
    auto stored = resolved ? package.find(*resolved) : std::nullopt;
    if (!stored) return std::unexpected(texts::epub_package_document_missing(lossy_utf8(*path)));
    return *stored;
}

std::expected<EpubCleaning, std::string> plan_epub_cleaning(const ZipPackage& package,
                                                            std::string_view identifier) {
    return BookPlanner(package, identifier).plan();
}

std::string fresh_book_identifier() {
    std::random_device device;
    std::array<unsigned char, 16> bytes;
    for (auto& byte : bytes) byte = static_cast<unsigned char>(device());
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4: random
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // the RFC 4122 variant
    static constexpr std::string_view kHex = "0123456789abcdef";
    std::string text = "urn:uuid:";
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (at == 4 || at == 6 || at == 8 || at == 10) text += '-';
        text += kHex[bytes[at] >> 4];
        text += kHex[bytes[at] & 0x0f];
    }
    return text;
}

std::vector<std::string> manifest_members(const ZipPackage& package) {
    std::vector<std::string> members;
    auto name = package_document_of(package);
    auto bytes = name ? package.read(*name) : std::unexpected(name.error());
    auto document =
        bytes ? parse_xml(*bytes, DocumentType::NamedOnly) : std::unexpected(bytes.error());
    if (!document) return members;
    for_each_element(xmlDocGetRootElement(document->get()), [&](xmlNode* element, ElementWalk&) {
        if (!is_element(element, {kOpfNamespace}, "item")) return;
        auto href = attribute(element, "", "href");
        auto resolved = href ? opc::resolve_target(*name, *href) : std::nullopt;
        if (!resolved) return;  // outside the book (a remote resource)
        members.push_back(package.find(*resolved).value_or(*resolved));
    });
    return members;
}

}  // namespace blanko
