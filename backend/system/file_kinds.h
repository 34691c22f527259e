// How the extension and the file name are read off a path. Which
// extensions Blanko supports, and how each kind is cleaned, is the table of
// roads' business (removal/roads.cpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace blanko {

// The parts of a path's last component around its extension.
struct NameParts {
    std::string_view folder;  // everything up to and including the last slash
    std::string_view stem;    // the file name without ".extension"
    std::optional<std::string_view> extension;
};

// The extension is the part of the file name after its last dot. A name
// without a dot, a name whose only dot is its first character (a hidden
// file) and ".." have none.
NameParts split_path(std::string_view path);

// The extension as split_path finds it, as written.
std::optional<std::string_view> file_extension(std::string_view path);

// The extension in full Unicode lower case ("Foto.JPG" -> "jpg"), invalid
// UTF-8 read as U+FFFD; absent when the name has none.
std::optional<std::string> lower_extension(std::string_view path);

// The file-name part of a path, or the whole path when it has none; trailing
// slashes and "." components do not count. As UTF-8 text.
std::string base_name(std::string_view path);

}  // namespace blanko
