// What the package roads (Office, OpenDocument, EPUB) share around their
// rewrite: their failures, the reading of every entry of the result, and
// the sets of entry names each measures before and compares after.
#pragma once

#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "removal/zip_package.h"
#include "system/failure.h"

namespace blanko {

// The road's German text (the package cannot be opened, or cannot be
// written anew) with libzip's reason.
Failure libzip_failure(std::string_view text, std::string reason);

// Every entry of the written package read to its end (each CRC checked); the
// failure names the first entry that is not, or gives `rewrite_failed` when
// the package as a whole cannot be opened.
Result<void> every_entry_readable(const std::string& path, std::string_view rewrite_failed);

// Whether `name` is the package's first entry and stored uncompressed: how
// readers of OpenDocument files and books recognise the kind.
bool stored_first(const ZipPackage& package, std::string_view name);

// Sets of entry names as one text, the form of a road's measure: each set's
// size, then its names, each ended by a NUL (which no entry name holds).
std::string name_sets_text(std::initializer_list<const std::set<std::string>*> sets);
// The sets back from such a text; nothing when it is not one.
std::optional<std::vector<std::set<std::string>>> name_sets_of(std::string_view text);

}  // namespace blanko
