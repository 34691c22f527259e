// The application updater: reads the release manifest at the configured
// address, and downloads, verifies and installs a newer release in place of
// the running bundle.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "blanko.h"
#include "services/minisign.h"
#include "services/release_manifest.h"
#include "services/semantic_version.h"

namespace blanko {

class Updater {
public:
    // An updater from the settings that the application handle carries.
    // Fails with a message when they are missing or unusable: no address, an
    // address that is not HTTPS, a key that is not a minisign public key.
    static std::expected<Updater, std::string> obtain(const AppHandle& app);

    // The release the manifest offers when it is newer than the running
    // version and has a package for this platform, nothing when it is not or
    // has none. Fails with a message when the manifest cannot be fetched or
    // read.
    std::expected<std::optional<Release>, std::string> check() const;

    // Downloads the release's package beside the installed tree at `root`,
    // verifies its signature before anything is unpacked, unpacks it and
    // swaps it with the installed tree. Fails with a message and leaves the
    // installed tree as it was.
    std::expected<void, std::string> download_and_install(const Release& release,
                                                          const std::filesystem::path& root) const;

private:
    Updater(UpdaterSettings settings, MinisignPublicKey public_key, SemanticVersion running)
        : settings_(std::move(settings)),
          public_key_(public_key),
          running_version_(std::move(running)) {}

    UpdaterSettings settings_;
    MinisignPublicKey public_key_;
    SemanticVersion running_version_;
};

}  // namespace blanko
