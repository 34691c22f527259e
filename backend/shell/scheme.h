// The app's own URI scheme: the page files compiled into the program, served
// to the web view as blanko://localhost/<key>.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

namespace blanko {

inline constexpr std::string_view app_scheme = "blanko";
inline constexpr std::string_view start_address = "blanko://localhost/index.html";

struct PageAsset {
    std::string_view key;            // the path the page asks for
    std::string_view resource_path;  // where the bytes lie in the compiled-in bundle
    std::string_view mime_type;
};

// The asset served for a request path: one of the page files, or the start
// document for any other path.
const PageAsset& page_asset(std::string_view request_path);

// True for an address of the app's own scheme (the scheme compared without
// regard to case, as URI schemes are).
bool is_app_address(std::string_view uri);

// Makes the compiled-in page files and bridge script readable; once, at start.
void register_page_resources();

// Puts a compiled-in script into the app's own pages (top frame only) before
// any of their scripts runs.
void add_app_page_script(WebKitUserContentManager* content_manager, std::string_view resource_path);

// Serves the page files under the app's scheme in this context, as a secure
// scheme whose pages may load their own module scripts.
void register_app_scheme(WebKitWebContext* context);

}  // namespace blanko
