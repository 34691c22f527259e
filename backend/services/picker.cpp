/*
 * Runs the given dialog, or answers with an error when the function is empty.
 */
#include "services/picker.h"

#include "texts.h"

namespace blanko {

std::expected<std::vector<std::string>, std::string> pick_files(const OpenDialog& dialog) {
    if (!dialog) return std::unexpected(std::string(texts::PICKER_ONLY_IN_WINDOW));
    return dialog();
}

}  // namespace blanko
