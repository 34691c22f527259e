// Paths handed to the page by the window: dropped URI lists and the open
// dialog's choice, turned into the texts the commands take.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace blanko {

// The local paths of a text/uri-list, in its order. Entries that are not
// file URIs (or not local ones) are left out. Each path keeps its exact
// bytes, UTF-8 or not: the JSON text the page gets carries bytes that are no
// UTF-8 in a form that comes back as the same bytes.
std::vector<std::string> paths_from_uri_list(std::string_view uri_list);

// The open dialog's file names (raw bytes, in the dialog's order), kept exactly.
std::vector<std::string> paths_from_file_names(const std::vector<std::string>& file_names);

// The payload of the drag events: {"paths":[...]}.
std::string paths_payload(const std::vector<std::string>& paths);

}  // namespace blanko
