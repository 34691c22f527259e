/*
 * Lets a WebDriver session control the window that already exists. allow_automation() permits
 * sessions on the context; when one starts, it is told the program's name and version and gets a
 * handler that answers its request for a view. The same web view pointer travels through both
 * signals as their user data.
 */
#include "automation.h"

#include <string>

#include "configuration.h"

namespace blanko {

namespace {

WebKitWebView* create_web_view_cb(WebKitAutomationSession*, gpointer data) {
    // The session drives the one window there is rather than opening another.
    return WEBKIT_WEB_VIEW(data);
}

void automation_started_cb(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(product_name).c_str());
    webkit_application_info_set_version(info, product_version_numbers.major,
                                        product_version_numbers.minor,
                                        product_version_numbers.micro);
    webkit_automation_session_set_application_info(session, info);
    // The session holds its own reference, so the one from webkit_application_info_new is released
    // here.
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(create_web_view_cb), data);
}

}  // namespace

void allow_automation(WebKitWebContext* context, WebKitWebView* web_view) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(automation_started_cb), web_view);
}

}  // namespace blanko
