// One file read and cleaned as the tests of the roads look at it: read as
// the window reads it, cleaned in place, its entries searched and printed.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "reading/reading.h"
#include "removal/pipeline.h"

namespace blanko::test {

// The file's report from read_metadata, with every road's hidden entries.
FileReport read_one(const std::string& path);

// The file cleaned in place, without keeping its modification time.
std::expected<CleanOutcome, std::string> clean_in_place(const std::string& path);

// Whether the report lists this private entry.
bool lists(const FileReport& report, std::string_view group, std::string_view tag,
           std::string_view value);

// The entries one to a line ("group | tag | value"), for a failure's message.
std::string listed(const std::vector<MetaItem>& items);

// The bytes from a JPEG's start of scan on: the picture itself.
std::string scan_data(const std::string& jpeg);

}  // namespace blanko::test
