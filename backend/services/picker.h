// The pick_files command's body: the system's open dialog, which only the
// window shell can show.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace blanko {

// Shows the dialog and gives the chosen paths; empty when it was cancelled.
using OpenDialog = std::function<std::vector<std::string>()>;

// The chosen paths, or the message that there is no dialog to show (an empty
// OpenDialog: blanko-cli has no window).
std::expected<std::vector<std::string>, std::string> pick_files(const OpenDialog& dialog);

}  // namespace blanko
