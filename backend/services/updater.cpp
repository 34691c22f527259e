/*
 * Takes an update from settings to an installed tree. obtain() rejects unusable settings before
 * any network access, check() compares the manifest's release with the running version, and
 * download_and_install() works in a TreeSwap's staging folder until its last step exchanges the
 * trees. An Updater keeps only its settings and their parsed key and version, which the two const
 * methods read.
 */
#include "services/updater.h"

#include <fcntl.h>
#include <unistd.h>

#include "services/bundle.h"
#include "services/https_transfer.h"
#include "services/package_unpack.h"
#include "services/tree_swap.h"
#include "system/expected.h"
#include "system/file_system.h"
#include "texts.h"

namespace blanko {

namespace {

// A manifest is a few hundred bytes; anything near this is not one.
constexpr std::size_t largest_manifest = 1 << 20;

TransferOptions transfer_options(const UpdaterSettings& settings) {
    return TransferOptions{
        .certificate_authorities = settings.certificate_authorities,
        .user_agent = "Blanko/" + settings.running_version,
    };
}

}  // namespace

std::expected<Updater, std::string> Updater::obtain(const AppHandle& app) {
    const UpdaterSettings& settings = app.updater;
    if (settings.endpoint.empty() || settings.public_key.empty())
        return std::unexpected(std::string(texts::UPDATER_NOT_CONFIGURED));
    if (!settings.endpoint.starts_with("https://"))
        return std::unexpected(texts::update_endpoint_not_https(settings.endpoint));
    // Parsed once here, so that check() can compare versions without a failure case of its own.
    auto running = parse_semantic_version(settings.running_version);
    if (!running) return std::unexpected(texts::running_version_invalid(settings.running_version));
    auto public_key = BLANKO_TRY(parse_minisign_public_key(settings.public_key));
    return Updater(settings, public_key, std::move(*running));
}

std::expected<std::optional<Release>, std::string> Updater::check() const {
    auto manifest = fetch_text(settings_.endpoint, largest_manifest, transfer_options(settings_));
    if (!manifest) return std::unexpected(texts::update_server_failed(manifest.error()));
    auto release = BLANKO_TRY(parse_release_manifest(*manifest, settings_.platform));
    // Equal and older versions count as no update: with 2.1.0 running, a manifest offering 2.1.0
    // or 2.1.0-beta.2 yields nothing, while 2.1.1 is returned.
    if (!release || release->semantic_version <= running_version_) return std::nullopt;
    return release;
}

std::expected<void, std::string> Updater::download_and_install(
    const Release& release, const std::filesystem::path& root) const {
    // Each early return below destroys `swap`, which removes the staging folder with whatever was
    // downloaded or unpacked.
    auto swap = BLANKO_TRY(TreeSwap::begin(root));
    {
        // The inner block closes the descriptor before the package is read again by path. O_EXCL
        // insists on creating the file rather than opening an existing one.
        FileDescriptor package(
            ::open(swap.package_path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (package.get() < 0)
            return std::unexpected(texts::install_failed(system_error_text(errno)));
        auto downloaded = download_to_file(release.url, package.get(), transfer_options(settings_));
        if (!downloaded) return std::unexpected(texts::download_failed(downloaded.error()));
    }
    // Nothing of the package is unpacked before its signature has been checked.
    BLANKO_TRY(verify_minisign_signature(public_key_, swap.package_path(), release.signature));
    BLANKO_TRY(unpack_package(swap.package_path(), swap.new_tree()));
    std::error_code ignored;
    // Failure is harmless: the package lies beside the new tree, not in it, and goes with the
    // staging folder.
    std::filesystem::remove(swap.package_path(), ignored);
    // Done before the swap, so that a failure here still leaves the tree at `root` in place.
    BLANKO_TRY(
        complete_unpacked_bundle(swap.new_tree(), root, release.version, settings_.platform));
    return swap.swap_into_place();
}

}  // namespace blanko
