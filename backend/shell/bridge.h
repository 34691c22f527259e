// The page's one door to the program: window.blanko.invoke(command, args) and
// window.blanko.listen(event, handler), put into the app's own pages at
// document start, with calls answered from the command table.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "blanko.h"
#include "commands.h"
#include "worker.h"

namespace blanko {

struct Bridge {
    AppHandle app;
    Services services;
    SerialWorker* worker;     // runs the serial commands, in arrival order
    WebKitWebView* web_view;  // whose page may call; set once the view exists, cleared when it goes
};

// Adds the bridge script and the call handler to the content manager that
// the web view will be made with. `bridge` must outlive the web view.
void install_bridge(WebKitUserContentManager* content_manager, Bridge* bridge);

// Delivers an event to the page's listeners; `payload_json` is a JSON text.
// Nothing is sent to a page that is not the app's own.
void emit_event(WebKitWebView* web_view, std::string_view event, std::string_view payload_json);

// The progress of the serial commands as "progress" events to the page:
// told on the command's thread, sent from the main thread.
CommandProgress progress_events(const Bridge* bridge);

}  // namespace blanko
