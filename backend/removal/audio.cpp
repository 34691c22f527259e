#include "removal/audio.h"

#include <taglib/aifffile.h>
#include <taglib/flacfile.h>
#include <taglib/mpegfile.h>
#include <taglib/wavfile.h>

#include <array>
#include <cctype>

#include "removal/flac_vendor.h"
#include "removal/rewrite.h"
#include "removal/stream_check.h"
#include "system/file_kinds.h"
#include "texts.h"

namespace blanko {

namespace {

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

// Removes the tags of the file at `path` (the copy) in place.
std::expected<void, std::string> strip_tags(const std::string& path) {
    auto extension = lower_extension(path).value_or("");
    const auto not_readable = [&] {
        std::string format = extension;
        for (char& c : format) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return std::unexpected(texts::audio_not_readable(format));
    };
    const auto not_written = [] { return std::unexpected(std::string(texts::AUDIO_NOT_WRITTEN)); };
    const char* name = path.c_str();
    // The properties are not needed; reading them would only cost time.
    if (extension == "mp3" || extension == "aac") {
        // ID3v2 in front, APE and ID3v1 at the end, around the frames; the
        // same for ADTS, whose frames TagLib passes over like MPEG's.
        TagLib::MPEG::File file(name, false);
        if (!file.isValid()) return not_readable();
        if (!file.strip(TagLib::MPEG::File::AllTags)) return not_written();
    } else if (extension == "flac") {
        TagLib::FLAC::File file(name, false);
        if (!file.isValid()) return not_readable();
        file.strip(TagLib::FLAC::File::AllTags);
        file.removePictures();
        if (!file.save()) return not_written();
    } else if (extension == "wav") {
        WavFile file(name, false);
        if (!file.isValid()) return not_readable();
        file.strip(TagLib::RIFF::WAV::File::AllTags);
        file.remove_chunks(kWavTextChunks);
    } else if (extension == "aiff") {
        AiffFile file(name, false);
        if (!file.isValid()) return not_readable();
        file.remove_chunks(kAiffTagChunks);
    }
    return {};
}

}  // namespace

std::expected<void, std::string> clean_audio(const Tools& tools, const std::string& path,
                                             const ProcessRunner& run) {
    auto ffmpeg = tools.ffmpeg();
    if (!ffmpeg) return {};
    std::string format = ffmpeg_format(path);
    // The first start of FFmpeg tells whether it can run at all.
    auto original = run(stream_hash_process(*ffmpeg, format, path, Streams::Audio));
    if (!original) return {};
    if (original->exit_status != 0 || original->standard_output.empty())
        return std::unexpected(std::string(texts::STREAMS_UNREADABLE) + tool_reason(*original));

    auto replacement = begin_rewrite(path);
    if (!replacement) return std::unexpected(replacement.error());
    auto copy = copy_for_editing(*replacement, "audio");
    if (!copy) return std::unexpected(copy.error());
    if (auto stripped = strip_tags(*copy); !stripped) return stripped;
    if (lower_extension(path) == "flac") {
        // TagLib keeps the encoder's name in the comment block it writes back.
        if (auto blanked = blank_flac_vendor(*copy); !blanked) return blanked;
    }

    auto cleaned = stream_hashes(*ffmpeg, format, *copy, Streams::Audio, run);
    if (!cleaned) return std::unexpected(cleaned.error());
    if (*cleaned != original->standard_output)
        return std::unexpected(std::string(texts::STREAMS_CHANGED));
    return finish_rewrite(*replacement, *copy);
}

}  // namespace blanko
