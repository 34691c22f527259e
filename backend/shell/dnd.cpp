#include "dnd.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "bridge.h"
#include "paths.h"

namespace blanko {

namespace {

// The state of the drag over the view. GTK 3 has one drag at a time.
struct DropState {
    WebKitWebView* web_view;
    bool inside = false;        // drag-enter sent, drag-leave not yet
    bool drop_pending = false;  // dropped; waiting for the URI list
    guint leave_source = 0;     // the deferred drag-leave
    std::vector<std::string> paths;
};

GdkAtom uri_list_atom() {
    return gdk_atom_intern_static_string("text/uri-list");
}

bool offers_uri_list(GdkDragContext* context) {
    for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next)
        if (GDK_POINTER_TO_ATOM(target->data) == uri_list_atom()) return true;
    return false;
}

void emit(DropState& state, const char* event) {
    emit_event(state.web_view, event, paths_payload(state.paths));
}

void cancel_pending_leave(DropState& state) {
    if (state.leave_source) g_source_remove(state.leave_source);
    state.leave_source = 0;
}

gboolean deferred_leave_cb(gpointer data) {
    auto& state = *static_cast<DropState*>(data);
    state.leave_source = 0;
    if (state.inside) emit(state, "drag-leave");
    state = DropState{.web_view = state.web_view};
    return G_SOURCE_REMOVE;
}

gboolean drag_motion_cb(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                        gpointer data) {
    auto& state = *static_cast<DropState*>(data);
    if (!offers_uri_list(context)) {
        // Only files may be dropped on the window.
        gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
        return TRUE;
    }
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    cancel_pending_leave(state);
    if (!state.inside) {
        // drag-enter goes out once the paths have arrived (drag-data-received).
        state.inside = true;
        gtk_drag_get_data(widget, context, uri_list_atom(), time);
    } else if (!state.drop_pending) {
        emit(state, "drag-over");
    }
    return TRUE;
}

void drag_leave_cb(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
    auto& state = *static_cast<DropState*>(data);
    g_signal_stop_emission_by_name(widget, "drag-leave");
    // GTK sends drag-leave just before drag-drop as well; only a leave that is
    // not followed by a drop at once reaches the page.
    cancel_pending_leave(state);
    state.leave_source = g_idle_add(deferred_leave_cb, &state);
}

gboolean drag_drop_cb(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                      gpointer data) {
    auto& state = *static_cast<DropState*>(data);
    cancel_pending_leave(state);
    if (!offers_uri_list(context)) {
        gtk_drag_finish(context, FALSE, FALSE, time);
        state = DropState{.web_view = state.web_view};
        return TRUE;
    }
    state.drop_pending = true;
    gtk_drag_get_data(widget, context, uri_list_atom(), time);
    return TRUE;
}

std::string selection_text(GtkSelectionData* selection) {
    const guchar* bytes = gtk_selection_data_get_data(selection);
    const gint length = gtk_selection_data_get_length(selection);
    if (!bytes || length <= 0) return {};
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

void drag_data_received_cb(GtkWidget* widget, GdkDragContext* context, gint, gint,
                           GtkSelectionData* selection, guint, guint time, gpointer data) {
    auto& state = *static_cast<DropState*>(data);
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    state.paths = paths_from_uri_list(selection_text(selection));
    if (state.drop_pending) {
        if (!state.inside) emit(state, "drag-enter");
        emit(state, "drag-drop");
        gtk_drag_finish(context, TRUE, FALSE, time);
        state = DropState{.web_view = state.web_view};
        return;
    }
    if (state.inside) emit(state, "drag-enter");
}

// WebKit takes drops in the view's class handlers, which run after ours: ours
// end each emission (returning TRUE or stopping it), so WebKit never sees a
// file drop. Builds that connect their drop handlers when the view is made
// instead would run them before ours, so any such handlers are blocked too.
void block_webkit_handlers(WebKitWebView* web_view, const char* signal) {
    const guint signal_id = g_signal_lookup(signal, GTK_TYPE_WIDGET);
    g_signal_handlers_block_matched(web_view, G_SIGNAL_MATCH_ID, signal_id, 0, nullptr, nullptr,
                                    nullptr);
}

void free_drop_state(gpointer data, GObject*) {
    auto* state = static_cast<DropState*>(data);
    cancel_pending_leave(*state);
    delete state;
}

}  // namespace

void take_over_file_drops(WebKitWebView* web_view) {
    for (const char* signal : {"drag-motion", "drag-leave", "drag-drop", "drag-data-received"})
        block_webkit_handlers(web_view, signal);
    auto* state = new DropState{.web_view = web_view};
    g_signal_connect(web_view, "drag-motion", G_CALLBACK(drag_motion_cb), state);
    g_signal_connect(web_view, "drag-leave", G_CALLBACK(drag_leave_cb), state);
    g_signal_connect(web_view, "drag-drop", G_CALLBACK(drag_drop_cb), state);
    g_signal_connect(web_view, "drag-data-received", G_CALLBACK(drag_data_received_cb), state);
    g_object_weak_ref(G_OBJECT(web_view), free_drop_state, state);
}

}  // namespace blanko
