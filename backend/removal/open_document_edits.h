// The edits of one XML part of an OpenDocument: the document's properties
// emptied; comments removed; tracked changes accepted; fields that show the
// author or the properties settled; revision-session ids, printer settings
// and the data source taken out of the settings. Each edit lists what it
// removes.
#pragma once

#include <libxml/tree.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "blanko.h"

namespace blanko {

namespace odf {

inline constexpr std::string_view kOffice = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
inline constexpr std::string_view kManifest = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";

}  // namespace odf

struct DocumentFindings {
    std::vector<MetaItem> entries;
    // Revision-session ids, listed once for the whole package by their number.
    std::set<std::string> session_ids;
    void add(std::string_view group, std::string_view tag, std::string value) {
        entries.push_back(MetaItem{
            .group = std::string(group), .tag = std::string(tag), .value = std::move(value)});
    }
};

// Leaves the properties' root with one empty office:meta element: a sound
// meta.xml that says nothing.
void empty_document_meta(xmlDoc* meta);

// What a properties part says: authors, dates, title and the rest.
void list_document_meta(xmlNode* root, DocumentFindings& findings);

// Cleans a content or styles part in place; whether anything changed.
bool clean_document_part(xmlNode* root, DocumentFindings& findings);

// Cleans a settings part in place; whether anything changed.
bool clean_settings_part(xmlNode* root, DocumentFindings& findings);

// What a list of stored versions says: who saved each, when, and why.
void list_stored_versions(xmlNode* root, DocumentFindings& findings);

// Who signed the document and when.
void list_signatures(xmlNode* root, DocumentFindings& findings);

}  // namespace blanko
