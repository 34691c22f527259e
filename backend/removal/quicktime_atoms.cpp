/*
 * Splits the bytes of a QuickTime or MP4 file into atoms and finds the moov atom of an open file.
 * read_movie_header steps over the top-level atoms by their headers and loads moov alone; atoms_in
 * then splits that buffer one level at a time, as callers pass it the body of an atom to descend
 * into. The atoms' bytes point into the buffer, which must outlive them.
 */
#include "removal/quicktime_atoms.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace blanko {

namespace {

// A movie header larger than this is not read: real ones hold a few
// megabytes of sample tables at most.
constexpr std::uint64_t kLargestMovieHeader = 256ull << 20;

bool read_exactly(int descriptor, void* data, std::size_t size, std::uint64_t offset) {
    return ::pread(descriptor, data, size, static_cast<off_t>(offset)) ==
           static_cast<ssize_t>(size);
}

}  // namespace

// The caller makes sure of four bytes; nothing is checked here.
std::uint32_t big_endian_32(AtomBytes bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

std::uint64_t big_endian_64(AtomBytes bytes) {
    return (std::uint64_t{big_endian_32(bytes)} << 32) | big_endian_32(bytes.subspan(4));
}

std::string_view four_letters(AtomBytes bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), 4};
}

std::vector<Atom> atoms_in(AtomBytes bytes) {
    std::vector<Atom> atoms;
    while (bytes.size() >= 8) {
        std::uint64_t size = big_endian_32(bytes);
        std::size_t header_size = 8;
        if (size == 1) {
            if (bytes.size() < 16) break;
            size = big_endian_64(bytes.subspan(8));
            header_size = 16;
        } else if (size == 0) {
            size = bytes.size();
        }
        // The size counts the header too. Atoms before a bad size are kept: of 20 bytes with sizes
        // 12 and 9, the first atom alone is returned.
        if (size < header_size || size > bytes.size()) break;
        atoms.push_back(Atom{four_letters(bytes.subspan(4)), bytes.first(size), header_size});
        bytes = bytes.subspan(size);
    }
    return atoms;
}

std::optional<Atom> first_atom(const std::vector<Atom>& atoms, std::string_view type) {
    for (const auto& atom : atoms)
        if (atom.type == type) return atom;
    return std::nullopt;
}

std::optional<MovieHeader> read_movie_header(int descriptor) {
    struct stat info;
    if (::fstat(descriptor, &info) != 0) return std::nullopt;
    const auto file_size = static_cast<std::uint64_t>(info.st_size);
    std::uint64_t offset = 0;
    while (offset + 8 <= file_size) {
        std::array<std::uint8_t, 16> header{};
        if (!read_exactly(descriptor, header.data(), 8, offset)) return std::nullopt;
        std::uint64_t size = big_endian_32(header);
        if (size == 1) {
            if (!read_exactly(descriptor, header.data() + 8, 8, offset + 8)) return std::nullopt;
            size = big_endian_64(AtomBytes(header).subspan(8));
        } else if (size == 0) {
            size = file_size - offset;
        }
        // At least 8 keeps the loop moving; at most the rest keeps offset within file_size, so the
        // subtraction cannot wrap.
        if (size < 8 || size > file_size - offset) return std::nullopt;
        if (four_letters(AtomBytes(header).subspan(4)) == "moov") {
            if (size > kLargestMovieHeader) return std::nullopt;
            // The buffer starts at moov's own header, so a position in it plus offset is the
            // position in the file: 100 with offset 40 is 140.
            MovieHeader movie{.offset = offset, .bytes = std::vector<std::uint8_t>(size)};
            if (!read_exactly(descriptor, movie.bytes.data(), size, offset)) return std::nullopt;
            return movie;
        }
        offset += size;
    }
    return std::nullopt;
}

}  // namespace blanko
