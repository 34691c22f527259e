// The system's open dialog behind the pick_files command.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace blanko {

// Shows the open dialog ("Dateien auswählen", files only, several at once, no
// filter) modally over `parent` on the main thread and waits until it closes:
// call it from a task thread, never from the main thread. Answers the chosen
// files as absolute path texts in the dialog's order, or nothing on cancel.
std::vector<std::string> pick_files_with_dialog(GtkWindow* parent);

}  // namespace blanko
