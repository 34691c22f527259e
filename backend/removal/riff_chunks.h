// The chunk files of the audio road, WAV (RIFF, little-endian sizes) and
// AIFF (FORM, big-endian sizes): a header naming the form, then chunks of a
// four-letter name, a size and a body padded to an even length. Removing
// chunks here is one pass over the file, however many chunks go: a
// recorder's file of thousands of small chunks takes as long as a copy.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace blanko {

struct ChunkLayout {
    std::string_view container;               // "RIFF", "FORM"
    std::span<const std::string_view> forms;  // "WAVE"; "AIFF", "AIFC"
    bool big_endian = false;
};

inline constexpr auto WAVE_FORMS = std::to_array<std::string_view>({"WAVE"});
inline constexpr auto AIFF_FORMS = std::to_array<std::string_view>({"AIFF", "AIFC"});
inline constexpr ChunkLayout WAV_LAYOUT{.container = "RIFF", .forms = WAVE_FORMS};
inline constexpr ChunkLayout AIFF_LAYOUT{
    .container = "FORM", .forms = AIFF_FORMS, .big_endian = true};

// Whether a chunk goes, by its name and, for a list ("LIST"), the list's
// type (its body's first four letters; empty for any other chunk).
using ChunkFilter = bool (*)(std::string_view name, std::string_view list_type);

enum class ChunkError {
    // Not a chunk file of the layout.
    NotChunked,
    // The new file could not be written.
    NotWritten,
};

struct ChunksRemoved {
    std::uint64_t count = 0;
};

// Writes the file at `from` without the chunks that `remove` names to the
// new file `to`, with the header's size made to fit; writes nothing when no
// chunk goes. Bytes after the last whole chunk (a recording cut short, an
// odd byte) are kept as they are.
std::expected<ChunksRemoved, ChunkError> copy_without_chunks(const std::string& from,
                                                             const std::string& to,
                                                             const ChunkLayout& layout,
                                                             ChunkFilter remove);

}  // namespace blanko
