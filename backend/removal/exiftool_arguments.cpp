#include "removal/exiftool_arguments.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "system/file_kinds.h"

namespace blanko {

namespace {

// The movie, track and media headers always hold a creation and a
// modification date; ExifTool writes an empty one as zero.
constexpr std::array<std::string_view, 6> kQuickTimeDates{
    "-QuickTime:CreateDate=",      "-QuickTime:ModifyDate=",      "-QuickTime:TrackCreateDate=",
    "-QuickTime:TrackModifyDate=", "-QuickTime:MediaCreateDate=", "-QuickTime:MediaModifyDate=",
};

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

}  // namespace

std::vector<std::string> removal_arguments(std::string_view path, int image_directories) {
    // No "-overwrite_original": ExifTool writes a new file with "-o", which
    // the caller adds after these.
    std::vector<std::string> arguments{"-all=", "-api", "largefilesupport=1"};
    // Without its profile a wide-gamut photo shows washed out; the profile
    // describes the colours, nobody's data.
    arguments.push_back("--ICC_Profile:all");
    if (is_quicktime_file(path))
        arguments.insert(arguments.end(), kQuickTimeDates.begin(), kQuickTimeDates.end());
    if (is_tiff_file(path)) {
        for (int directory = 0; directory < image_directories; ++directory)
            for (auto tag : kDescriptiveTiffTags)
                arguments.push_back("-IFD" + std::to_string(directory) + ":" + std::string(tag) +
                                    "=");
    }
    // Copied back from the file as it was, in the same run: without its
    // orientation a portrait photo lies on its side, without its gamma a PNG
    // shows lighter or darker.
    arguments.insert(arguments.end(), {"-tagsFromFile", "@", "-Orientation", "-PNG:Gamma"});
    return arguments;
}

int image_directory_count(const TagLists& tags) {
    int count = 1;
    for (const auto* list : {&tags.private_items, &tags.technical_items})
        for (const auto& item : *list)
            if (auto number = directory_number(item.group); number && *number < 1000)
                count = std::max(count, *number + 1);
    return count;
}

}  // namespace blanko
