// The release manifest at the update address: the newest release and where
// its signed package for each platform lies.
//     {"version": "2.1.0", "notes": "...", "pub_date": "2025-06-01T12:00:00Z",
//      "platforms": {"linux-x86_64": {"url": "https://...tar.gz",
//                                     "signature": "<Base64 of the .minisig file>"}}}
// "notes" and "pub_date" are for people; the updater does not need them.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "services/semantic_version.h"

namespace blanko {

struct Release {
    std::string version;  // as the manifest spells it
    SemanticVersion semantic_version;
    std::string url;        // of the package for this platform
    std::string signature;  // Base64 of the package's .minisig file
};

// The release that the manifest offers for `platform`; nothing when it has
// no package for that platform (the release is for other systems); or the
// message why the manifest cannot be used.
std::expected<std::optional<Release>, std::string> parse_release_manifest(
    std::string_view text, std::string_view platform);

}  // namespace blanko
