#include "removal/general.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "removal/photo_container.h"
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

// Larger photos than this are left to ExifTool, which streams them instead
// of holding them in memory twice.
constexpr std::uint64_t kLargestRewrittenPhoto = std::uint64_t{256} << 20;

// Whether the file begins like a JPEG or a PNG and is small enough to be
// held in memory; the road takes every kind of file, large ones too.
bool looks_like_photo_container(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info;
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > kLargestRewrittenPhoto)
        return false;
    std::array<char, 8> head{};
    ssize_t got = ::pread(file.get(), head.data(), head.size(), 0);
    if (got < 8) return false;
    std::string_view start(head.data(), head.size());
    return start.starts_with("\xFF\xD8\xFF") || start.starts_with("\x89PNG\r\n\x1A\n");
}

// JPEG and PNG that our container writer fully understands are written
// anew by it, whatever their names: what it would write is measured first,
// and a file it does not understand (or cannot read) measures nothing, so
// that ExifTool's step cleans it as before.
Result<std::optional<std::string>> measure_rewritten_photo(const RoadWork&,
                                                           const std::string& path) {
    if (!looks_like_photo_container(path)) return std::nullopt;
    auto bytes = read_whole_file(path);
    if (!bytes) return std::nullopt;
    return photo_without_metadata(*bytes);
}

// The result holds exactly what the writer made: the image data byte for
// byte, and nothing else but what shows the image as it was. The writer
// leaves its own result as it is, so it gives the same bytes again.
Result<void> compare_rewritten_photo(const RoadWork&, const std::string& measured,
                                     const std::string& path) {
    auto bytes = read_whole_file(path);
    if (!bytes || photo_without_metadata(*bytes) != measured || *bytes != measured)
        // What reads back otherwise was not written as it was handed over.
        return std::unexpected(
            not_cleaned(std::string(texts::PHOTO_NOT_WRITTEN) + file_error_text(EIO)));
    return {};
}

// Many times faster than ExifTool's rewrite, and ExifTool still reads the result.
Result<void> rewrite_photo_container(RoadWork& work) {
    std::string result = work.file.new_file("photo");
    if (auto written = write_new_file(result, work.measured); !written)
        return std::unexpected(
            not_cleaned(std::string(texts::PHOTO_NOT_WRITTEN) + written.error()));
    work.file.take(result);
    work.exiftool_not_needed = true;
    return {};
}

}  // namespace

const Road kGeneralRoad{
    .name = "general",
    .kinds = kPhotoKinds,
    .check = {.measure = measure_rewritten_photo, .compare = compare_rewritten_photo},
    .own_step = rewrite_photo_container,
    .exiftool = ExiftoolStep::Required,
};

}  // namespace blanko
