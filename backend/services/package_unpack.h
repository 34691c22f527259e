// Unpacking a release package (a tar.gz of the bundle) that has passed the
// signature check. Nothing is ever written outside the target folder: entry
// names must be relative and free of "..", no entry is written through a link
// (every folder on its way is opened without following links), a link may
// only point downwards from where it lies, an entry never replaces another,
// and only files, folders and such links are taken.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace blanko {

// Unpacks `package` into `target`, an existing empty folder. On failure the
// target holds part of the package; the caller removes it.
std::expected<void, std::string> unpack_package(const std::filesystem::path& package,
                                                const std::filesystem::path& target);

}  // namespace blanko
