// Version numbers of releases and their order, as Semantic Versioning 2.0.0
// defines them: "2.0.0" < "2.1.0-beta.2" < "2.1.0" < "10.0.0".
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace blanko {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    // The dot-separated identifiers after "-"; empty for a release.
    std::vector<std::string> prerelease;
    // Build metadata after "+" is read but takes no part in the order.

    std::strong_ordering operator<=>(const SemanticVersion& other) const;
    bool operator==(const SemanticVersion& other) const {
        return (*this <=> other) == std::strong_ordering::equal;
    }
};

// The version a text spells, or nothing when it is not a semantic version
// (no "v" before it, no leading zeros, no missing part).
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace blanko
