// Copying a file's data into a file that is already open.
#pragma once

#include <sys/types.h>

#include <array>
#include <string_view>

#include "system/file_system.h"

namespace blanko {

// Fills `target` with the data of `source` from their current positions on:
// a clone that shares the blocks (copy-on-write file systems), else the
// kernel's copy_file_range, else reading and writing. Extended attributes
// follow as far as the target's file system takes them, and the permission
// bits of `mode` are set last. Gives 0 or the error number.
int copy_file_into(int source, int target, mode_t mode,
                   const FileOperations& files = system_file_operations());

// Only the data, from the current positions on, by the same means; the
// target keeps its extended attributes and mode. Gives 0 or the error number.
int copy_data_into(int source, int target, const FileOperations& files = system_file_operations());

// What the file system keeps about where a file came from: the address a
// browser downloaded it from and the page that led there, and the sender a
// mail program saved it from. Reading shows them; they never travel onto a
// cleaned file or a copy.
inline constexpr auto ORIGIN_ATTRIBUTES = std::to_array<std::string_view>(
    {"user.xdg.origin.url", "user.xdg.referrer.url", "user.xdg.origin.email"});

// Copies the extended attributes as far as the target's file system takes
// them; one it refuses (a security label, no user attributes) is passed
// over, and the origin attributes are left behind.
void copy_extended_attributes(int source, int target);

}  // namespace blanko
