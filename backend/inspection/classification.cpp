// The rule that separates private metadata from technical file information.
// It is an allow-list: an entry is private unless a test below marks it
// technical, so a tag nobody thought of is offered for removal.
#include "inspection/classification.h"

#include <algorithm>

#include "system/text.h"

namespace blanko {

namespace {

bool is_technical_group(std::string_view group) {
    // ICC_Profile, ICC-header, ICC-meas and the like: colour profile data.
    if (group.starts_with("ICC")) return true;
    return std::ranges::find(TECHNICAL_GROUPS, group) != TECHNICAL_GROUPS.end();
}

// A date field that holds nothing, or the zero date that some cameras write
// when their clock was never set, tells nothing about the owner.
bool is_empty_date(std::string_view lower_tag, std::string_view value_text) {
    if (lower_tag.find("date") == std::string_view::npos) return false;
    auto trimmed = trim_white_space(value_text);
    return trimmed.empty() || trimmed.starts_with("0000:00:00") ||
           trimmed.starts_with("0000-00-00");
}

}  // namespace

bool is_technical(std::string_view group, std::string_view raw_tag, std::string_view value_text) {
    if (is_technical_group(group)) return true;
    auto lower_tag = ascii_lower(raw_tag);
    if (std::ranges::find(TECHNICAL_TAGS, lower_tag) != TECHNICAL_TAGS.end()) return true;
    if (std::ranges::find(ENCODING_TAGS, lower_tag) != ENCODING_TAGS.end()) return true;
    return is_empty_date(lower_tag, value_text);
}

}  // namespace blanko
