/*
 * Walks the chain of metadata blocks at the start of a FLAC file and overwrites the first comment
 * block where it lies. The walk reads only the four-byte headers, each of which gives the distance
 * to the next. The replacement is built in memory at exactly the old size and written with one
 * call, so the blocks and audio after it keep their offsets.
 */
#include "removal/flac_vendor.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <vector>

#include "system/file_system.h"
#include "texts.h"

namespace blanko {

namespace {

constexpr std::uint8_t kLastBlockFlag = 0x80;
constexpr std::uint8_t kPadding = 1;
constexpr std::uint8_t kVorbisComment = 4;
// A comment block without vendor and comments: two zero 32-bit lengths.
constexpr std::uint32_t kEmptyCommentSize = 8;
constexpr std::uint32_t kHeaderSize = 4;

// A short read counts as failure, so running past the end of the file ends the walk in the caller.
bool read_exactly(int descriptor, void* data, std::size_t size, off_t offset) {
    return ::pread(descriptor, data, size, offset) == static_cast<ssize_t>(size);
}

bool write_exactly(int descriptor, const void* data, std::size_t size, off_t offset) {
    return ::pwrite(descriptor, data, size, offset) == static_cast<ssize_t>(size);
}

// The length takes 24 bits, high byte first, and leaves out the header's own four bytes.
std::array<std::uint8_t, kHeaderSize> block_header(bool last, std::uint8_t type,
                                                   std::uint32_t length) {
    return {static_cast<std::uint8_t>((last ? kLastBlockFlag : 0) | type),
            static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length)};
}

}  // namespace

Result<void> blank_flac_vendor(const std::string& path) {
    const auto failed = [] {
        return std::unexpected(not_cleaned(std::string(texts::AUDIO_NOT_WRITTEN)));
    };
    // Opened for writing from the start, so a read-only file fails here even if it is no FLAC
    // file.
    FileDescriptor file(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (file.get() < 0) return failed();
    std::array<char, 4> marker{};
    if (!read_exactly(file.get(), marker.data(), marker.size(), 0) ||
        std::string_view(marker.data(), marker.size()) != "fLaC")
        return {};

    off_t offset = 4;
    for (;;) {
        std::array<std::uint8_t, kHeaderSize> header{};
        if (!read_exactly(file.get(), header.data(), header.size(), offset)) return {};
        bool last = (header[0] & kLastBlockFlag) != 0;
        std::uint8_t type = header[0] & ~kLastBlockFlag;
        std::uint32_t length = (std::uint32_t{header[1]} << 16) | (std::uint32_t{header[2]} << 8) |
                               std::uint32_t{header[3]};
        if (type == kVorbisComment) {
            // The padding needs a header of its own, so 12 bytes is the least that fits, with
            // padding of length zero.
            if (length < kEmptyCommentSize + kHeaderSize) return {};
            std::vector<std::uint8_t> blocks;
            // Never marked last, because the padding block follows; that one inherits the old
            // block's flag.
            auto comment = block_header(false, kVorbisComment, kEmptyCommentSize);
            blocks.insert(blocks.end(), comment.begin(), comment.end());
            blocks.resize(blocks.size() + kEmptyCommentSize, 0);
            // A length of 40 leaves 28: 4 + 8 + 4 + 28 gives the same 44 bytes as the old header
            // and body.
            std::uint32_t padding_length = length - kEmptyCommentSize - kHeaderSize;
            auto padding = block_header(last, kPadding, padding_length);
            blocks.insert(blocks.end(), padding.begin(), padding.end());
            blocks.resize(blocks.size() + padding_length, 0);
            if (!write_exactly(file.get(), blocks.data(), blocks.size(), offset)) return failed();
            return {};
        }
        if (last) return {};
        offset += kHeaderSize + length;
    }
}

}  // namespace blanko
