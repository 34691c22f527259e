// The Office road: Office Open XML packages (Word, Excel, PowerPoint, with
// and without macros) rewritten at the ZIP level, with empty document
// properties and every other entry copied as it is stored. ExifTool does not
// write them.
#pragma once

#include <string>

#include "removal/road.h"

namespace blanko {

extern const Road kOfficeRoad;

// Writes the package at `input` anew into the file `output`, with empty
// document properties and every other entry copied unchanged.
Result<void> write_cleaned_package(const std::string& input, const std::string& output);

}  // namespace blanko
