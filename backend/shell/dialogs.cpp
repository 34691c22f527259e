#include "dialogs.h"

#include <future>
#include <memory>

#include "paths.h"
#include "texts.h"
#include "worker.h"

namespace blanko {

namespace {

struct DialogRequest {
    GtkWindow* parent;
    std::promise<std::vector<std::string>> chosen;
};

std::vector<std::string> chosen_file_names(GtkFileChooser* chooser) {
    std::vector<std::string> names;
    struct FreeNames {
        void operator()(GSList* list) const { g_slist_free_full(list, g_free); }
    };
    std::unique_ptr<GSList, FreeNames> file_names(gtk_file_chooser_get_filenames(chooser));
    for (GSList* entry = file_names.get(); entry; entry = entry->next)
        names.emplace_back(static_cast<const char*>(entry->data));
    return names;
}

void response_cb(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* request = static_cast<DialogRequest*>(data);
    std::vector<std::string> names;
    // Every way of closing the dialog but confirming a choice means "none".
    if (response == GTK_RESPONSE_ACCEPT) names = chosen_file_names(GTK_FILE_CHOOSER(dialog));
    // The waiting task owns the request and may end as soon as it has the value.
    request->chosen.set_value(paths_from_file_names(names));
    g_object_unref(dialog);
}

void show_open_dialog(DialogRequest* request) {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(texts::PICK_DIALOG_TITLE.data(), request->parent,
                                    GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), TRUE);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
    // Modal over the window: it takes no input until the dialog is closed.
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(response_cb), request);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

std::vector<std::string> pick_files_with_dialog(GtkWindow* parent) {
    DialogRequest request{.parent = parent};
    auto chosen = request.chosen.get_future();
    run_on_main_thread([&request] { show_open_dialog(&request); });
    return chosen.get();
}

}  // namespace blanko
