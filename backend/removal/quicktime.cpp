#include "removal/quicktime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "removal/exiftool_step.h"
#include "removal/quicktime_atoms.h"
#include "removal/stream_check.h"
#include "system/expected.h"
#include "system/file_system.h"
#include "texts.h"

namespace blanko {

namespace {

constexpr std::size_t kVendorSize = 4;
// Where the fields lie from the start of their atom or sample description:
// after size, type, version and flags, component type and subtype; after
// size, format, six reserved bytes, the data reference, version and revision.
constexpr std::size_t kHandlerSubtype = 16;
constexpr std::size_t kHandlerManufacturer = 20;
// After the manufacturer, the component flags and their mask: the name.
constexpr std::size_t kHandlerName = 32;
constexpr std::size_t kSampleVendor = 20;
constexpr std::size_t kFirstSampleDescription = 16;
// A text sample begins with the length of its text.
constexpr std::size_t kTextLengthSize = 2;
// More samples than this make no chapter list anyone could use; such a
// track is left alone rather than read into memory.
constexpr std::size_t kMostChapters = 100000;

// A range of the file to overwrite: with zeros, or with blanks, or with a
// text of its size.
struct Overwrite {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    char fill = 0;
    std::string_view text = {};
};

bool is_zero(AtomBytes bytes) {
    return std::ranges::all_of(bytes, [](std::uint8_t byte) { return byte == 0; });
}

// The kind of a media ("vide", "soun", "text", ...) as its handler names it.
// The one inside the media information is the data handler and names none.
std::string_view media_kind(const std::vector<Atom>& media_children) {
    auto handler = first_atom(media_children, "hdlr");
    if (!handler || handler->header_size != 8 || handler->whole.size() < kHandlerSubtype + 4)
        return "";
    return four_letters(handler->whole.subspan(kHandlerSubtype));
}

// The makers' codes, and the names of handlers and tracks, which are free
// text ("Core Media Video", an editor's name for a track, whatever a muxer
// was told), as ranges of the movie header.
class FieldsToBlank {
public:
    explicit FieldsToBlank(AtomBytes movie) : movie_(movie) {}

    std::vector<Overwrite> find() {
        walk(movie_, "", "");
        return found_;
    }

private:
    void note(AtomBytes field) {
        if (!is_zero(field))
            found_.push_back(
                Overwrite{.offset = static_cast<std::uint64_t>(field.data() - movie_.data()),
                          .size = field.size()});
    }

    void walk(AtomBytes bytes, std::string_view kind, std::string_view parent) {
        for (const auto& atom : atoms_in(bytes)) {
            if (atom.type == "hdlr" && atom.header_size == 8 &&
                atom.whole.size() >= kHandlerManufacturer + kVendorSize) {
                note(atom.whole.subspan(kHandlerManufacturer, kVendorSize));
                // Zeros: an empty name, whether it is written as a C string
                // (MP4) or with its length in front (QuickTime).
                if (atom.whole.size() > kHandlerName) note(atom.whole.subspan(kHandlerName));
            } else if (atom.type == "name" && parent == "trak/udta") {
                // The name becomes free space, which every reader passes over.
                note(atom.body());
                found_.push_back(Overwrite{
                    .offset = static_cast<std::uint64_t>(atom.whole.data() + 4 - movie_.data()),
                    .size = 4,
                    .text = "free"});
            } else if (atom.type == "stsd" && (kind == "vide" || kind == "soun")) {
                sample_descriptions(atom);
            } else if (atom.type == "meta") {
                walk(meta_children(atom), kind, "meta");
            } else if (atom.type == "mdia") {
                walk(atom.body(), media_kind(atoms_in(atom.body())), "mdia");
            } else if (atom.type == "udta") {
                walk(atom.body(), kind, parent == "trak" ? "trak/udta" : "udta");
            } else if (atom.type == "moov" || atom.type == "trak" || atom.type == "minf" ||
                       atom.type == "stbl") {
                walk(atom.body(), kind, atom.type);
            }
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
    static AtomBytes meta_children(const Atom& atom) {
        AtomBytes inner = atom.body();
        if (inner.size() >= 12 && four_letters(inner.subspan(8)) == "hdlr") return inner.subspan(4);
        return inner;
    }

    AtomBytes movie_;
    std::vector<Overwrite> found_;
};

// The track's number from its header: after version and flags and the two
// dates, which are 64 bits long in version 1.
std::optional<std::uint32_t> track_id(const std::vector<Atom>& track_children) {
    auto header = first_atom(track_children, "tkhd");
    if (!header) return std::nullopt;
    auto body = header->body();
    std::size_t at = !body.empty() && body[0] == 1 ? 20 : 12;
    if (body.size() < at + 4) return std::nullopt;
    return big_endian_32(body.subspan(at));
}

// The tracks that other tracks name as their chapter lists.
std::vector<std::uint32_t> chapter_track_ids(const std::vector<Atom>& tracks) {
    std::vector<std::uint32_t> ids;
    for (const auto& track : tracks) {
        auto references = first_atom(atoms_in(track.body()), "tref");
        if (!references) continue;
        for (const auto& reference : atoms_in(references->body())) {
            if (reference.type != "chap") continue;
            auto list = reference.body();
            for (std::size_t at = 0; at + 4 <= list.size(); at += 4)
                ids.push_back(big_endian_32(list.subspan(at)));
        }
    }
    return ids;
}

// A full atom's entries after its version, flags and count, with the count.
std::pair<AtomBytes, std::uint32_t> table(const std::optional<Atom>& atom, std::size_t skip = 0) {
    if (!atom || atom->body().size() < 8 + skip) return {{}, 0};
    auto body = atom->body();
    return {body.subspan(8 + skip), big_endian_32(body.subspan(4 + skip))};
}

struct Sample {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
};

// Where each sample of a track lies in the file, from its sample table: the
// chunks' offsets, how many samples each chunk holds and each sample's size.
std::vector<Sample> samples_of(const std::vector<Atom>& table_children) {
    std::vector<Sample> samples;
    auto sizes_atom = first_atom(table_children, "stsz");
    if (!sizes_atom || sizes_atom->body().size() < 12) return samples;
    std::uint32_t common_size = big_endian_32(sizes_atom->body().subspan(4));
    auto [sizes, sample_count] = table(sizes_atom, 4);
    if (common_size == 0 && sizes.size() / 4 < sample_count) return samples;

    auto [runs, run_count] = table(first_atom(table_children, "stsc"));
    auto short_offsets = first_atom(table_children, "stco");
    auto [offsets, chunk_count] =
        table(short_offsets ? short_offsets : first_atom(table_children, "co64"));
    std::size_t offset_size = short_offsets ? 4 : 8;
    if (runs.size() / 12 < run_count || offsets.size() / offset_size < chunk_count) return samples;

    std::uint32_t sample = 0;
    for (std::uint32_t run = 0; run < run_count; ++run) {
        std::uint32_t first_chunk = big_endian_32(runs.subspan(run * 12));
        std::uint32_t per_chunk = big_endian_32(runs.subspan(run * 12 + 4));
        std::uint32_t end_chunk =
            run + 1 < run_count ? big_endian_32(runs.subspan((run + 1) * 12)) : chunk_count + 1;
        // Chunks count from one; a table that says otherwise is not used.
        if (first_chunk == 0) return {};
        for (std::uint32_t chunk = first_chunk; chunk < end_chunk && chunk <= chunk_count;
             ++chunk) {
            auto at = offsets.subspan((chunk - 1) * offset_size);
            std::uint64_t offset = offset_size == 4 ? big_endian_32(at) : big_endian_64(at);
            for (std::uint32_t i = 0; i < per_chunk && sample < sample_count; ++i, ++sample) {
                if (samples.size() == kMostChapters) return {};
                std::uint32_t size =
                    common_size ? common_size : big_endian_32(sizes.subspan(sample * 4));
                samples.push_back(Sample{.offset = offset, .size = size});
                offset += size;
            }
        }
    }
    return samples;
}

// The text of every sample of every chapter track, to be blanked: only where
// the sample is what a text sample must be, a length and that many letters
// inside the file, so that a damaged table never has other bytes blanked.
std::vector<Overwrite> chapter_titles(AtomBytes movie, int descriptor, std::uint64_t file_size) {
    std::vector<Overwrite> titles;
    auto movie_atoms = atoms_in(movie);
    auto moov = first_atom(movie_atoms, "moov");
    if (!moov) return titles;
    std::vector<Atom> tracks;
    for (const auto& atom : atoms_in(moov->body()))
        if (atom.type == "trak") tracks.push_back(atom);
    auto chapter_ids = chapter_track_ids(tracks);
    for (const auto& track : tracks) {
        auto children = atoms_in(track.body());
        auto id = track_id(children);
        if (!id || std::ranges::find(chapter_ids, *id) == chapter_ids.end()) continue;
        auto media = first_atom(children, "mdia");
        if (!media) continue;
        auto media_children = atoms_in(media->body());
        if (media_kind(media_children) != "text") continue;
        auto information = first_atom(media_children, "minf");
        auto sample_table =
            information ? first_atom(atoms_in(information->body()), "stbl") : std::nullopt;
        if (!sample_table) continue;
        for (const auto& sample : samples_of(atoms_in(sample_table->body()))) {
            std::array<std::uint8_t, kTextLengthSize> length{};
            if (sample.size < kTextLengthSize || sample.offset > file_size ||
                sample.size > file_size - sample.offset ||
                ::pread(descriptor, length.data(), length.size(),
                        static_cast<off_t>(sample.offset)) != static_cast<ssize_t>(length.size()))
                continue;
            std::uint64_t text = (std::uint64_t{length[0]} << 8) | length[1];
            if (text > sample.size - kTextLengthSize) continue;
            titles.push_back(
                Overwrite{.offset = sample.offset + kTextLengthSize, .size = text, .fill = ' '});
        }
    }
    return titles;
}

bool overwrite(int descriptor, const Overwrite& range) {
    std::vector<char> fill(range.size, range.fill);
    if (range.text.size() == range.size) fill.assign(range.text.begin(), range.text.end());
    return ::pwrite(descriptor, fill.data(), fill.size(), static_cast<off_t>(range.offset)) ==
           static_cast<ssize_t>(fill.size());
}

constexpr auto kQuickTimeKinds = std::to_array<FileKind>({
    {.extension = "mp4", .demuxer = "mov"},
    {.extension = "mov", .demuxer = "mov"},
    {.extension = "m4v", .demuxer = "mov"},
    {.extension = "m4a", .demuxer = "mov"},
});

// The movie, track and media headers always hold a creation and a
// modification date; ExifTool writes an empty one as zero.
std::vector<std::string> header_dates_set_to_zero(const RoadWork&) {
    return {"-QuickTime:CreateDate=",      "-QuickTime:ModifyDate=",
            "-QuickTime:TrackCreateDate=", "-QuickTime:TrackModifyDate=",
            "-QuickTime:MediaCreateDate=", "-QuickTime:MediaModifyDate="};
}

Result<void> blank_what_exiftool_cannot_write(RoadWork& work) {
    return clean_quicktime(BLANKO_TRY(work.file.editable()));
}

}  // namespace

const Road kQuickTimeRoad{
    .name = "quicktime",
    .kinds = kQuickTimeKinds,
    // Blanking and ExifTool's rewrite touch the headers only; a damaged
    // sample table must not make them touch a packet.
    .check = kKeepEveryStream,
    .own_step = blank_what_exiftool_cannot_write,
    .exiftool = ExiftoolStep::Required,
    .exiftool_arguments = header_dates_set_to_zero,
};

Result<void> clean_embedded_movie(const RoadWork& work, const std::string& path,
                                  const std::string& output) {
    static constexpr FileKind kMovie{.extension = "mp4", .demuxer = "mov"};
    const RoadWork movie{.tools = work.tools,
                         .run = work.run,
                         .kind = kMovie,
                         .before = work.before,
                         .file = work.file};
    auto measured = BLANKO_TRY(kKeepEveryStream.measure(movie, path));
    if (!measured)
        return std::unexpected(not_cleaned(std::string(texts::EMBEDDED_MOVIE_UNCHECKED)));
    BLANKO_TRY(clean_quicktime(path));
    auto finished =
        work.run(exiftool_removal(work.tools, path, output, header_dates_set_to_zero(movie)));
    struct stat info;
    if (!finished || finished->exit_status != 0 || ::lstat(output.c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode))
        return std::unexpected(
            tool_failed(texts::EMBEDDED_MOVIE_NOT_CLEANED, "ExifTool", finished));
    return kKeepEveryStream.compare(movie, *measured, output);
}

Result<void> clean_quicktime(const std::string& path) {
    const auto failed = [] {
        return std::unexpected(not_cleaned(std::string(texts::QUICKTIME_NOT_WRITTEN)));
    };
    FileDescriptor file(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (file.get() < 0) return failed();
    auto movie = read_movie_header(file.get());
    if (!movie) return {};
    auto ranges = FieldsToBlank(movie->bytes).find();
    for (auto& range : ranges) range.offset += movie->offset;
    struct stat info;
    if (::fstat(file.get(), &info) != 0) return failed();
    auto titles =
        chapter_titles(movie->bytes, file.get(), static_cast<std::uint64_t>(info.st_size));
    ranges.insert(ranges.end(), titles.begin(), titles.end());
    for (const auto& range : ranges)
        if (!overwrite(file.get(), range)) return failed();
    return {};
}

}  // namespace blanko
