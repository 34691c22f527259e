#include "app.h"

#include <glib-unix.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "automation.h"
#include "bridge.h"
#include "dialogs.h"
#include "dnd.h"
#include "navigation.h"
#include "reading/report_cache.h"
#include "scheme.h"
#include "system/platform.h"
#include "system/warm_sessions.h"
#include "texts.h"
#include "window.h"
#include "window_drag.h"
#include "worker.h"

namespace blanko {

namespace {

constexpr int fatal_start_status = 101;

[[noreturn]] void fail_to_start(std::string_view reason) {
    std::cerr << texts::START_FAILED << reason << '\n';
    std::exit(fatal_start_status);
}

Automation automation_option(int argc, char** argv) {
    Automation automation = Automation::Off;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--automation")
            automation = Automation::On;
        else
            std::cerr << texts::UNKNOWN_PROGRAM_ARGUMENT << argument << '\n';
    }
    return automation;
}

// Runs once the windows exist. The translucent material behind the page is
// an AppKit view on macOS; a GTK window has no AppKit handle, so on this
// platform the hook finds the window and leaves it as it is: the window's own
// dark background stands in for the material.
void run_startup_hook(const WindowRegistry& windows) {
    GtkWindow* window = windows.find(main_window.label);
    if (!window) return;
}

// A request to end (logout, kill, Ctrl+C) closes the window the way the user
// would, so the program still lets a running read or clean finish. `data`
// points at the window, which is cleared once it is gone.
gboolean close_on_signal_cb(gpointer data) {
    if (auto* window = *static_cast<GtkWidget**>(data)) gtk_widget_destroy(window);
    return G_SOURCE_CONTINUE;
}

// Watches for SIGTERM and SIGINT while the loop runs; gives the sources to
// remove once it has ended. `open_window` is cleared when the window is gone.
std::array<guint, 2> close_window_on_end_requests(GtkWidget** open_window) {
    g_object_add_weak_pointer(G_OBJECT(*open_window), reinterpret_cast<gpointer*>(open_window));
    return {g_unix_signal_add(SIGTERM, close_on_signal_cb, open_window),
            g_unix_signal_add(SIGINT, close_on_signal_cb, open_window)};
}

// Everything the page relies on of the window besides the bridge itself.
void connect_window(const AppWindow& window, Bridge& bridge, WebKitWebContext* context,
                    WebKitUserContentManager* content_manager, Automation automation) {
    bridge.web_view = window.web_view;
    g_object_add_weak_pointer(G_OBJECT(window.web_view),
                              reinterpret_cast<gpointer*>(&bridge.web_view));
    bridge.services.progress = progress_events(&bridge);
    bridge.services.pick_files = [parent = window.window] {
        return pick_files_with_dialog(parent);
    };
    guard_navigation(window.web_view);
    take_over_file_drops(window.web_view);
    connect_window_drag(content_manager, window.web_view, window.window);
    if (automation == Automation::On) allow_automation(context, window.web_view);
    g_signal_connect(window.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
}

}  // namespace

int run(int argc, char** argv, UpdaterSettings updater) {
    platform::reuse_file_buffers();
    const Automation automation = automation_option(argc, argv);
    g_set_prgname(std::string(application_identifier).c_str());
    g_set_application_name(std::string(product_name).c_str());
    if (!gtk_init_check(nullptr, nullptr)) fail_to_start("keine grafische Anzeige erreichbar");
    register_page_resources();

    // Made before the worker, so that it closes its sessions after the last call.
    WarmSessions warm_sessions;
    ReportCache reports;
    auto worker = SerialWorker::start();
    if (!worker) fail_to_start(worker.error());

    // An ephemeral context keeps nothing on disk between runs.
    g_autoptr(WebKitWebContext) context = webkit_web_context_new_ephemeral();
    register_app_scheme(context);
    g_autoptr(WebKitUserContentManager) content_manager = webkit_user_content_manager_new();
    Bridge bridge{
        .app = AppHandle{.resource_dir = resource_dir_of_running_executable(),
                         .updater = std::move(updater)},
        .worker = &*worker,
    };
    bridge.services.start_session = warm_sessions.starter();
    bridge.services.reports = &reports;
    install_bridge(content_manager, &bridge);
    install_window_drag(content_manager);

    const AppWindow window = create_window(main_window, context, content_manager, automation);
    connect_window(window, bridge, context, content_manager, automation);
    GtkWidget* open_window = GTK_WIDGET(window.window);
    const auto end_request_sources = close_window_on_end_requests(&open_window);

    WindowRegistry windows;
    windows.add(main_window.label, window.window);
    webkit_web_view_load_uri(window.web_view, std::string(start_address).c_str());
    gtk_widget_show_all(GTK_WIDGET(window.window));
    run_startup_hook(windows);

    gtk_main();
    // From here a second request to end takes effect at once.
    for (guint source : end_request_sources) g_source_remove(source);
    worker->finish();
    return 0;
}

}  // namespace blanko
