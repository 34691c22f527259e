/*
 * Copies a chunked file while leaving out the chunks a filter names. A first pass reads just the
 * chunk headers and gathers the stretches to keep as ranges of offsets in the source; the second
 * writes a corrected header and then copies those ranges in order. The split lets the new size be
 * known before the first byte is written, and lets a file with nothing to remove end without a
 * target being created.
 */
#include "removal/riff_chunks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <expected>
#include <limits>
#include <vector>

#include "system/file_system.h"

namespace blanko {

namespace {

constexpr std::uint64_t kHeaderSize = 12;  // container, size, form
constexpr std::uint64_t kChunkHeaderSize = 8;
constexpr std::size_t kCopyBlock = 1 << 20;

// A short read counts as failure, so asking for bytes past the end of the file gives false. pread
// leaves the descriptor's position alone, which lets header reads and block copies jump about
// freely.
bool read_exactly(int descriptor, void* data, std::size_t size, std::uint64_t offset) {
    return ::pread(descriptor, data, size, static_cast<off_t>(offset)) ==
           static_cast<ssize_t>(size);
}

bool write_all(int descriptor, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(descriptor, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::uint32_t size_field(const char* bytes, bool big_endian) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        // The cast to unsigned comes first because char may be signed: a byte of 0x80 or more
        // would otherwise widen to a negative number and spoil the upper bits. Little-endian bytes
        // 24 00 00 00 (hex) are taken from the last to the first and give 36.
        auto byte = static_cast<std::uint8_t>(bytes[big_endian ? i : 3 - i]);
        value = (value << 8) | byte;
    }
    return value;
}

void put_size_field(char* bytes, std::uint32_t value, bool big_endian) {
    for (int i = 0; i < 4; ++i)
        bytes[big_endian ? 3 - i : i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// A stretch of the file that the new file keeps.
struct Range {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

// Ranges must arrive in file order. One that starts where the last ended extends it, so a run of
// thousands of kept chunks is copied as a single stretch in large blocks.
void keep(std::vector<Range>& kept, std::uint64_t begin, std::uint64_t end) {
    if (!kept.empty() && kept.back().end == begin)
        kept.back().end = end;
    else
        kept.push_back(Range{begin, end});
}

bool copy_range(int source, int target, Range range, std::vector<char>& buffer) {
    for (std::uint64_t at = range.begin; at < range.end;) {
        std::size_t size =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), range.end - at));
        if (!read_exactly(source, buffer.data(), size, at) ||
            !write_all(target, buffer.data(), size))
            return false;
        at += size;
    }
    return true;
}

}  // namespace

std::expected<ChunksRemoved, ChunkError> copy_without_chunks(const std::string& from,
                                                             const std::string& to,
                                                             const ChunkLayout& layout,
                                                             ChunkFilter remove) {
    const auto not_chunked = std::unexpected(ChunkError::NotChunked);
    FileDescriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info;
    if (source.get() < 0 || ::fstat(source.get(), &info) != 0) return not_chunked;
    const auto file_size = static_cast<std::uint64_t>(info.st_size);
    std::array<char, kHeaderSize> header{};
    if (!read_exactly(source.get(), header.data(), header.size(), 0) ||
        std::string_view(header.data(), 4) != layout.container ||
        std::ranges::find(layout.forms, std::string_view(header.data() + 8, 4)) ==
            layout.forms.end())
        return not_chunked;

    // The chunks are walked to the end of the file, not to the end the
    // header gives: a recorder that was cut off never wrote the final size.
    std::vector<Range> kept;
    ChunksRemoved removed;
    std::uint64_t offset = kHeaderSize;
    while (offset < file_size) {
        std::array<char, kChunkHeaderSize + 4> chunk{};
        std::uint64_t left = file_size - offset;
        if (left < kChunkHeaderSize ||
            !read_exactly(source.get(), chunk.data(), kChunkHeaderSize, offset)) {
            keep(kept, offset, file_size);
            break;
        }
        std::uint64_t size = size_field(chunk.data() + 4, layout.big_endian);
        // A chunk that claims more than the file holds ends the walk, and everything from its
        // header on is kept without asking the filter. The sum cannot wrap, as a 32-bit size is
        // added in 64 bits.
        if (kChunkHeaderSize + size > left) {
            keep(kept, offset, file_size);
            break;
        }
        // An odd body is followed by a padding byte that its size does not count: a chunk at 36
        // with size 5 ends at 36 + 8 + 5 + 1 = 50. The limit covers a last chunk whose padding
        // byte is absent.
        std::uint64_t end = std::min(offset + kChunkHeaderSize + size + (size & 1), file_size);
        std::string_view name(chunk.data(), 4);
        std::string_view list_type;
        // The list type is read into the four spare bytes behind the chunk header. Both views
        // point into this buffer, so the filter may use them only during its call.
        if (name == "LIST" && size >= 4 &&
            read_exactly(source.get(), chunk.data() + kChunkHeaderSize, 4,
                         offset + kChunkHeaderSize))
            list_type = std::string_view(chunk.data() + kChunkHeaderSize, 4);
        if (remove(name, list_type))
            ++removed.count;
        else
            keep(kept, offset, end);
        offset = end;
    }
    if (removed.count == 0) return removed;

    // The size field counts what follows it: the four-letter form and the kept ranges. With 12 to
    // 36 and 50 to 158 kept, that is 4 + 24 + 108 = 136 for a file of 144 bytes. Sizes beyond 32
    // bits are written as the largest value instead of wrapping round.
    std::uint64_t body = 4;
    for (const auto& range : kept) body += range.end - range.begin;
    put_size_field(header.data() + 4,
                   static_cast<std::uint32_t>(
                       std::min<std::uint64_t>(body, std::numeric_limits<std::uint32_t>::max())),
                   layout.big_endian);
    // A failed open returns without the unlink below, since the name may belong to a file that was
    // there before.
    int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (target < 0) return std::unexpected(ChunkError::NotWritten);
    std::vector<char> buffer(kCopyBlock);
    bool written = write_all(target, header.data(), header.size()) &&
                   std::ranges::all_of(kept, [&](const Range& range) {
                       return copy_range(source.get(), target, range, buffer);
                   });
    // The close, too, may be where a full disk shows.
    if (::close(target) != 0) written = false;
    if (!written) {
        ::unlink(to.c_str());
        return std::unexpected(ChunkError::NotWritten);
    }
    return removed;
}

}  // namespace blanko
