// What the audio, video and web-page roads share: their result is made in a
// working folder beside the user's file and replaces the file only once it
// is complete and checked.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "system/replacement.h"

namespace blanko {

// The working folder beside the file that `path` leads to (links resolved,
// so the file itself is replaced, never a link to it). Fails with the German
// message.
std::expected<Replacement, std::string> begin_rewrite(const std::string& path);

// A copy of the file in the working folder, for tools that edit in place.
std::expected<std::string, std::string> copy_for_editing(const Replacement& replacement,
                                                         std::string_view step);

// Puts the checked result in the file's place; the German message on failure.
std::expected<void, std::string> finish_rewrite(Replacement& replacement,
                                                const std::string& result);

// The whole file's bytes, or the system's error text.
std::expected<std::string, std::string> read_whole_file(const std::string& path);

// Creates the file at `path`, which must not exist yet, private to its owner,
// holding `contents`. The system's error text on failure.
std::expected<void, std::string> write_new_file(const std::string& path, std::string_view contents);

}  // namespace blanko
