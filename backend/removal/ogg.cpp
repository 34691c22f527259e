#include "removal/ogg.h"

#include <taglib/oggfile.h>

#include <array>
#include <optional>

#include "removal/stream_check.h"
#include "system/expected.h"
#include "texts.h"

namespace blanko {

namespace {

constexpr auto kOggKinds = std::to_array<FileKind>({
    {.extension = "ogg", .demuxer = "ogg"},
    {.extension = "oga", .demuxer = "ogg"},
    {.extension = "opus", .demuxer = "ogg"},
});

// A comment block without vendor and comments: two zero 32-bit lengths.
constexpr std::size_t kEmptyCommentSize = 8;
// FLAC's metadata blocks in an Ogg file, one to a packet after the first.
constexpr unsigned char kLastBlockFlag = 0x80;
constexpr unsigned char kPaddingBlock = 1;
constexpr unsigned char kCommentBlock = 4;
constexpr unsigned char kPictureBlock = 6;
// More header packets than this make no FLAC stream anyone wrote.
constexpr unsigned int kMostFlacBlocks = 1024;

// The packets of the file's first logical stream, which TagLib reads and
// writes back page by page; the pages of packets that were not set stay
// as they are.
class OggPackets : public TagLib::Ogg::File {
public:
    explicit OggPackets(const char* path) : TagLib::Ogg::File(path) {}
    TagLib::Tag* tag() const override { return nullptr; }
    TagLib::AudioProperties* audioProperties() const override { return nullptr; }
};

TagLib::ByteVector empty_comment(std::string_view prefix, bool framing_bit) {
    TagLib::ByteVector packet(prefix.data(), static_cast<unsigned int>(prefix.size()));
    packet.append(TagLib::ByteVector(kEmptyCommentSize, '\0'));
    if (framing_bit) packet.append('\x01');
    return packet;
}

TagLib::ByteVector flac_block(unsigned char type, bool last, std::size_t length) {
    TagLib::ByteVector block(4, '\0');
    block[0] = static_cast<char>(type | (last ? kLastBlockFlag : 0));
    block[3] = static_cast<char>(length);
    block.append(TagLib::ByteVector(static_cast<unsigned int>(length), '\0'));
    return block;
}

// In an Ogg FLAC stream the comments and each picture are metadata blocks
// of their own packets: the comments become an empty comment block, a
// picture a padding block without content, so the number of header packets
// that the first packet announces stays right.
bool empty_flac_blocks(OggPackets& file) {
    for (unsigned int index = 1; index <= kMostFlacBlocks; ++index) {
        TagLib::ByteVector block = file.packet(index);
        if (block.isEmpty()) return false;
        auto header = static_cast<unsigned char>(block[0]);
        bool last = (header & kLastBlockFlag) != 0;
        unsigned char type = header & ~kLastBlockFlag;
        if (type == kCommentBlock)
            file.setPacket(index, flac_block(kCommentBlock, last, kEmptyCommentSize));
        else if (type == kPictureBlock)
            file.setPacket(index, flac_block(kPaddingBlock, last, 0));
        if (last) return true;
    }
    return false;
}

// The first packet tells the codec; the comment packet of Vorbis, Opus and
// Speex is the second.
std::optional<TagLib::ByteVector> empty_comment_packet(const TagLib::ByteVector& first) {
    if (first.startsWith("\x01vorbis")) return empty_comment("\x03vorbis", true);
    if (first.startsWith("OpusHead")) return empty_comment("OpusTags", false);
    if (first.startsWith("Speex   ")) return empty_comment("", false);
    return std::nullopt;
}

Failure not_readable() {
    return not_cleaned(texts::audio_not_readable("Ogg"));
}

Result<void> empty_the_comments(RoadWork& work) {
    std::string path = BLANKO_TRY(work.file.editable());
    OggPackets file(path.c_str());
    if (!file.isValid()) return std::unexpected(not_readable());
    TagLib::ByteVector first = file.packet(0);
    if (first.startsWith("\x7f"
                         "FLAC")) {
        if (!empty_flac_blocks(file)) return std::unexpected(not_readable());
    } else if (auto comment = empty_comment_packet(first)) {
        if (file.packet(1).isEmpty()) return std::unexpected(not_readable());
        file.setPacket(1, *comment);
    } else {
        return std::unexpected(not_readable());
    }
    if (!file.save()) return std::unexpected(not_cleaned(std::string(texts::AUDIO_NOT_WRITTEN)));
    return {};
}

}  // namespace

const Road kOggRoad{
    .name = "ogg",
    .kinds = kOggKinds,
    // Every stream, not only the sound: TagLib reads an Ogg file's pages as
    // one stream's, and a video beside the sound must not change unseen.
    .check = kKeepThePlayedStreams,
    .own_step = empty_the_comments,
    // ExifTool reads Ogg files but does not write them.
    .exiftool = ExiftoolStep::Skipped,
    .read_back = ReadBack::CheckedByRoad,
};

}  // namespace blanko
