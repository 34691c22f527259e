#include "paths.h"

#include <glib.h>

#include "system/json_text.h"

namespace blanko {

namespace {

// A file URI names a file of this machine when it has no host, "localhost" or
// this machine's own name; "file://server/share" would be another machine's.
bool is_local_host(const char* host) {
    return !host || !*host || g_strcmp0(host, "localhost") == 0 ||
           g_strcmp0(host, g_get_host_name()) == 0;
}

}  // namespace

std::vector<std::string> paths_from_uri_list(std::string_view uri_list) {
    // g_uri_list_extract_uris wants a NUL-terminated text.
    std::string list(uri_list);
    g_auto(GStrv) uris = g_uri_list_extract_uris(list.c_str());
    std::vector<std::string> paths;
    for (char** uri = uris; uri && *uri; ++uri) {
        g_autofree char* host = nullptr;
        g_autofree char* file_name = g_filename_from_uri(*uri, &host, nullptr);
        if (file_name && is_local_host(host)) paths.push_back(file_name);
    }
    return paths;
}

std::vector<std::string> paths_from_file_names(const std::vector<std::string>& file_names) {
    return file_names;
}

std::string paths_payload(const std::vector<std::string>& paths) {
    std::string out = R"({"paths":[)";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0) out.push_back(',');
        append_json_string(out, paths[i]);
    }
    return out + "]}";
}

}  // namespace blanko
