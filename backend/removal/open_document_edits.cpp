/*
 * Edits the XML tree of one OpenDocument part in place and records in DocumentFindings what goes.
 * A content or styles part runs through PartCleaner, which in one walk lists an element's text and
 * then removes the element or unwraps it; a settings part loses chosen config items; a properties
 * part is emptied. The list functions for properties, stored versions and signatures only read, so
 * properties must be listed before they are emptied. The cleaning functions return whether the
 * tree changed, and the caller serializes a part anew only then.
 */
#include "removal/open_document_edits.h"

#include <sodium.h>

#include <algorithm>
#include <array>

#include "removal/package_xml.h"
#include "system/text.h"
#include "texts.h"

namespace blanko {

namespace {

// Elements are matched by namespace URI and local name, because the prefix is each file's own
// choice.
constexpr std::string_view kText = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view kTable = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kMeta = "urn:oasis:names:tc:opendocument:xmlns:meta:1.0";
constexpr std::string_view kConfig = "urn:oasis:names:tc:opendocument:xmlns:config:1.0";
constexpr std::string_view kDublinCore = "http://purl.org/dc/elements/1.1/";
// LibreOffice's own namespace: its presentations' comments and the
// revision-session ids it writes on styles.
constexpr std::string_view kLibreOffice = "http://openoffice.org/2009/office";
// A namespace, unlike the constant of the same name in open_document_parts.cpp, which is the path
// of a part.
constexpr std::string_view kVersionList = "http://openoffice.org/2001/versions-list";
constexpr std::string_view kSignature = "http://www.w3.org/2000/09/xmldsig#";

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

// The text of the element's children, the ones `skip` names left out, one
// space between paragraphs.
std::string text_of_children(xmlNode* element, std::string_view skip = {}) {
    std::string text;
    for (xmlNode* child : child_elements(element)) {
        // The name is compared without its namespace, and an empty `skip` leaves nothing out.
        if (!skip.empty() && local_name(child) == skip) continue;
        std::string piece = text_content(child);
        // Passing over empty pieces before the space is added keeps the spacing single: "Old", ""
        // and "text" give "Old text".
        if (piece.empty()) continue;
        if (!text.empty()) text += ' ';
        text += piece;
    }
    return text;
}

// A field's tag on the card by what it shows.
struct Field {
    // The local name without prefix. Whoever searches a table of these must check the namespace
    // where it matters.
    std::string_view name;
    std::string_view tag;
};
// Fields that show the person whose LibreOffice edited the document last
// (its user data: name, initials, address, telephone) or the document's
// properties. Unless frozen, each shows what its source says when the
// document is opened: the reader's own user data, the emptied properties.
constexpr auto kPersonAndPropertyFields = std::to_array<Field>({
    {"author-name", texts::HIDDEN_TAG_AUTHOR},
    {"author-initials", texts::HIDDEN_TAG_INITIALS},
    {"initial-creator", texts::HIDDEN_TAG_AUTHOR},
    {"creator", texts::HIDDEN_TAG_AUTHOR},
    {"printed-by", texts::HIDDEN_TAG_AUTHOR},
    {"sender-firstname", texts::HIDDEN_TAG_AUTHOR},
    {"sender-lastname", texts::HIDDEN_TAG_AUTHOR},
    {"sender-initials", texts::HIDDEN_TAG_INITIALS},
    {"sender-title", texts::HIDDEN_TAG_AUTHOR},
    {"sender-position", texts::HIDDEN_TAG_AUTHOR},
    {"sender-email", texts::HIDDEN_TAG_AUTHOR},
    {"sender-phone-private", texts::HIDDEN_TAG_AUTHOR},
    {"sender-fax", texts::HIDDEN_TAG_AUTHOR},
    {"sender-company", texts::HIDDEN_TAG_AUTHOR},
    {"sender-phone-work", texts::HIDDEN_TAG_AUTHOR},
    {"sender-street", texts::HIDDEN_TAG_AUTHOR},
    {"sender-city", texts::HIDDEN_TAG_AUTHOR},
    {"sender-postal-code", texts::HIDDEN_TAG_AUTHOR},
    {"sender-country", texts::HIDDEN_TAG_AUTHOR},
    {"sender-state-or-province", texts::HIDDEN_TAG_AUTHOR},
    {"creation-date", texts::HIDDEN_TAG_DATE},
    {"creation-time", texts::HIDDEN_TAG_DATE},
    {"modification-date", texts::HIDDEN_TAG_DATE},
    {"modification-time", texts::HIDDEN_TAG_DATE},
    {"print-date", texts::HIDDEN_TAG_DATE},
    {"print-time", texts::HIDDEN_TAG_DATE},
    {"editing-duration", texts::HIDDEN_TAG_DATE},
    {"editing-cycles", texts::HIDDEN_TAG_TEXT},
    {"title", texts::HIDDEN_TAG_TITLE},
    {"subject", texts::HIDDEN_TAG_SUBJECT},
    {"description", texts::HIDDEN_TAG_DESCRIPTION},
    {"keywords", texts::HIDDEN_TAG_KEYWORDS},
    {"user-defined", texts::HIDDEN_TAG_TEXT},
});

// The namespace test is needed because other vocabularies share these names: dc:creator inside a
// comment is no field, text:creator is one. The pointer leads into the constant table, so it stays
// valid; null means the element is no such field.
const Field* person_or_property_field(const xmlNode* element) {
    if (namespace_of(element) != kText) return nullptr;
    auto found = std::ranges::find(kPersonAndPropertyFields, local_name(element), &Field::name);
    return found == kPersonAndPropertyFields.end() ? nullptr : &*found;
}

// Made for one root: `changed_` starts false and is never reset, so a second call to clean would
// also report the changes of the first. The findings are held by reference and must outlive the
// cleaner.
class PartCleaner {
public:
    explicit PartCleaner(DocumentFindings& findings) : findings_(findings) {}

    bool clean(xmlNode* root) {
        for_each_element(root, [&](xmlNode* element, ElementWalk& walk) { visit(element, walk); });
        return changed_;
    }

private:
    // The branches exclude one another, so an element is handled by one of them at most. Where
    // something is listed, that comes before take, since the listing reads the text from the node
    // that is about to go.
    void visit(xmlNode* element, ElementWalk& walk) {
        auto space = namespace_of(element);
        auto name = local_name(element);
        bool office = space == odf::kOffice || space == kLibreOffice;
        if (office && name == "annotation") {
            list_annotation(element);
            take(element, walk);
        } else if (office && name == "annotation-end") {
            // Marks where a commented range ends; with the comment gone it would refer to nothing.
            take(element, walk);
        } else if ((space == kText || space == kTable) && name == "tracked-changes") {
            // The document's body already reads as with every change
            // accepted: insertions stand in it, deletions and earlier cell
            // contents live only here, with their authors and dates.
            list_changes(element);
            take(element, walk);
        } else if (space == kText &&
                   (name == "change" || name == "change-start" || name == "change-end")) {
            // These are empty marks that point into the list of tracked changes, which goes too.
            // The text between a start and an end mark lies beside them, not inside them, and so
            // stays.
            take(element, walk);
        } else if (const Field* field = person_or_property_field(element)) {
            settle_field(element, *field, walk);
        } else if (is_element(element, {odf::kOffice}, "change-info")) {
            // A change record outside a list of tracked changes.
            list_change_info(element);
            take(element, walk);
        }
        strip_session_ids(element);
    }

    // Only direct children are looked at. In the text namespace any name counts, so each paragraph
    // or list of the comment becomes an entry of its own.
    void list_annotation(xmlNode* annotation) {
        for (xmlNode* child : child_elements(annotation)) {
            auto space = namespace_of(child);
            auto name = local_name(child);
            if (space == kDublinCore && name == "creator")
                findings_.add(texts::HIDDEN_COMMENTS, texts::HIDDEN_TAG_AUTHOR,
                              text_content(child));
            else if (space == kDublinCore && name == "date")
                findings_.add(texts::HIDDEN_COMMENTS, texts::HIDDEN_TAG_DATE, text_content(child));
            else if (space == kMeta && name == "creator-initials")
                findings_.add(texts::HIDDEN_COMMENTS, texts::HIDDEN_TAG_INITIALS,
                              text_content(child));
            else if (space == kText)
                findings_.add(texts::HIDDEN_COMMENTS, texts::HIDDEN_TAG_TEXT, text_content(child));
        }
    }

    // Whatever is neither author nor date, such as a paragraph with a remark on the change, is
    // listed as text.
    void list_change_info(xmlNode* info) {
        for (xmlNode* child : child_elements(info)) {
            if (is_element(child, {kDublinCore}, "creator"))
                findings_.add(texts::HIDDEN_CHANGES, texts::HIDDEN_TAG_AUTHOR, text_content(child));
            else if (is_element(child, {kDublinCore}, "date"))
                findings_.add(texts::HIDDEN_CHANGES, texts::HIDDEN_TAG_DATE, text_content(child));
            else
                findings_.add(texts::HIDDEN_CHANGES, texts::HIDDEN_TAG_TEXT, text_content(child));
        }
    }

    // For a deletion holding a change-info and the paragraphs "Old" and "text", the change-info
    // gives the author and date, and the deletion gives "Old text". Its change-info is skipped
    // there so that the name and date don't turn up again as deleted text. An insertion adds only
    // its change-info, as its text remains in the body.
    void list_changes(xmlNode* region) {
        for_each_element(region, [&](xmlNode* element, ElementWalk&) {
            auto name = local_name(element);
            if (is_element(element, {odf::kOffice}, "change-info"))
                list_change_info(element);
            else if (is_element(element, {kText}, "deletion"))
                findings_.add(texts::HIDDEN_CHANGES, texts::HIDDEN_TAG_DELETED_TEXT,
                              text_of_children(element, "change-info"));
            else if (namespace_of(element) == kTable && (name == "previous" || name == "deletion"))
                findings_.add(texts::HIDDEN_CHANGES, texts::HIDDEN_TAG_DELETED_TEXT,
                              text_of_children(element, "change-info"));
        });
    }

    // A frozen field is text its author chose to keep on the page: it stays
    // as that text. Any other field goes with what it showed last.
    void settle_field(xmlNode* field, const Field& kind, ElementWalk& walk) {
        // Without the attribute, or with any value but "true", the field counts as not frozen. A
        // frozen author-name showing "Anna" leaves the plain text "Anna" and lists nothing; one
        // not frozen is listed and disappears from the page. A user-defined field goes even when
        // frozen.
        if (attribute(field, kText, "fixed") == "true" && kind.name != "user-defined") {
            unwrap(field, walk);
            return;
        }
        findings_.add(texts::HIDDEN_FIELDS, kind.tag, text_content(field));
        take(field, walk);
    }

    // LibreOffice marks text and paragraphs with the id of the editing
    // session that wrote them; the ids link documents edited in one session.
    void strip_session_ids(xmlNode* element) {
        // The callback returns true for an attribute that is to go, and stores its value first.
        // The ids land in a set, so one repeated on a hundred paragraphs counts once.
        int removed = remove_attributes(element, [&](const xmlAttr* item) {
            auto name = local_name(item);
            if (namespace_of(item) != kLibreOffice || (name != "rsid" && name != "paragraph-rsid"))
                return false;
            // libxml2 allocates this string for the caller, hence the xmlFree below. The result
            // can be null, and the attribute is removed all the same.
            xmlChar* value = xmlNodeListGetString(element->doc, item->children, 1);
            if (value) findings_.session_ids.insert(reinterpret_cast<const char*>(value));
            xmlFree(value);
            return true;
        });
        if (removed > 0) changed_ = true;
    }

    // Removals and unwrappings go through this method and the next, so that none is made without
    // setting `changed_`; otherwise the caller would keep the old bytes of the part.
    void take(xmlNode* element, ElementWalk& walk) {
        walk.remove(element);
        changed_ = true;
    }
    void unwrap(xmlNode* element, ElementWalk& walk) {
        walk.unwrap(element);
        changed_ = true;
    }

    DocumentFindings& findings_;
    bool changed_ = false;
};

// The printer's name from LibreOffice's printer setup: the first run of
// printable characters in the decoded setup, which begins with the name.
std::string printer_in_setup(std::string_view base64) {
    // Base64 turns four characters into at most three bytes, so a buffer as long as the encoded
    // text is large enough.
    std::string bytes(base64.size(), '\0');
    std::size_t length = 0;
    // Line breaks and blanks within the text are ignored. With no end pointer given, libsodium
    // also fails on characters left over after the base64. A failure yields an empty name, yet the
    // caller still removes the setting.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(),
                          base64.data(), base64.size(), " \t\r\n", &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return {};
    bytes.resize(length);
    std::string run;
    for (char byte : bytes) {
        // Where char is signed, bytes from 0x80 up are negative and would fail the test below,
        // cutting a name at its first non-ASCII letter.
        auto code = static_cast<unsigned char>(byte);
        if (code >= 0x20 && code != 0x7f) {
            run += byte;
            continue;
        }
        // Runs shorter than three bytes are dropped as chance: "ab", a zero byte, "Hall printer"
        // and another zero byte give "Hall printer". A run that reaches the end of the data is
        // judged after the loop.
        if (run.size() >= 3) break;
        run.clear();
    }
    return run.size() >= 3 ? lossy_utf8(run) : std::string();
}

// Settings that name the printer, the fax and the data source of a letter
// (a name or a path on the author's disk); without them LibreOffice takes
// the reader's own.
constexpr std::array<std::string_view, 4> kPrinterItems{"PrinterName", "PrinterSetup",
                                                        "PrinterPaperFromSetup", "PrintFaxName"};
constexpr std::array<std::string_view, 3> kDataSourceItems{
    "CurrentDatabaseDataSource", "CurrentDatabaseCommand", "CurrentDatabaseCommandType"};
constexpr std::array<std::string_view, 2> kSessionItems{"Rsid", "RsidRoot"};

}  // namespace

// The root element itself stays, with its attributes and namespace declarations; only what stands
// inside it is replaced. The document must have a root.
void empty_document_meta(xmlDoc* meta) {
    xmlNode* root = xmlDocGetRootElement(meta);
    while (xmlNode* child = root->children) remove_node(child);
    // Reuses the declaration already in scope, whatever its prefix, and adds one only when there
    // is none. The string copies give libxml2 the terminating zero that a string_view does not
    // promise.
    xmlNs* office = xmlSearchNsByHref(meta, root, BAD_CAST std::string(odf::kOffice).c_str());
    if (!office)
        office = xmlNewNs(root, BAD_CAST std::string(odf::kOffice).c_str(), BAD_CAST "office");
    xmlNewChild(root, office, BAD_CAST "meta", nullptr);
}

// Names are compared without their namespace, as the properties are spread over the Dublin Core
// and meta vocabularies. Dates get finer tags here than the fields do: creation-date is listed as
// created, not merely as a date.
void list_document_meta(xmlNode* root, DocumentFindings& findings) {
    static constexpr auto kFields = std::to_array<Field>({
        {"creator", texts::HIDDEN_TAG_AUTHOR},
        {"initial-creator", texts::HIDDEN_TAG_AUTHOR},
        {"printed-by", texts::HIDDEN_TAG_AUTHOR},
        {"date", texts::HIDDEN_TAG_MODIFIED},
        {"creation-date", texts::HIDDEN_TAG_CREATED},
        {"print-date", texts::HIDDEN_TAG_PRINTED},
        {"title", texts::HIDDEN_TAG_TITLE},
        {"subject", texts::HIDDEN_TAG_SUBJECT},
        {"description", texts::HIDDEN_TAG_DESCRIPTION},
        {"keyword", texts::HIDDEN_TAG_KEYWORDS},
        {"user-defined", texts::HIDDEN_TAG_TEXT},
    });
    for_each_element(root, [&](xmlNode* element, ElementWalk&) {
        auto found = std::ranges::find(kFields, local_name(element), &Field::name);
        // A template or a reload target is told by its link, not by its text; without a link the
        // value is empty.
        if (found != kFields.end())
            findings.add(texts::HIDDEN_PROPERTIES, found->tag, text_content(element));
        else if (is_element(element, {kMeta}, "template") ||
                 is_element(element, {kMeta}, "auto-reload"))
            findings.add(texts::HIDDEN_TEMPLATE, texts::HIDDEN_TAG_PATH,
                         attribute(element, "http://www.w3.org/1999/xlink", "href").value_or(""));
    });
}

// Each call makes a new cleaner, so the result speaks for this part alone, while the findings
// gather over all parts they are passed to.
bool clean_document_part(xmlNode* root, DocumentFindings& findings) {
    return PartCleaner(findings).clean(root);
}

bool clean_settings_part(xmlNode* root, DocumentFindings& findings) {
    bool changed = false;
    for_each_element(root, [&](xmlNode* element, ElementWalk& walk) {
        if (!is_element(element, {kConfig}, "config-item")) return;
        // An item without a name yields "", which is in none of the lists, so it stays.
        auto name = attribute(element, kConfig, "name").value_or("");
        std::string value = text_content(element);
        // Listing and removing are decided apart. PrinterPaperFromSetup and the database command
        // with its type are removed below without being listed, since these branches pass them by.
        if (name == "PrinterName" || name == "PrintFaxName")
            findings.add(texts::HIDDEN_PRINTER, texts::HIDDEN_TAG_PRINTER, value);
        else if (name == "PrinterSetup")
            findings.add(texts::HIDDEN_PRINTER, texts::HIDDEN_TAG_PRINTER, printer_in_setup(value));
        else if (name == "CurrentDatabaseDataSource")
            findings.add(texts::HIDDEN_LOCATION, texts::HIDDEN_TAG_PATH, value);
        else if (among(kSessionItems, name) && !value.empty())
            findings.session_ids.insert(value);
        // A new setting to be removed must be in one of these three lists; a branch above alone
        // would list it and leave it in place.
        if (!among(kPrinterItems, name) && !among(kDataSourceItems, name) &&
            !among(kSessionItems, name))
            return;
        walk.remove(element);
        changed = true;
    });
    return changed;
}

void list_stored_versions(xmlNode* root, DocumentFindings& findings) {
    for_each_element(root, [&](xmlNode* element, ElementWalk&) {
        // The details stand in attributes of the entry, not in its text. Every entry adds author,
        // date and comment in that order, with an empty value for one that is missing. Nothing is
        // removed here, as the planner leaves out the list and the versions as whole parts.
        if (!is_element(element, {kVersionList}, "version-entry")) return;
        findings.add(texts::HIDDEN_CHANGES, texts::HIDDEN_TAG_AUTHOR,
                     attribute(element, kVersionList, "creator").value_or(""));
        findings.add(texts::HIDDEN_CHANGES, texts::HIDDEN_TAG_DATE,
                     attribute(element, kDublinCore, "date-time").value_or(""));
        findings.add(texts::HIDDEN_CHANGES, texts::HIDDEN_TAG_TEXT,
                     attribute(element, kVersionList, "comment").value_or(""));
    });
}

// The signer is read from the subject name written in the XML; the certificate itself is not
// decoded, so a signature without that element lists no signer. Names and dates become separate
// entries, with nothing tying a date to its signer.
void list_signatures(xmlNode* root, DocumentFindings& findings) {
    for_each_element(root, [&](xmlNode* element, ElementWalk&) {
        if (is_element(element, {kSignature}, "X509SubjectName"))
            findings.add(texts::HIDDEN_SIGNATURE, texts::HIDDEN_TAG_SIGNER, text_content(element));
        else if (is_element(element, {kDublinCore}, "date"))
            findings.add(texts::HIDDEN_SIGNATURE, texts::HIDDEN_TAG_DATE, text_content(element));
    });
}

}  // namespace blanko
