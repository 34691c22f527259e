#include "window.h"

#include <string>

namespace blanko {

namespace {

// An RGBA visual lets the window itself be transparent where the page is;
// without one (no compositing possible) the window stays opaque.
void make_transparent(GtkWidget* window, WebKitWebView* web_view) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
        gtk_widget_set_visual(window, visual);
    gtk_widget_set_app_paintable(window, TRUE);
    const GdkRGBA clear{.red = 0, .green = 0, .blue = 0, .alpha = 0};
    webkit_web_view_set_background_color(web_view, &clear);
}

}  // namespace

AppWindow create_window(const WindowConfiguration& configuration, WebKitWebContext* context,
                        WebKitUserContentManager* content_manager, Automation automation) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), std::string(configuration.title).c_str());
    gtk_window_set_icon_name(GTK_WINDOW(window), std::string(application_identifier).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), configuration.width, configuration.height);
    GdkGeometry minimum{.min_width = configuration.minimum_width,
                        .min_height = configuration.minimum_height};
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &minimum, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
    gtk_window_set_decorated(GTK_WINDOW(window), TRUE);

    // Automation control can only be chosen when the view is made.
    auto* web_view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content_manager,
        "is-controlled-by-automation", automation == Automation::On, nullptr));
    make_transparent(window, web_view);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web_view));
    return AppWindow{.window = GTK_WINDOW(window), .web_view = web_view};
}

}  // namespace blanko
