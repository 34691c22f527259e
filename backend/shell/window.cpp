#include "window.h"

#include <string>

namespace blanko {

namespace {

// There is no blurred window material here, and a transparent window would
// show the desktop sharp behind the page's text. So the view is filled with
// an opaque dark colour close to the material's, under the page's own
// transparent background: the page reads the same with or without a
// compositor.
void paint_background(GtkWidget* window, WebKitWebView* web_view,
                      const WindowConfiguration& configuration) {
    const Colour& colour = configuration.background;
    const GdkRGBA background{.red = colour.red / 255.0,
                             .green = colour.green / 255.0,
                             .blue = colour.blue / 255.0,
                             .alpha = 1.0};
    webkit_web_view_set_background_color(web_view, &background);
    // The window itself in the same colour, so that the frames before the
    // page's first do not flash in the desktop theme's light grey.
    g_autofree char* css = g_strdup_printf("window { background-color: #%02x%02x%02x; }",
                                           colour.red, colour.green, colour.blue);
    g_autoptr(GtkCssProvider) provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                   GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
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
    paint_background(window, web_view, configuration);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web_view));
    return AppWindow{.window = GTK_WINDOW(window), .web_view = web_view};
}

}  // namespace blanko
