/*
 * Turns each navigation or new-window request from WebKit into a plain Navigation value, judges it
 * and carries out the verdict on the same decision object. The judging makes no WebKit calls and
 * keeps no state, so a verdict depends on that value alone. The signal handler must be connected
 * before the first load for that load to be judged.
 */
#include "navigation.h"

#include <gtk/gtk.h>

#include <array>
#include <string>

#include "scheme.h"

namespace blanko {

namespace {

bool has_external_scheme(std::string_view uri) {
    constexpr std::array schemes{"http", "https", "mailto", "tel"};
    // The view need not end in NUL, hence the copy. Text without a valid scheme gives null and
    // counts as not external.
    g_autofree char* scheme = g_uri_parse_scheme(std::string(uri).c_str());
    if (!scheme) return false;
    for (const char* external : schemes)
        if (g_ascii_strcasecmp(scheme, external) == 0) return true;
    return false;
}

// The result's uri only borrows the request's text, so use it while the decision is alive. A link
// followed by keyboard or middle button counts as Other.
Navigation navigation_of(WebKitNavigationAction* action, Target target) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const bool link_click =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    const guint modifiers = webkit_navigation_action_get_modifiers(action);
    return Navigation{
        .uri = webkit_uri_request_get_uri(request),
        .target = target,
        .trigger = link_click && webkit_navigation_action_get_mouse_button(action) == 1
                       ? Trigger::PrimaryButtonClick
                       : Trigger::Other,
        .modifiers = (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) ? Modifiers::ControlOrShift
                                                                       : Modifiers::None,
    };
}

void open_externally(WebKitWebView* web_view, std::string_view uri) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(web_view));
    // A view outside a window is its own toplevel; the call then gets no parent window.
    GtkWindow* window = GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
    // A missing handler is the desktop's matter; the page stays as it is.
    gtk_show_uri_on_window(window, std::string(uri).c_str(), GDK_CURRENT_TIME, nullptr);
}

gboolean decide_policy_cb(WebKitWebView* web_view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    // Responses carry no navigation action, so the cast below would not fit them; FALSE leaves
    // them to WebKit's default.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    const Target target = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? Target::NewWindow
                                                                                : Target::SameView;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const Navigation navigation = navigation_of(action, target);
    switch (judge_navigation(navigation)) {
    case NavigationVerdict::Allow: webkit_policy_decision_use(decision); break;
    case NavigationVerdict::OpenExternally:
        webkit_policy_decision_ignore(decision);
        open_externally(web_view, navigation.uri);
        break;
    case NavigationVerdict::Refuse: webkit_policy_decision_ignore(decision); break;
    }
    // The decision is already settled, so TRUE keeps further handlers from deciding it again.
    return TRUE;
}

}  // namespace

NavigationVerdict judge_navigation(const Navigation& navigation) {
    const bool opens_new_window =
        navigation.target == Target::NewWindow || navigation.modifiers == Modifiers::ControlOrShift;
    // This must precede the new-window refusal. Ctrl+click on an https link gives OpenExternally;
    // a plain click on it in the same view gives Refuse.
    if (navigation.trigger == Trigger::PrimaryButtonClick && opens_new_window &&
        has_external_scheme(navigation.uri))
        return NavigationVerdict::OpenExternally;
    // Even the app's own addresses get no second window.
    if (navigation.target == Target::NewWindow) return NavigationVerdict::Refuse;
    return is_app_address(navigation.uri) ? NavigationVerdict::Allow : NavigationVerdict::Refuse;
}

void guard_navigation(WebKitWebView* web_view) {
    g_signal_connect(web_view, "decide-policy", G_CALLBACK(decide_policy_cb), nullptr);
}

}  // namespace blanko
