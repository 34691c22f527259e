// The working copy: the cleaned copy's name, and how a finished copy takes it
// without ever replacing an existing file.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "system/failure.h"
#include "system/file_system.h"

namespace blanko {

// The candidate names of a copy, in the input file's folder. Number 1 is the
// plain "Stem_clean.ext"; from 2 on the number is part of the name
// ("Stem_clean_2.ext").
constexpr int kFirstCopyNumber = 1;
std::string copy_name(std::string_view input_path, int number);

// The number of the first candidate at which nothing exists yet.
int first_free_copy_number(std::string_view input_path);

// Copies the regular file `source` into `destination`, a new file in a
// private folder: contents and extended attributes, the data cloned where
// the file system allows it, private to its owner (mode 0600) until the
// replacement gives it the original's permission bits. On failure a
// half-made copy is removed.
Result<void> copy_into(const std::string& source, const std::string& destination,
                       const FileOperations& files = system_file_operations());

// Gives `finished`, a file in a private folder beside the input, the copy
// name of that number, or a later one when that name is taken meanwhile: the
// name is taken only where nothing exists (not even a dangling link), so
// nothing is ever replaced, and the copy appears there whole or not at all.
// Gives the copy's path.
Result<std::string> publish_copy(const std::string& finished, const std::string& input_path,
                                 int number);

}  // namespace blanko
