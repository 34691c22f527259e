// Files dropped on the window: native handlers take the web view's drag
// signals over from WebKit and tell the page through the bridge's events
// "drag-enter", "drag-over", "drag-leave" and "drag-drop", each with
// {"paths":[...]}. WebKit never sees a file drop, so the page is never
// navigated to a dropped file.
#pragma once

#include <webkit2/webkit2.h>

namespace blanko {

void take_over_file_drops(WebKitWebView* web_view);

}  // namespace blanko
