// Stand-ins for the Unicode text helpers until their real unit is in the
// tree; weak, so that the real definitions take over as soon as they exist.
#include "text.h"

namespace blanko {

[[gnu::weak]] std::string lossy_utf8(std::string_view bytes) {
    return std::string(bytes);
}
[[gnu::weak]] std::string to_lower_full(std::string_view text) {
    return ascii_lower(text);
}
[[gnu::weak]] std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

}  // namespace blanko
