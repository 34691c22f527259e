#include "removal/office_edits.h"

#include <algorithm>
#include <array>

#include "removal/package_xml.h"
#include "system/text.h"
#include "texts.h"

namespace blanko {

namespace {

// WordprocessingML, transitional and strict.
constexpr std::string_view kWord = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kWordStrict = "http://purl.oclc.org/ooxml/wordprocessingml/main";
// Word's later extensions, whose attributes carry the same people and times.
constexpr std::string_view kWord2010 = "http://schemas.microsoft.com/office/word/2010/wordml";
constexpr std::string_view kWord2012 = "http://schemas.microsoft.com/office/word/2012/wordml";
constexpr std::string_view kWordDateUtc =
    "http://schemas.microsoft.com/office/word/2023/wordml/word16du";
constexpr std::string_view kMarkupCompatibility =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr std::string_view kAbsolutePath =
    "http://schemas.microsoft.com/office/spreadsheetml/2010/11/ac";
constexpr std::string_view kReferenceStrict =
    "http://purl.oclc.org/ooxml/officeDocument/relationships";

bool is_word(const xmlNode* node) {
    auto space = namespace_of(node);
    return space == kWord || space == kWordStrict;
}

bool is_word_family(std::string_view space) {
    return space == kWord || space == kWordStrict || space == kWord2010 || space == kWord2012 ||
           space == kWordDateUtc;
}

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

// Marks of where a comment sits; the comment itself is a part of its own.
constexpr std::array<std::string_view, 3> kCommentMarks{"commentRangeStart", "commentRangeEnd",
                                                        "commentReference"};
// Records of a formatting or layout change: accepting keeps the new form,
// which is the element's parent already.
constexpr std::array<std::string_view, 13> kChangeRecords{"rPrChange",
                                                          "pPrChange",
                                                          "sectPrChange",
                                                          "tblPrChange",
                                                          "tblPrExChange",
                                                          "tblGridChange",
                                                          "trPrChange",
                                                          "tcPrChange",
                                                          "numberingChange",
                                                          "cellIns",
                                                          "cellDel",
                                                          "cellMerge",
                                                          "customXmlDelRangeStart"};
// Marks of moved or changed ranges that hold no content of their own.
constexpr std::array<std::string_view, 11> kRangeMarks{
    "moveFromRangeStart",        "moveFromRangeEnd",
    "moveToRangeStart",          "moveToRangeEnd",
    "customXmlInsRangeStart",    "customXmlInsRangeEnd",
    "customXmlDelRangeEnd",      "customXmlMoveFromRangeStart",
    "customXmlMoveFromRangeEnd", "customXmlMoveToRangeStart",
    "customXmlMoveToRangeEnd"};
// Attributes that name or date a person, wherever Word puts them.
constexpr std::array<std::string_view, 6> kPersonalAttributes{"author",  "initials", "date",
                                                              "dateUtc", "userId",   "providerId"};
// Elements whose ins and del children mark the element's own insertion or
// deletion (a paragraph mark, a table row, a numbering) rather than enclose content.
constexpr std::array<std::string_view, 4> kPropertyElements{"rPr", "trPr", "numPr", "tcPr"};

class PartCleaner {
public:
    explicit PartCleaner(OfficeFindings& findings) : findings_(findings) {}

    bool clean(xmlNode* root) {
        for_each_element(root, [&](xmlNode* element, ElementWalk& walk) { visit(element, walk); });
        return changed_;
    }

private:
    void visit(xmlNode* element, ElementWalk& walk) {
        // The records of a change read its author and date before they go.
        if (is_word(element)) {
            visit_word(element, walk);
        } else if (is_element(element, {kAbsolutePath}, "absPath")) {
            findings_.add(texts::HIDDEN_LOCATION, texts::HIDDEN_TAG_PATH,
                          attribute(element, "", "url").value_or(""));
            remove_with_empty_alternative(element, walk);
        }
        strip_attributes(element);
    }

    void visit_word(xmlNode* element, ElementWalk& walk) {
        auto name = local_name(element);
        if (among(kCommentMarks, name)) {
            xmlNode* run = element->parent;
            take(element, walk);
            // A run that only held the reference is left with its formatting alone.
            if (run && is_word(run) && local_name(run) == "r" &&
                std::ranges::all_of(child_elements(run),
                                    [](xmlNode* child) { return local_name(child) == "rPr"; }))
                walk.remove(run);
        } else if (name == "tr" && row_is_deleted(element)) {
            record_change(element);
            list_deleted_text(element);
            take(element, walk);
        } else if (name == "ins" || name == "moveTo") {
            record_change(element);
            if (marks_its_parent(element))
                take(element, walk);
            else
                unwrap(element, walk);
        } else if (name == "del" || name == "moveFrom") {
            record_change(element);
            if (!marks_its_parent(element)) list_deleted_text(element);
            take(element, walk);
        } else if (among(kChangeRecords, name)) {
            record_change(element);
            take(element, walk);
        } else if (among(kRangeMarks, name)) {
            take(element, walk);
        } else if (name == "rsids") {
            for (xmlNode* child : child_elements(element))
                if (auto value = attribute(child, namespace_of(child), "val"))
                    findings_.session_ids.insert(*value);
            take(element, walk);
        } else if (name == "docVars") {
            for (xmlNode* variable : child_elements(element))
                findings_.add(texts::HIDDEN_VARIABLES, texts::HIDDEN_TAG_TEXT,
                              attribute(variable, namespace_of(variable), "name").value_or("") +
                                  ": " +
                                  attribute(variable, namespace_of(variable), "val").value_or(""));
            take(element, walk);
        } else if (name == "mailMerge") {
            list_mail_merge(element);
            take(element, walk);
        } else if (name == "attachedTemplate") {
            // Its path is the relationship's target, listed with the relationship.
            take(element, walk);
        }
    }

    // A mail merge names its data source (a connection string with the
    // file's path, a data link file) and the query that reads it; the
    // sources' own paths are relationships, listed with them.
    void list_mail_merge(xmlNode* mail_merge) {
        for_each_element(mail_merge, [&](xmlNode* element, ElementWalk&) {
            if (!is_word(element)) return;
            auto name = local_name(element);
            auto value = attribute(element, namespace_of(element), "val");
            if (!value) return;
            if (name == "connectString" || name == "udl")
                findings_.add(texts::HIDDEN_MAIL_MERGE, texts::HIDDEN_TAG_DATA_SOURCE, *value);
            else if (name == "query" || name == "table")
                findings_.add(texts::HIDDEN_MAIL_MERGE, texts::HIDDEN_TAG_QUERY, *value);
        });
    }

    // Authors, initials, dates and user ids of Word's elements, and the
    // revision-session ids.
    void strip_attributes(xmlNode* element) {
        int removed = remove_attributes(element, [&](const xmlAttr* item) {
            auto space = namespace_of(item);
            auto name = local_name(item);
            if (!is_word_family(space)) return false;
            if (name.starts_with("rsid")) {
                xmlChar* value = xmlNodeListGetString(element->doc, item->children, 1);
                if (value) findings_.session_ids.insert(reinterpret_cast<const char*>(value));
                xmlFree(value);
                return true;
            }
            return among(kPersonalAttributes, name);
        });
        if (removed > 0) changed_ = true;
    }

    // The element marks its parent's own insertion or deletion.
    static bool marks_its_parent(const xmlNode* element) {
        return element->parent && is_word(element->parent) &&
               among(kPropertyElements, local_name(element->parent));
    }

    static bool row_is_deleted(xmlNode* row) {
        for (xmlNode* child : child_elements(row))
            if (is_word(child) && local_name(child) == "trPr")
                for (xmlNode* mark : child_elements(child))
                    if (is_word(mark) && local_name(mark) == "del") return true;
        return false;
    }

    void record_change(xmlNode* element) {
        auto space = namespace_of(element);
        if (auto author = attribute(element, space, "author"))
            findings_.add(texts::HIDDEN_CHANGES, texts::HIDDEN_TAG_AUTHOR, *author);
        if (auto date = attribute(element, space, "date"))
            findings_.add(texts::HIDDEN_CHANGES, texts::HIDDEN_TAG_DATE, *date);
    }

    void list_deleted_text(xmlNode* element) {
        std::string deleted;
        for_each_element(element, [&](xmlNode* node, ElementWalk&) {
            if (is_word(node) && (local_name(node) == "delText" || local_name(node) == "t"))
                deleted += text_content(node);
        });
        findings_.add(texts::HIDDEN_CHANGES, texts::HIDDEN_TAG_DELETED_TEXT, deleted);
    }

    // Removed while the attributes were still read: the elements' records
    // go before they do.
    void take(xmlNode* element, ElementWalk& walk) {
        walk.remove(element);
        changed_ = true;
    }
    void unwrap(xmlNode* element, ElementWalk& walk) {
        walk.unwrap(element);
        changed_ = true;
    }

    // An element inside markup compatibility's choice for newer programs:
    // a choice left empty goes with its whole alternative, whose fallback
    // (if any) says the same for older ones.
    void remove_with_empty_alternative(xmlNode* element, ElementWalk& walk) {
        xmlNode* choice = element->parent;
        take(element, walk);
        if (choice && is_element(choice, {kMarkupCompatibility}, "Choice") &&
            child_elements(choice).empty() && choice->parent &&
            is_element(choice->parent, {kMarkupCompatibility}, "AlternateContent"))
            walk.remove(choice->parent);
    }

    OfficeFindings& findings_;
    bool changed_ = false;
};

// An element that only referred to a removed part (a slide's link to its
// comments, a sheet's to its printer settings) is left empty by the loss of
// its reference: it goes, and so do extension lists it leaves empty.
bool remove_emptied_references(xmlNode* root, const std::set<std::string>& dropped) {
    if (dropped.empty()) return false;
    bool changed = false;
    for_each_element(root, [&](xmlNode* element, ElementWalk& walk) {
        bool referenced = false;
        remove_attributes(element, [&](const xmlAttr* item) {
            auto space = namespace_of(item);
            if (space != opc::kReferenceNamespace && space != kReferenceStrict) return false;
            xmlChar* value = xmlNodeListGetString(element->doc, item->children, 1);
            bool drop = value && dropped.contains(reinterpret_cast<const char*>(value));
            xmlFree(value);
            referenced |= drop;
            return drop;
        });
        if (!referenced) return;
        changed = true;
        if (element->properties || element->children) return;
        xmlNode* parent = element->parent;
        walk.remove(element);
        while (parent && parent != root && child_elements(parent).empty() &&
               (local_name(parent) == "ext" || local_name(parent) == "extLst")) {
            xmlNode* up = parent->parent;
            walk.remove(parent);
            parent = up;
        }
    });
    return changed;
}

}  // namespace

bool clean_office_part(xmlNode* root, const std::set<std::string>& dropped_relationships,
                       OfficeFindings& findings) {
    bool changed = remove_emptied_references(root, dropped_relationships);
    changed |= PartCleaner(findings).clean(root);
    return changed;
}

void collect_bound_store_items(xmlNode* root, std::set<std::string>& ids) {
    for_each_element(root, [&](xmlNode* element, ElementWalk&) {
        if (!is_word(element) || local_name(element) != "dataBinding") return;
        if (auto id = attribute(element, namespace_of(element), "storeItemID"))
            ids.insert(ascii_lower(*id));
    });
}

void list_people_dates_and_texts(xmlNode* root, std::string_view group, OfficeFindings& findings) {
    const bool people = group == texts::HIDDEN_PEOPLE;
    for_each_element(root, [&](xmlNode* element, ElementWalk&) {
        auto name = local_name(element);
        for (const xmlAttr* item = element->properties; item; item = item->next) {
            auto attribute_name = local_name(item);
            xmlChar* raw = xmlNodeListGetString(element->doc, item->children, 1);
            std::string value = raw ? reinterpret_cast<const char*>(raw) : "";
            xmlFree(raw);
            if (attribute_name == "author" || attribute_name == "displayName" ||
                attribute_name == "userName" ||
                (attribute_name == "name" && (name == "cmAuthor" || name == "author")))
                findings.add(group, people ? texts::HIDDEN_TAG_NAME : texts::HIDDEN_TAG_AUTHOR,
                             value);
            else if (attribute_name == "initials")
                findings.add(group, texts::HIDDEN_TAG_INITIALS, value);
            else if (attribute_name == "userId")
                findings.add(group, texts::HIDDEN_TAG_USER_ID, value);
            else if (attribute_name == "date" || attribute_name == "dateUtc" ||
                     attribute_name == "dt" || attribute_name == "dT" ||
                     attribute_name == "dateTime" || attribute_name == "created")
                findings.add(group, texts::HIDDEN_TAG_DATE, value);
        }
        // A spreadsheet's list of comment authors, and the comments' texts.
        if (name == "author" && child_elements(element).empty())
            findings.add(group, texts::HIDDEN_TAG_AUTHOR, text_content(element));
        else if (name == "comment" || name == "threadedComment" || name == "cm")
            findings.add(group, texts::HIDDEN_TAG_TEXT, text_content(element));
    });
}

void list_core_properties(xmlNode* root, OfficeFindings& findings) {
    struct Field {
        std::string_view element;
        std::string_view tag;
    };
    static constexpr std::array<Field, 11> kFields{{
        {"creator", texts::HIDDEN_TAG_AUTHOR},
        {"lastModifiedBy", texts::HIDDEN_TAG_LAST_MODIFIED_BY},
        {"created", texts::HIDDEN_TAG_CREATED},
        {"modified", texts::HIDDEN_TAG_MODIFIED},
        {"lastPrinted", texts::HIDDEN_TAG_PRINTED},
        {"title", texts::HIDDEN_TAG_TITLE},
        {"subject", texts::HIDDEN_TAG_SUBJECT},
        {"description", texts::HIDDEN_TAG_DESCRIPTION},
        {"keywords", texts::HIDDEN_TAG_KEYWORDS},
        {"category", texts::HIDDEN_TAG_TEXT},
        {"contentStatus", texts::HIDDEN_TAG_TEXT},
    }};
    for (xmlNode* element : child_elements(root)) {
        auto found = std::ranges::find(kFields, local_name(element), &Field::element);
        if (found != kFields.end())
            findings.add(texts::HIDDEN_PROPERTIES, found->tag, text_content(element));
    }
}

}  // namespace blanko
