#include "removal/quicktime_vendor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "system/file_system.h"
#include "texts.h"

namespace blanko {

namespace {

using Bytes = std::span<const std::uint8_t>;

// A movie header larger than this is not read: real ones hold a few
// megabytes of sample tables at most.
constexpr std::uint64_t kLargestMovieHeader = 256ull << 20;
constexpr std::size_t kVendorSize = 4;
// Where the fields lie from the start of their atom or sample description:
// after size, type, version and flags, component type and subtype; after
// size, format, six reserved bytes, the data reference, version and revision.
constexpr std::size_t kHandlerManufacturer = 20;
constexpr std::size_t kHandlerSubtype = 16;
constexpr std::size_t kSampleVendor = 20;
constexpr std::size_t kFirstSampleDescription = 16;

std::uint32_t big_endian_32(Bytes bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

std::uint64_t big_endian_64(Bytes bytes) {
    return (std::uint64_t{big_endian_32(bytes)} << 32) | big_endian_32(bytes.subspan(4));
}

std::string_view four_letters(Bytes bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), 4};
}

struct Atom {
    std::string_view type;
    Bytes whole;  // header and body
    std::size_t header_size = 8;
};

// The atoms one after another in `bytes`; stops at the first that does not fit.
std::vector<Atom> atoms_in(Bytes bytes) {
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
        if (size < header_size || size > bytes.size()) break;
        atoms.push_back(Atom{four_letters(bytes.subspan(4)), bytes.first(size), header_size});
        bytes = bytes.subspan(size);
    }
    return atoms;
}

Bytes body(const Atom& atom) {
    return atom.whole.subspan(atom.header_size);
}

bool is_zero(Bytes bytes) {
    for (auto byte : bytes)
        if (byte != 0) return false;
    return true;
}

// Collects the places of the fields to zero, as offsets into the movie header.
class VendorFinder {
public:
    explicit VendorFinder(Bytes movie) : movie_(movie) {}

    std::vector<std::size_t> find() {
        walk(movie_, "");
        return places_;
    }

private:
    void note(Bytes field) {
        if (!is_zero(field)) places_.push_back(field.data() - movie_.data());
    }

    // The kind of a media ("vide", "soun", ...) as its handler names it. The
    // handler usually comes before the media information that holds the
    // sample descriptions, but need not; the one inside the media
    // information is the data handler and names no kind.
    static std::string_view media_kind(const std::vector<Atom>& media_children) {
        for (const auto& atom : media_children)
            if (atom.type == "hdlr" && atom.header_size == 8 &&
                atom.whole.size() >= kHandlerSubtype + 4)
                return four_letters(atom.whole.subspan(kHandlerSubtype));
        return "";
    }

    void walk(Bytes bytes, std::string_view handler, bool is_media = false) {
        auto children = atoms_in(bytes);
        if (is_media) handler = media_kind(children);
        for (const auto& atom : children) {
            if (atom.type == "hdlr" && atom.header_size == 8 &&
                atom.whole.size() >= kHandlerManufacturer + kVendorSize)
                note(atom.whole.subspan(kHandlerManufacturer, kVendorSize));
            else if (atom.type == "stsd" && (handler == "vide" || handler == "soun"))
                sample_descriptions(atom);
            else if (atom.type == "meta")
                walk(meta_children(atom), handler);
            else if (atom.type == "mdia")
                walk(body(atom), handler, true);
            else if (atom.type == "moov" || atom.type == "trak" || atom.type == "minf" ||
                     atom.type == "stbl" || atom.type == "udta")
                walk(body(atom), handler);
        }
    }

    void sample_descriptions(const Atom& atom) {
        if (atom.header_size != 8 || atom.whole.size() < kFirstSampleDescription) return;
        for (const auto& entry : atoms_in(atom.whole.subspan(kFirstSampleDescription)))
            if (entry.header_size == 8 && entry.whole.size() >= kSampleVendor + kVendorSize)
                note(entry.whole.subspan(kSampleVendor, kVendorSize));
    }

    // MP4's meta atom has a version and flags before its children,
    // QuickTime's has not; its first child is the handler either way.
    static Bytes meta_children(const Atom& atom) {
        Bytes inner = body(atom);
        if (inner.size() >= 12 && four_letters(inner.subspan(8)) == "hdlr") return inner.subspan(4);
        return inner;
    }

    Bytes movie_;
    std::vector<std::size_t> places_;
};

bool read_exactly(int descriptor, void* data, std::size_t size, off_t offset) {
    return ::pread(descriptor, data, size, offset) == static_cast<ssize_t>(size);
}

// Where the movie header lies in the file and how long it is.
struct Span {
    off_t offset = 0;
    std::uint64_t size = 0;
};

std::optional<Span> find_movie_header(int descriptor, std::uint64_t file_size) {
    std::uint64_t offset = 0;
    while (offset + 8 <= file_size) {
        std::array<std::uint8_t, 16> header{};
        if (!read_exactly(descriptor, header.data(), 8, static_cast<off_t>(offset)))
            return std::nullopt;
        std::uint64_t size = big_endian_32(header);
        if (size == 1) {
            if (!read_exactly(descriptor, header.data() + 8, 8, static_cast<off_t>(offset + 8)))
                return std::nullopt;
            size = big_endian_64(Bytes(header).subspan(8));
        } else if (size == 0) {
            size = file_size - offset;
        }
        if (size < 8 || size > file_size - offset) return std::nullopt;
        if (four_letters(Bytes(header).subspan(4)) == "moov")
            return Span{static_cast<off_t>(offset), size};
        offset += size;
    }
    return std::nullopt;
}

}  // namespace

std::expected<void, std::string> zero_quicktime_vendors(const std::string& path) {
    const auto failed = [] {
        return std::unexpected(texts::not_cleaned(texts::VENDOR_NOT_WRITTEN));
    };
    FileDescriptor file(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    struct stat info;
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0) return failed();
    auto movie = find_movie_header(file.get(), static_cast<std::uint64_t>(info.st_size));
    if (!movie || movie->size > kLargestMovieHeader) return {};
    std::vector<std::uint8_t> bytes(movie->size);
    if (!read_exactly(file.get(), bytes.data(), bytes.size(), movie->offset)) return failed();
    const std::array<std::uint8_t, kVendorSize> zeros{};
    for (auto place : VendorFinder(bytes).find())
        if (::pwrite(file.get(), zeros.data(), zeros.size(),
                     movie->offset + static_cast<off_t>(place)) !=
            static_cast<ssize_t>(zeros.size()))
            return failed();
    return {};
}

}  // namespace blanko
