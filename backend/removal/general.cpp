#include "removal/general.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "removal/image_data.h"
#include "removal/motion_photo.h"
#include "removal/photo_container.h"
#include "system/expected.h"
#include "system/file_system.h"
#include "texts.h"

namespace blanko {

namespace {

// The photos taken from folders; a file of another kind named directly
// takes this road too.
constexpr auto kPhotoKinds = std::to_array<FileKind>({
    {.extension = "jpg"},
    {.extension = "jpeg"},
    {.extension = "png"},
    {.extension = "heic"},
    {.extension = "heif"},
    {.extension = "webp"},
    {.extension = "gif"},
    {.extension = "bmp"},
});

ImageBytes bytes_of(const std::string& contents) {
    return {reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()};
}

Result<std::string> read_photo(const std::string& path) {
    auto contents = read_whole_file(path);
    if (!contents)
        return std::unexpected(
            not_cleaned(std::string(texts::PHOTO_NOT_WRITTEN) + contents.error()));
    return std::move(*contents);
}

// What ExifTool's rewrite of a JPEG needs after it:
// - a motion photo gets its video back, cleaned, after the picture, and the
//   fields that tell galleries where it is;
// - the rewrite is shorter by what was removed, so its scans begin earlier,
//   and stray bytes at the end of a scan that a decoder read silently before
//   may then be "extraneous bytes" to it: the first scan is put back where
//   it was, modulo the block decoders read in.
Result<void> finish_jpeg(RoadWork& work) {
    auto place = jpeg_scan_place(work.measured);
    if (!place || !work.file.changed()) return {};
    std::string original = BLANKO_TRY(read_photo(work.file.original()));
    auto motion = BLANKO_TRY(find_motion_photo(bytes_of(original)));
    std::string rewritten = BLANKO_TRY(read_photo(work.file.path()));
    std::vector<std::uint8_t> result(rewritten.begin(), rewritten.end());
    std::string video;
    if (motion) {
        video = BLANKO_TRY(cleaned_motion_video(work, bytes_of(original), *motion));
        auto layout = jpeg_layout(result);
        if (!layout) return std::unexpected(not_cleaned(std::string(texts::PICTURE_CHANGED)));
        // ExifTool keeps nothing after the picture; a rewrite that did would
        // have the video in the wrong place.
        result.resize(layout->end);
        auto fields = motion_photo_segment(*motion, video.size());
        result.insert(result.begin() + static_cast<std::ptrdiff_t>(layout->tables), fields.begin(),
                      fields.end());
    }
    result = with_scan_at(result, *place);
    result.insert(result.end(), video.begin(), video.end());
    if (std::ranges::equal(result, bytes_of(rewritten))) return {};
    std::string path = work.file.new_file("picture");
    if (auto written = write_new_file(
            path, std::string_view(reinterpret_cast<const char*>(result.data()), result.size()));
        !written)
        return std::unexpected(
            not_cleaned(std::string(texts::PHOTO_NOT_WRITTEN) + written.error()));
    work.file.take(path);
    return {};
}

// Larger photos than this are left to ExifTool, which streams them instead
// of holding them in memory twice.
constexpr std::uint64_t kLargestRewrittenPhoto = std::uint64_t{256} << 20;

// Whether the file begins with one of the signatures and is small enough to
// be held in memory; the roads take every file named as their kind, large
// ones and others in disguise too.
bool looks_like(const std::string& path, std::span<const std::string_view> signatures) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info;
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > kLargestRewrittenPhoto)
        return false;
    std::array<char, 8> head{};
    ssize_t got = ::pread(file.get(), head.data(), head.size(), 0);
    if (got <= 0) return false;
    std::string_view start(head.data(), static_cast<std::size_t>(got));
    return std::ranges::any_of(
        signatures, [&](std::string_view signature) { return start.starts_with(signature); });
}

constexpr auto kPhotoSignatures = std::to_array<std::string_view>({
    std::string_view("\xFF\xD8\xFF", 3), std::string_view("\x89PNG\r\n\x1A\n", 8),
    std::string_view("RIFF", 4),  // a WebP, if the writer finds "WEBP" after it
});

// JPEG, PNG and WebP, whatever their names.
Result<void> rewrite_photo(RoadWork& work) {
    return rewrite_photo_container(work, kPhotoSignatures, photo_without_metadata);
}

}  // namespace

const Road kGeneralRoad{
    .name = "general",
    .kinds = kPhotoKinds,
    .check = kKeepThePicture,
    .own_step = rewrite_photo,
    .exiftool = ExiftoolStep::Required,
    .after_exiftool = finish_jpeg,
};

Result<void> rewrite_photo_container(RoadWork& work, std::span<const std::string_view> signatures,
                                     ContainerWriter writer) {
    if (!looks_like(work.file.path(), signatures)) return {};
    auto bytes = read_whole_file(work.file.path());
    if (!bytes) return {};
    auto cleaned = writer(*bytes);
    if (!cleaned) return {};
    std::string result = work.file.new_file("photo");
    if (auto written = write_new_file(result, *cleaned); !written)
        return std::unexpected(
            not_cleaned(std::string(texts::PHOTO_NOT_WRITTEN) + written.error()));
    work.file.take(result);
    work.exiftool_not_needed = true;
    return {};
}

}  // namespace blanko
