// What a path given by the user leads to. Only regular files are read or
// cleaned: a pipe or a device would make a tool wait for ever or write
// without end, and a link must not be replaced by a cleaned file while its
// target keeps the metadata.
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>
#include <string_view>

namespace blanko {

// The regular file that `path` leads to, every link followed, as an absolute
// path without links; or why there is none, in German ("Datei nicht
// gefunden (…)", "Schleife aus symbolischen Links (…)", "keine gewöhnliche
// Datei, sondern eine benannte Pipe (FIFO)", a NUL byte in the path).
std::expected<std::string, std::string> resolve_regular_file(std::string_view path);

// The German message for a file-system object that is not a regular file,
// after its kind ("keine gewöhnliche Datei, sondern ein Ordner").
std::string not_a_regular_file_text(mode_t mode);

}  // namespace blanko
