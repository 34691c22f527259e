// The working copy: the cleaned copy's name and its exclusive creation.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "system/file_system.h"

namespace blanko {

// The candidate names of a copy, in the input file's folder. Number 1 is the
// plain "Stem_clean.ext"; from 2 on the number is part of the name
// ("Stem_clean_2.ext").
constexpr int kFirstCopyNumber = 1;
std::string copy_name(std::string_view input_path, int number);

// The number of the first candidate at which nothing exists yet.
int first_free_copy_number(std::string_view input_path);

// Copies the input file to the candidate of that number, or to a later one
// when that name has been taken meanwhile: the copy is created exclusively,
// so it never replaces anything. Contents, permission bits and extended
// attributes are copied; the data is cloned where the file system allows it.
// Gives the copy's path, or the system's error text.
std::expected<std::string, std::string> copy_to_free_name(
    const std::string& input_path, int number,
    const FileOperations& files = system_file_operations());

// The working copy of the pipeline: the first free name, then the copy.
std::expected<std::string, std::string> make_working_copy(
    const std::string& input_path, const FileOperations& files = system_file_operations());

}  // namespace blanko
