// Reading the atom tree of a QuickTime or MP4 file's movie header, for the
// QuickTime road's edits in place.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace blanko {

using AtomBytes = std::span<const std::uint8_t>;

std::uint32_t big_endian_32(AtomBytes bytes);
std::uint64_t big_endian_64(AtomBytes bytes);
// Four bytes as text: an atom's type, a handler's kind.
std::string_view four_letters(AtomBytes bytes);

struct Atom {
    std::string_view type;
    AtomBytes whole;  // header and body
    std::size_t header_size = 8;

    AtomBytes body() const { return whole.subspan(header_size); }
};

// The atoms one after another in `bytes`; stops at the first that does not fit.
std::vector<Atom> atoms_in(AtomBytes bytes);

// The first atom of the type among `atoms`.
std::optional<Atom> first_atom(const std::vector<Atom>& atoms, std::string_view type);

// The movie header ("moov") of an open file: where it starts and its bytes.
// Nothing when the file has none, or one too large to be real.
struct MovieHeader {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
};
std::optional<MovieHeader> read_movie_header(int descriptor);

}  // namespace blanko
