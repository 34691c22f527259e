// The inspection unit's inner parts: how ExifTool's report becomes entries,
// and which entries are harmless technical information.
#pragma once

#include <array>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "blanko.h"

namespace blanko {

// Raw tag names (ASCII lower case) that describe the file as a file-system
// object rather than its contents; such members never become entries.
extern const std::array<std::string_view, 12> SKIPPED_TAGS;

// Raw tag names (ASCII lower case) that are technical in every group.
extern const std::array<std::string_view, 115> TECHNICAL_TAGS;

// Groups whose entries are all technical; groups beginning with "ICC" are too.
extern const std::array<std::string_view, 6> TECHNICAL_GROUPS;

// The extensions (lower case) of the files taken from inside folders.
extern const std::array<std::string_view, 30> SUPPORTED_EXTENSIONS;

// One JSON value of the report as display text.
std::string value_to_string(const nlohmann::json& value);

// The raw tag with a space put between its words: "GPSLatitude" -> "GPS Latitude".
std::string display_tag(std::string_view raw_tag);

// Whether an entry is harmless technical information rather than private data.
bool is_technical(std::string_view group, std::string_view raw_tag, std::string_view value_text);

// ExifTool's standard output (raw bytes) turned into the two sorted lists,
// or the German message when it holds no usable report.
std::expected<TagLists, std::string> tag_lists_from_report(std::string_view standard_output);

}  // namespace blanko
