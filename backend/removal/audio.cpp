#include "removal/audio.h"

#include <taglib/aifffile.h>
#include <taglib/flacfile.h>
#include <taglib/mpegfile.h>
#include <taglib/wavfile.h>

#include <array>
#include <cctype>

#include "removal/flac_vendor.h"
#include "removal/stream_check.h"
#include "system/expected.h"
#include "texts.h"

namespace blanko {

namespace {

constexpr auto kAudioKinds = std::to_array<FileKind>({
    {.extension = "mp3", .demuxer = "mp3"},
    {.extension = "aac", .demuxer = "aac"},
    {.extension = "flac", .demuxer = "flac"},
    {.extension = "wav", .demuxer = "wav"},
    {.extension = "aiff", .demuxer = "aiff"},
});

// Chunks that TagLib's WAV strip leaves but that hold who made a recording,
// where and when: Broadcast Wave's description, originator and date, the
// recorders' iXML notes, XMP, EBU Core and the radio cart chunk.
constexpr std::array<std::string_view, 5> kWavTextChunks{"bext", "iXML", "_PMX", "axml", "cart"};
// AIFF's own text chunks (name, author, copyright, annotation, comments) and
// the ID3 chunk, in both spellings.
constexpr std::array<std::string_view, 7> kAiffTagChunks{"NAME", "AUTH", "(c) ", "ANNO",
                                                         "COMT", "ID3 ", "id3 "};

// TagLib removes RIFF and AIFF chunks by name only for its subclasses; these
// two open that up for the chunks above. Each removal writes to the file at once.
class WavFile : public TagLib::RIFF::WAV::File {
public:
    using TagLib::RIFF::WAV::File::File;
    void remove_chunks(const auto& names) {
        for (auto name : names) removeChunk(TagLib::ByteVector(name.data(), name.size()));
    }
};

class AiffFile : public TagLib::RIFF::AIFF::File {
public:
    using TagLib::RIFF::AIFF::File::File;
    void remove_chunks(const auto& names) {
        for (auto name : names) removeChunk(TagLib::ByteVector(name.data(), name.size()));
    }
};

Failure not_readable(const FileKind& kind) {
    std::string format(kind.extension);
    for (char& c : format) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return not_cleaned(texts::audio_not_readable(format));
}

Failure not_written() {
    return not_cleaned(std::string(texts::AUDIO_NOT_WRITTEN));
}

// Removes the tags of the file at `path` in place, by the file's kind. The
// properties are not needed; reading them would only cost time.
Result<void> strip_tags(const std::string& path, const FileKind& kind) {
    const char* name = path.c_str();
    if (kind.demuxer == "mp3" || kind.demuxer == "aac") {
        // ID3v2 in front, APE and ID3v1 at the end, around the frames; the
        // same for ADTS, whose frames TagLib passes over like MPEG's.
        TagLib::MPEG::File file(name, false);
        if (!file.isValid()) return std::unexpected(not_readable(kind));
        if (!file.strip(TagLib::MPEG::File::AllTags)) return std::unexpected(not_written());
    } else if (kind.demuxer == "flac") {
        TagLib::FLAC::File file(name, false);
        if (!file.isValid()) return std::unexpected(not_readable(kind));
        file.strip(TagLib::FLAC::File::AllTags);
        file.removePictures();
        if (!file.save()) return std::unexpected(not_written());
    } else if (kind.demuxer == "wav") {
        WavFile file(name, false);
        if (!file.isValid()) return std::unexpected(not_readable(kind));
        file.strip(TagLib::RIFF::WAV::File::AllTags);
        file.remove_chunks(kWavTextChunks);
    } else if (kind.demuxer == "aiff") {
        AiffFile file(name, false);
        if (!file.isValid()) return std::unexpected(not_readable(kind));
        file.remove_chunks(kAiffTagChunks);
    }
    return {};
}

Result<void> remove_tag_blocks(RoadWork& work) {
    std::string path = BLANKO_TRY(work.file.editable());
    BLANKO_TRY(strip_tags(path, work.kind));
    // TagLib keeps the encoder's name in the comment block it writes back.
    if (work.kind.demuxer == "flac") BLANKO_TRY(blank_flac_vendor(path));
    return {};
}

}  // namespace

const Road kAudioRoad{
    .name = "audio",
    .kinds = kAudioKinds,
    .check = kKeepTheSound,
    .own_step = remove_tag_blocks,
    .exiftool = ExiftoolStep::Optional,
    .read_back = ReadBack::CheckedByRoad,
};

}  // namespace blanko
