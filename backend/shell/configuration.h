// The application's configuration, fixed at build time: its identity and its
// one window. Nothing is read from a settings file at run time.
#pragma once

#include <string_view>

namespace blanko {

inline constexpr std::string_view product_name = "Blanko";
inline constexpr std::string_view product_version = BLANKO_VERSION;
struct VersionNumbers {
    unsigned major, minor, micro;
};
inline constexpr VersionNumbers product_version_numbers{BLANKO_VERSION_MAJOR, BLANKO_VERSION_MINOR,
                                                        BLANKO_VERSION_PATCH};
// Also the program's name on the desktop: the .desktop file and the icon are
// named after it, so window and launcher are known to belong together.
inline constexpr std::string_view application_identifier = "app.blanko";

struct Colour {
    unsigned char red, green, blue;
};

struct WindowConfiguration {
    std::string_view label;
    std::string_view title;
    int width;  // inner size at creation, in logical pixels
    int height;
    int minimum_width;
    int minimum_height;
    Colour background;  // opaque; stands in for the translucent dark material
};

inline constexpr WindowConfiguration main_window{
    .label = "main",
    .title = product_name,
    .width = 1040,
    .height = 720,
    .minimum_width = 860,
    .minimum_height = 560,
    .background = {.red = 0x28, .green = 0x2b, .blue = 0x33},
};

}  // namespace blanko
