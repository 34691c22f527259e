#include "removal/general.h"

#include <array>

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

}  // namespace

const Road kGeneralRoad{
    .name = "general",
    .kinds = kPhotoKinds,
    .exiftool = ExiftoolStep::Required,
};

}  // namespace blanko
