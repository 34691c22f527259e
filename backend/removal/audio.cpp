#include "removal/audio.h"

#include <taglib/flacfile.h>
#include <taglib/mpegfile.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "removal/flac_vendor.h"
#include "removal/riff_chunks.h"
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

// What a WAV file holds about who made a recording, where and when: the
// tag chunks (ID3 in both spellings, the INFO list), the camera's Exif list
// (maker, model, maker notes, time), the free texts of markers (the
// associated data list's labels and notes; the markers' places in the cue
// chunk stay), Broadcast Wave's description, originator and date, the
// recorders' iXML notes, XMP, EBU Core and the radio cart chunk.
bool is_wav_tag_chunk(std::string_view name, std::string_view list_type) {
    if (name == "LIST") return list_type == "INFO" || list_type == "exif" || list_type == "adtl";
    constexpr std::array<std::string_view, 7> kTextChunks{"id3 ", "ID3 ", "bext", "iXML",
                                                          "_PMX", "axml", "cart"};
    return std::ranges::find(kTextChunks, name) != kTextChunks.end();
}

// AIFF's own text chunks (name, author, copyright, annotation, comments) and
// the ID3 chunk, in both spellings.
bool is_aiff_tag_chunk(std::string_view name, std::string_view) {
    constexpr std::array<std::string_view, 7> kTagChunks{"NAME", "AUTH", "(c) ", "ANNO",
                                                         "COMT", "ID3 ", "id3 "};
    return std::ranges::find(kTagChunks, name) != kTagChunks.end();
}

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
    }
    return {};
}

// Writes the chunk file anew without its tag chunks, in one pass.
Result<void> remove_tag_chunks(RoadWork& work, const ChunkLayout& layout, ChunkFilter remove) {
    std::string output = work.file.new_file("chunks");
    auto removed = copy_without_chunks(work.file.path(), output, layout, remove);
    if (!removed)
        return std::unexpected(removed.error() == ChunkError::NotChunked ? not_readable(work.kind)
                                                                         : not_written());
    if (removed->count > 0) work.file.take(output);
    return {};
}

Result<void> remove_tag_blocks(RoadWork& work) {
    if (work.kind.demuxer == "wav") return remove_tag_chunks(work, WAV_LAYOUT, is_wav_tag_chunk);
    if (work.kind.demuxer == "aiff") return remove_tag_chunks(work, AIFF_LAYOUT, is_aiff_tag_chunk);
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
