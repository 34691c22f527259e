// The edits of one XML part of an Office document: comment marks removed,
// tracked changes accepted, authors, initials, dates, user ids and
// revision-session ids taken off every element, document variables, the
// attached template, the saved-in folder and references to removed parts
// dropped. Each edit lists what it removes.
#pragma once

#include <libxml/tree.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "blanko.h"

namespace blanko {

struct OfficeFindings {
    std::vector<MetaItem> entries;
    // Revision-session ids, listed once for the whole package by their number.
    std::set<std::string> session_ids;
    void add(std::string_view group, std::string_view tag, std::string value) {
        entries.push_back(MetaItem{
            .group = std::string(group), .tag = std::string(tag), .value = std::move(value)});
    }
};

// Cleans the part below `root` in place; `dropped_relationships` are the ids
// of the part's relationships that lead to removed parts. Whether anything
// changed.
bool clean_office_part(xmlNode* root, const std::set<std::string>& dropped_relationships,
                       OfficeFindings& findings);

// The data stores that content controls are bound to (their ids in lower case).
void collect_bound_store_items(xmlNode* root, std::set<std::string>& ids);

// What a part that is left out whole holds (comments, people, revision
// records): names, initials, user ids, dates and comment texts, in `group`.
void list_people_dates_and_texts(xmlNode* root, std::string_view group, OfficeFindings& findings);

// What a part of core properties says: author, dates, title and the rest.
void list_core_properties(xmlNode* root, OfficeFindings& findings);

}  // namespace blanko
