// The rule that separates private metadata from technical file information.
// It is an allow-list: an entry is private unless a test below marks it
// technical, so a tag nobody thought of is offered for removal.
#include "reading/classification.h"

#include <algorithm>

#include "reading/encoding_fields.h"
#include "system/text.h"

namespace blanko {

namespace {

bool is_technical_group(std::string_view group) {
    // ICC_Profile, ICC-header, ICC-meas and the like: colour profile data.
    if (group.starts_with("ICC")) return true;
    return std::ranges::find(TECHNICAL_GROUPS, group) != TECHNICAL_GROUPS.end();
}

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// A group of the encoding fields' tables: the name itself, for "Name#" the
// name followed by a number (Track#: Track1, Track12; not Track), for
// "Name*" any group that begins with the name.
bool group_matches(std::string_view pattern, std::string_view group) {
    if (pattern.ends_with('*')) return group.starts_with(pattern.substr(0, pattern.size() - 1));
    if (!pattern.ends_with('#')) return group == pattern;
    pattern.remove_suffix(1);
    if (!group.starts_with(pattern) || group.size() == pattern.size()) return false;
    return std::ranges::all_of(group.substr(pattern.size()), is_ascii_digit);
}

bool contains(std::span<const std::string_view> list, std::string_view text) {
    return std::ranges::find(list, text) != list.end();
}

bool is_encoding_field(std::string_view group, std::string_view lower_tag,
                       std::string_view file_type) {
    return std::ranges::any_of(ENCODING_FIELDS, [&](const EncodingFields& fields) {
        if (!fields.file_types.empty() && !contains(fields.file_types, file_type)) return false;
        return std::ranges::any_of(fields.groups,
                                   [&](auto pattern) { return group_matches(pattern, group); }) &&
               (contains(fields.names, lower_tag) || contains(fields.names, "*"));
    });
}

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A name followed by its number, the way ExifTool counts what a file holds
// several of: Track3, Chapter1, IFD1.
bool is_numbered_group(std::string_view group) {
    auto letters = std::ranges::find_if_not(group, is_ascii_letter) - group.begin();
    return letters > 0 && letters < std::ssize(group) &&
           std::ranges::all_of(group.substr(letters), is_ascii_digit);
}

// ExifTool files its own warnings and errors under the group it is reading
// when they arise: a track, a chapter, an embedded image's directories, all
// numbered, or one of the few fixed names it gives a part of a file that it
// reads on its own. None of these holds keys that the file's author named,
// so a Warning there is ExifTool's; in a group of such keys (PNG text, XMP,
// HTML meta names) it may be anybody's.
bool is_exiftool_message(std::string_view group, std::string_view raw_tag) {
    if (raw_tag != "Warning" && raw_tag != "Error") return false;
    return is_numbered_group(group) || group == "CIFF" || group == "Huawei" || group == "MXF";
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

bool is_technical(std::string_view group, std::string_view raw_tag, std::string_view value_text,
                  std::string_view file_type) {
    if (is_technical_group(group)) return true;
    auto lower_tag = ascii_lower(raw_tag);
    if (contains(TECHNICAL_TAGS, lower_tag)) return true;
    if (is_encoding_field(group, lower_tag, file_type)) return true;
    if (is_exiftool_message(group, raw_tag)) return true;
    return is_empty_date(lower_tag, value_text);
}

}  // namespace blanko
