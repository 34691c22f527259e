/*
 * Reads the extended attributes that record where a file came from and turns each one with visible
 * text into a metadata entry, in table order; a file without them gives an empty list.
 */
#include "reading/origin.h"

#include <sys/xattr.h>

#include <array>
#include <cerrno>
#include <utility>

#include "system/file_copy.h"
#include "system/text.h"
#include "texts.h"

namespace blanko {

namespace {

// Longer values are not addresses anyone typed; they are shown cut.
constexpr std::size_t kLongestValue = 4096;

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kShownAs{{
    {"user.xdg.origin.url", texts::ORIGIN_URL},
    {"user.xdg.referrer.url", texts::ORIGIN_REFERRER},
    {"user.xdg.origin.email", texts::ORIGIN_SENDER},
}};
// Compares only the counts: a name changed in one list alone still compiles.
static_assert(kShownAs.size() == ORIGIN_ATTRIBUTES.size());

}  // namespace

std::vector<MetaItem> origin_entries(const std::string& path) {
    std::vector<MetaItem> entries;
    for (const auto& [attribute, tag] : kShownAs) {
        std::string value(kLongestValue, '\0');
        const std::string name(attribute);
        ssize_t length = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (length < 0 && errno == ERANGE) {
            length = static_cast<ssize_t>(kLongestValue);  // longer than shown: cut
        } else if (length <= 0) {
            // A missing attribute, an empty value and a failed read are all passed over without an
            // error.
            continue;
        }
        // Drops the unused NUL padding: a 20-byte value leaves 20 characters.
        value.resize(static_cast<std::size_t>(length));
        std::string text = lossy_utf8(value);
        if (trim_white_space(text).empty()) continue;
        entries.push_back(MetaItem{
            .group = std::string(texts::ORIGIN_GROUP), .tag = std::string(tag), .value = text});
    }
    return entries;
}

}  // namespace blanko
