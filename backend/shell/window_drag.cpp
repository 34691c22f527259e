#include "window_drag.h"

#include <memory>
#include <string>
#include <string_view>

#include "scheme.h"

namespace blanko {

namespace {

constexpr const char* handler_name = "blankoWindow";

struct EventFree {
    void operator()(GdkEvent* event) const { gdk_event_free(event); }
};

// The primary-button press that the page's request refers to. The page's
// message comes after the press has reached the view, so the press is kept
// here: moving the window needs its position and time.
struct DragState {
    WebKitWebView* web_view;
    GtkWindow* window;
    WebKitUserContentManager* content_manager;
    gulong message_handler = 0;
    std::unique_ptr<GdkEvent, EventFree> press;
    bool released = true;
};

gboolean button_press_cb(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto& state = *static_cast<DragState*>(data);
    if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
    state.press.reset(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
    state.released = false;
    return FALSE;  // the page still gets the press
}

gboolean button_release_cb(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto& state = *static_cast<DragState*>(data);
    if (event->button == GDK_BUTTON_PRIMARY) state.released = true;
    return FALSE;
}

void start_move(DragState& state) {
    // A click that is over before its message arrives moves nothing; starting
    // the move then would make the window follow the pointer until the next click.
    if (!state.press || state.released) return;
    const GdkEventButton& press = state.press->button;
    gtk_window_begin_move_drag(state.window, static_cast<gint>(press.button),
                               static_cast<gint>(press.x_root), static_cast<gint>(press.y_root),
                               press.time);
    // The window manager (or GDK) owns the pointer until the button goes up,
    // so the view never sees that release.
    state.released = true;
}

void toggle_maximized(GtkWindow* window) {
    if (gtk_window_is_maximized(window))
        gtk_window_unmaximize(window);
    else
        gtk_window_maximize(window);
}

void message_cb(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto& state = *static_cast<DragState*>(data);
    JSCValue* message = webkit_javascript_result_get_js_value(result);
    const char* uri = webkit_web_view_get_uri(state.web_view);
    if (!uri || !is_app_address(uri) || !jsc_value_is_string(message)) return;
    g_autofree char* text = jsc_value_to_string(message);
    const std::string_view request = text;
    if (request == "start-move")
        start_move(state);
    else if (request == "toggle-maximize")
        toggle_maximized(state.window);
}

void free_drag_state(gpointer data, GObject*) {
    auto* state = static_cast<DragState*>(data);
    g_signal_handler_disconnect(state->content_manager, state->message_handler);
    delete state;
}

}  // namespace

void install_window_drag(WebKitUserContentManager* content_manager) {
    add_app_page_script(content_manager, "/app/blanko/shell/window_drag.js");
    webkit_user_content_manager_register_script_message_handler(content_manager, handler_name);
}

void connect_window_drag(WebKitUserContentManager* content_manager, WebKitWebView* web_view,
                         GtkWindow* window) {
    auto* state =
        new DragState{.web_view = web_view, .window = window, .content_manager = content_manager};
    g_signal_connect(web_view, "button-press-event", G_CALLBACK(button_press_cb), state);
    g_signal_connect(web_view, "button-release-event", G_CALLBACK(button_release_cb), state);
    const std::string signal = std::string("script-message-received::") + handler_name;
    state->message_handler =
        g_signal_connect(content_manager, signal.c_str(), G_CALLBACK(message_cb), state);
    g_object_weak_ref(G_OBJECT(web_view), free_drag_state, state);
}

}  // namespace blanko
