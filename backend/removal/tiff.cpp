#include "removal/tiff.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "removal/general.h"
#include "removal/image_data.h"
#include "removal/tiff_container.h"

namespace blanko {

namespace {

constexpr auto kTiffKinds = std::to_array<FileKind>({{.extension = "tif"}, {.extension = "tiff"}});

// Who made the scan, with what, when and about what: the texts and dates of
// a TIFF image directory. GeoTIFF's georeferencing is the map's content and
// stays, like everything that describes the pixels.
constexpr std::array<std::string_view, 22> kDescriptiveTiffTags{
    "Artist",
    "Copyright",
    "Make",
    "Model",
    "Software",
    "ImageDescription",
    "ModifyDate",
    "HostComputer",
    "DocumentName",
    "PageName",
    "ProcessingSoftware",
    "TargetPrinter",
    "XPTitle",
    "XPComment",
    "XPAuthor",
    "XPKeywords",
    "XPSubject",
    "Rating",
    "RatingPercent",
    "CameraSerialNumber",
    "UniqueCameraModel",
    "LocalizedCameraModel",
};

// The number n of a group named "IFDn".
std::optional<int> directory_number(std::string_view group) {
    if (!group.starts_with("IFD") || group.size() == 3) return std::nullopt;
    int number = 0;
    auto digits = group.substr(3);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return number;
}

std::vector<std::string> descriptive_tags_of_every_page(const RoadWork& work) {
    std::vector<std::string> arguments;
    for (int directory = 0; directory < image_directory_count(work.before); ++directory)
        for (auto tag : kDescriptiveTiffTags)
            arguments.push_back("-IFD" + std::to_string(directory) + ":" + std::string(tag) + "=");
    return arguments;
}

constexpr auto kTiffSignatures = std::to_array<std::string_view>({
    std::string_view("II*\0", 4),
    std::string_view("MM\0*", 4),
});

// Our own writer rebuilds the TIFFs it understands; ExifTool takes the rest,
// and the descriptive tags of every page with them.
Result<void> rewrite_tiff(RoadWork& work) {
    return rewrite_photo_container(work, kTiffSignatures, tiff_without_metadata);
}

}  // namespace

const Road kTiffRoad{
    .name = "tiff",
    .kinds = kTiffKinds,
    .check = kKeepThePicture,
    .own_step = rewrite_tiff,
    .exiftool = ExiftoolStep::Required,
    .exiftool_arguments = descriptive_tags_of_every_page,
};

int image_directory_count(const TagLists& tags) {
    int count = 1;
    for (const auto* list : {&tags.private_items, &tags.technical_items})
        for (const auto& item : *list)
            if (auto number = directory_number(item.group); number && *number < 1000)
                count = std::max(count, *number + 1);
    return count;
}

}  // namespace blanko
