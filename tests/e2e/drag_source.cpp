// A small window that offers the files of one folder, or one file or folder
// itself, as a file drag (text/uri-list), for the drag-and-drop tests:
// xdotool presses the mouse on it and moves to Blanko's window. The names are
// taken as raw bytes, so a name that is not valid UTF-8 travels the way a
// file manager sends it.
#include <dirent.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> uris_of(const std::vector<std::string>& paths) {
    std::vector<std::string> uris;
    for (const auto& path : paths) {
        g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
        if (uri) uris.emplace_back(uri);
    }
    return uris;
}

// The entries of `folder`, sorted by their bytes.
std::vector<std::string> folder_entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* directory = opendir(folder.c_str())) {
        while (dirent* entry = readdir(directory)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(directory);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> paths;
    for (const auto& name : names) {
        g_autofree char* path = g_build_filename(folder.c_str(), name.c_str(), nullptr);
        paths.emplace_back(path);
    }
    return paths;
}

void drag_data_get_cb(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint,
                      gpointer data) {
    const auto& uris = *static_cast<std::vector<std::string>*>(data);
    std::vector<char*> list;
    for (const auto& uri : uris) list.push_back(const_cast<char*>(uri.c_str()));
    list.push_back(nullptr);
    gtk_selection_data_set_uris(selection, list.data());
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc != 4) {
        g_printerr("usage: drag_source FOLDER|FILE X Y\n");
        return 2;
    }
    // A path that ends in a slash offers the folder's entries; any other path
    // offers itself.
    const std::string offered = argv[1];
    auto uris = uris_of(offered.ends_with('/') ? folder_entries(offered)
                                               : std::vector<std::string>{offered});
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Ziehquelle");
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
    gtk_window_move(GTK_WINDOW(window), std::stoi(argv[2]), std::stoi(argv[3]));
    GtkWidget* area = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(area), gtk_label_new("Dateien ziehen"));
    gtk_container_add(GTK_CONTAINER(window), area);
    gtk_drag_source_set(area, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_source_add_uri_targets(area);
    g_signal_connect(area, "drag-data-get", G_CALLBACK(drag_data_get_cb), &uris);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
