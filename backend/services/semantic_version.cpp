/*
 * Parses semantic versions and puts them in order of precedence. Parsing cuts from the back: build
 * metadata is checked and dropped, the pre-release identifiers are split off and kept, and what
 * remains must be three numbers. Comparison relies on the forms that parsing enforces, above all
 * on numeric identifiers without leading zeros.
 */
#include "services/semantic_version.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace blanko {

namespace {

bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// A numeric part: digits without a leading zero (except "0" itself).
std::optional<std::uint64_t> parse_number(std::string_view text) {
    if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    // A number above 18446744073709551615 does not fit and makes the version invalid instead of
    // wrapping round.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto end = text.find(separator, start);
        // Without a further separator, end is npos and the length is huge; substr cuts it to what
        // is left. "1..2" gives an empty middle part, and an empty text one empty part, which
        // callers refuse.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// The flag tells pre-release from build metadata: "01" is refused in the first and allowed in the
// second.
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
    for (auto identifier : split(text, '.')) {
        if (identifier.empty() ||
            !std::all_of(identifier.begin(), identifier.end(), is_identifier_character))
            return false;
        if (numeric_without_leading_zero && all_digits(identifier) && identifier.size() > 1 &&
            identifier[0] == '0')
            return false;
    }
    return true;
}

// Identifiers of digits only compare as numbers and rank below the others,
// which compare in ASCII order.
std::strong_ordering compare_identifiers(const std::string& left, const std::string& right) {
    const bool left_numeric = all_digits(left);
    const bool right_numeric = all_digits(right);
    if (left_numeric && right_numeric) {
        // Without leading zeros the longer number is the larger, so "9" ranks below "10" and
        // numbers of any length compare without overflow.
        if (left.size() != right.size()) return left.size() <=> right.size();
        return left.compare(right) <=> 0;
    }
    if (left_numeric != right_numeric)
        return left_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return left.compare(right) <=> 0;
}

}  // namespace

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const {
    if (auto order =
            std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch);
        order != 0)
        return order;
    // A pre-release comes before the release of the same number.
    if (prerelease.empty() != other.prerelease.empty())
        return prerelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    // The first differing identifier decides: "alpha.2" comes before "alpha.10", and "alpha.1"
    // before "alpha.beta".
    for (std::size_t i = 0; i < prerelease.size() && i < other.prerelease.size(); ++i) {
        if (auto order = compare_identifiers(prerelease[i], other.prerelease[i]); order != 0)
            return order;
    }
    // When all shared identifiers are equal, the longer list ranks higher: "alpha" before
    // "alpha.1".
    return prerelease.size() <=> other.prerelease.size();
}

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
    // Must come before the search for a dash, since metadata may contain one: "1.0.0+a-b" is no
    // pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        if (!valid_identifiers(text.substr(plus + 1), false)) return std::nullopt;
        text = text.substr(0, plus);
    }
    SemanticVersion version;
    // The first dash separates; later ones belong to the identifiers, as in "1.0.0-a-b".
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        auto prerelease = text.substr(dash + 1);
        if (!valid_identifiers(prerelease, true)) return std::nullopt;
        for (auto identifier : split(prerelease, '.')) version.prerelease.emplace_back(identifier);
        text = text.substr(0, dash);
    }
    auto numbers = split(text, '.');
    if (numbers.size() != 3) return std::nullopt;
    auto major = parse_number(numbers[0]);
    auto minor = parse_number(numbers[1]);
    auto patch = parse_number(numbers[2]);
    if (!major || !minor || !patch) return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

}  // namespace blanko
