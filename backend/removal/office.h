// The Office road: Office Open XML packages rewritten at the ZIP level.
#pragma once

#include <expected>
#include <string>

#include "system/file_system.h"

namespace blanko {

// Rewrites an Office Open XML package in place with empty document
// properties and every other entry copied unchanged. The message of the file
// system or of the ZIP library on failure; the document is then unchanged.
std::expected<void, std::string> clean_office(
    const std::string& path, const FileOperations& files = system_file_operations());

}  // namespace blanko
