// The bundle: the installed tree that `cmake --install` makes and a release
// package holds, and that the updater replaces as a whole.
//     bin/blanko, bin/blanko-cli
//     share/blanko/bundle.json   what this tree is: {"identifier","version","platform"}
//     share/blanko/tools/...     the tool directory
//     share/blanko/icons/...     the bundle's icons
//     share/applications/app.blanko.desktop, share/icons/hicolor/...
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "blanko.h"

namespace blanko {

// The marker's place below a bundle's root.
inline constexpr std::string_view bundle_marker_path = "share/blanko/bundle.json";

struct BundleMarker {
    std::string identifier;  // "app.blanko"
    std::string version;
    std::string platform;
};

// The marker of the bundle at `root`; fails with a short reason.
std::expected<BundleMarker, std::string> read_bundle_marker(const std::filesystem::path& root);

// The root of the running installation, if the updater may replace it: a
// bundle (its marker names this platform) in a folder of its own (nothing in
// it but the bundle's entries, so that a prefix such as /usr/local or ~/.local
// is never swapped away) that this process may rename. Fails with the
// message why not.
std::expected<std::filesystem::path, std::string> locate_updatable_bundle(const AppHandle& app);

// Makes an unpacked package ready to take the installed tree's place: it must
// be a bundle of `version` for `platform` with its program. A package without
// a tool directory gets the installed tree's: that directory links to the
// programs of this machine, which a package made elsewhere cannot know.
std::expected<void, std::string> complete_unpacked_bundle(const std::filesystem::path& unpacked,
                                                          const std::filesystem::path& installed,
                                                          std::string_view version,
                                                          std::string_view platform);

}  // namespace blanko
