#include "removal/hidden_entry_list.h"

#include "system/text.h"

namespace blanko {

namespace {

// Longer values are cut: a comment or a deleted paragraph is told by its
// beginning, and the card stays readable.
constexpr std::size_t kLongestValue = 300;

}  // namespace

void HiddenEntryList::add(std::string_view group, std::string_view tag, std::string value) {
    auto trimmed = std::string(trim_white_space(value));
    if (trimmed.empty()) return;
    if (trimmed.size() > kLongestValue)
        trimmed = lossy_utf8(trimmed.substr(0, kLongestValue)) + "…";
    if (!listed_.emplace(group, tag, trimmed).second) return;
    entries_.push_back(MetaItem{
        .group = std::string(group), .tag = std::string(tag), .value = std::move(trimmed)});
}

}  // namespace blanko
