// The application's one window: a GTK window holding the web view that shows
// the page on an opaque dark background, behind the page's own tint.
#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <string>
#include <string_view>

#include "configuration.h"

namespace blanko {

// Whether WebDriver may drive the web view (tests only, "--automation").
enum class Automation { Off, On };

struct AppWindow {
    GtkWindow* window;
    WebKitWebView* web_view;
};

// Makes the window and its web view as configured; not yet shown.
AppWindow create_window(const WindowConfiguration& configuration, WebKitWebContext* context,
                        WebKitUserContentManager* content_manager, Automation automation);

// The windows of the application by their labels.
class WindowRegistry {
public:
    void add(std::string_view label, GtkWindow* window) { windows_[std::string(label)] = window; }
    GtkWindow* find(std::string_view label) const {
        auto found = windows_.find(std::string(label));
        return found == windows_.end() ? nullptr : found->second;
    }

private:
    std::map<std::string, GtkWindow*, std::less<>> windows_;
};

}  // namespace blanko
