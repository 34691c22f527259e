// Window-drag regions of the page: elements marked data-window-drag move the
// window when pressed and dragged, and maximise it on a double click.
#pragma once

#include <webkit2/webkit2.h>

namespace blanko {

// Adds the page's side of the drag regions to the content manager that the
// web view will be made with.
void install_window_drag(WebKitUserContentManager* content_manager);

// Moves `window` on the requests of the page in `web_view`; once the view exists.
void connect_window_drag(WebKitUserContentManager* content_manager, WebKitWebView* web_view,
                         GtkWindow* window);

}  // namespace blanko
