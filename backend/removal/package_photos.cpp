#include "removal/package_photos.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "removal/exiftool_step.h"
#include "removal/photo_container.h"
#include "removal/pipeline.h"
#include "system/expected.h"
#include "system/file_kinds.h"
#include "system/file_system.h"
#include "system/sandbox.h"
#include "system/temporary_folder.h"
#include "system/text.h"
#include "texts.h"

namespace blanko {

namespace {

// A file name for a photo of the package in a private folder: a number, and
// the photo's own extension so that ExifTool writes the same kind.
std::string photo_file(const std::string& folder, std::size_t number, std::string_view photo,
                       std::string_view role) {
    return folder + "/photo-" + std::to_string(number) + "-" + std::string(role) + "." +
           lower_extension(photo).value_or("bin");
}

std::string folder_of(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

}  // namespace

bool is_embedded_photo(std::string_view part) {
    auto extension = lower_extension(part);
    return extension && (*extension == "jpg" || *extension == "jpeg" || *extension == "png" ||
                         *extension == "gif" || *extension == "webp" || *extension == "tif" ||
                         *extension == "tiff" || *extension == "bmp");
}

Result<void> clean_package_photo(RoadWork& work, const ZipPackage& package,
                                 const std::string& photo, std::size_t number,
                                 PackageChanges& changes) {
    const std::string folder = folder_of(work.file.new_file("photo"));
    const std::string input = photo_file(folder, number, photo, "in");
    const std::string output = photo_file(folder, number, photo, "out");
    auto bytes = BLANKO_TRY_OR(package.read(photo), [&](std::string reason) {
        return not_cleaned(texts::office_part_unusable(lossy_utf8(photo), reason));
    });
    // JPEG, PNG and TIFF are written anew by our own container writers, in
    // this process; the package's reading afterwards reads them back.
    if (auto cleaned = photo_without_metadata(bytes)) {
        if (*cleaned != bytes) changes.replaced[photo] = NewPart{.bytes = std::move(*cleaned)};
        return {};
    }
    BLANKO_TRY_OR(write_new_file(input, bytes), [](std::string reason) {
        return not_cleaned(
            texts::with_tool_message(texts::OFFICE_REWRITE_FAILED, "libzip", std::move(reason)));
    });
    // A TIFF keeps what describes its pixels only on its own road, which
    // names the descriptive tags of every page; a BMP ExifTool cannot
    // write, and its road leaves it as it is.
    if (auto extension = lower_extension(photo);
        extension == "tif" || extension == "tiff" || extension == "bmp") {
        auto cleaned = clean_inner_file(work.tools, work.run, input, work.depth + 1);
        ::unlink(input.c_str());
        if (cleaned && *cleaned != bytes) changes.replaced[photo] = NewPart{.bytes = *cleaned};
        return {};
    }
    auto finished = work.run(exiftool_removal(work.tools, input, output));
    ::unlink(input.c_str());
    if (!finished)
        return std::unexpected(
            Failure{.kind = FailureKind::RemovalNotStartable, .reason = finished.error()});
    struct stat info;
    if (finished->exit_status == 0 && ::lstat(output.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        changes.replaced[photo] = NewPart{.file = output};
    else
        ::unlink(output.c_str());
    return {};
}

void add_package_photo_entries(const Tools& tools, const ProcessRunner& run,
                               const ZipPackage& package, const std::vector<std::string>& photos,
                               std::vector<MetaItem>& entries) {
    if (photos.empty()) return;
    TemporaryFolder folder("blanko-photo");
    if (folder.path().empty()) return;
    // One ExifTool reads every unpacked photo there, and nothing else.
    const auto sandbox = std::make_shared<const Sandbox>(Sandbox{.read_only = {folder.path()}});
    const ProcessRunner read_in_folder = [&](const ProcessSpec& process) {
        ProcessSpec confined = process;
        confined.sandbox = sandbox;
        return run(confined);
    };
    std::vector<std::string> files;
    std::vector<std::string> names;
    for (std::size_t number = 0; number < photos.size(); ++number) {
        auto bytes = package.read(photos[number]);
        if (!bytes) continue;
        std::string file = photo_file(folder.path(), number, photos[number], "read");
        if (!write_new_file(file, *bytes)) continue;
        files.push_back(std::move(file));
        names.push_back(base_name(photos[number]));
    }
    auto read = read_tags_together(tools, files, read_in_folder);
    for (std::size_t index = 0; index < files.size(); ++index) {
        ::unlink(files[index].c_str());
        if (!read[index]) continue;
        for (auto& item : read[index]->private_items)
            entries.push_back(MetaItem{.group = std::string(texts::HIDDEN_PHOTOS),
                                       .tag = texts::embedded_photo_tag(item.tag, names[index]),
                                       .value = std::move(item.value)});
    }
}

}  // namespace blanko
