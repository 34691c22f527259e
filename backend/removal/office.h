// The Office road: Office Open XML packages rewritten at the ZIP level.
#pragma once

#include <expected>
#include <string>

#include "system/file_system.h"
#include "system/replacement.h"

namespace blanko {

// Writes `input` (an Office Open XML package) anew into the replacement's
// folder, with empty document properties and every other entry copied
// unchanged, and checks that the new package opens and that every entry of
// it reads back whole. Gives the new package's path, or the German failure
// message; nothing outside the replacement's folder changes.
std::expected<std::string, std::string> write_cleaned_package(const std::string& input,
                                                              Replacement& replacement);

// The road on its own: the package rewritten, checked and put in the place
// of the document. The German failure message; the document is then unchanged.
std::expected<void, std::string> clean_office(
    const std::string& path, const FileOperations& files = system_file_operations());

}  // namespace blanko
