// The tag reader's inner parts: how ExifTool's report becomes display entries.
#pragma once

#include <array>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "reading/reading.h"

namespace blanko {

// Raw tag names (ASCII lower case) that describe the file as a file-system
// object rather than its contents; such members never become entries.
inline constexpr std::array SKIPPED_TAGS = std::to_array<std::string_view>({
    "sourcefile",
    "filename",
    "filesize",
    "directory",
    "filepermissions",
    "exiftoolversion",
    "filemodifydate",
    "fileaccessdate",
    "filecreatedate",
    "fileinodechangedate",
    "filetypeextension",
    "filesequencenumber",
});

// One JSON value of the report as display text.
std::string value_to_string(const nlohmann::json& value);

// The raw tag with a space put between its words: "GPSLatitude" -> "GPS Latitude".
std::string display_tag(std::string_view raw_tag);

// ExifTool's standard output (raw bytes) turned into the two sorted lists,
// or the German message when it holds no usable report.
std::expected<TagLists, std::string> tag_lists_from_report(std::string_view standard_output);

}  // namespace blanko
