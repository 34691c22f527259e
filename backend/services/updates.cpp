#include "services/updates.h"

#include "services/bundle.h"
#include "services/updater.h"
#include "system/expected.h"
#include "texts.h"

namespace blanko {

std::expected<std::optional<std::string>, std::string> check_update(const AppHandle& app) {
    BLANKO_TRY(updater, Updater::obtain(app));
    BLANKO_TRY(release, updater->check());
    if (!*release) return std::nullopt;
    return (*release)->version;
}

std::expected<void, std::string> install_update(const AppHandle& app) {
    BLANKO_TRY(updater, Updater::obtain(app));
    // Checked anew: what an earlier check_update found may be outdated.
    BLANKO_TRY(release, updater->check());
    if (!*release) return std::unexpected(std::string(texts::NO_UPDATE_AVAILABLE));
    // Before the download: a copy that cannot replace itself should not wait
    // for one to say so.
    BLANKO_TRY(root, locate_updatable_bundle(app));
    return updater->download_and_install(**release, *root);
}

}  // namespace blanko
