#include "services/updates.h"

#include "services/bundle.h"
#include "services/updater.h"
#include "system/expected.h"
#include "texts.h"

namespace blanko {

std::expected<std::optional<std::string>, std::string> check_update(const AppHandle& app) {
    auto updater = BLANKO_TRY(Updater::obtain(app));
    auto release = BLANKO_TRY(updater.check());
    if (!release) return std::nullopt;
    return release->version;
}

std::expected<void, std::string> install_update(const AppHandle& app) {
    auto updater = BLANKO_TRY(Updater::obtain(app));
    // Checked anew: what an earlier check_update found may be outdated.
    auto release = BLANKO_TRY(updater.check());
    if (!release) return std::unexpected(std::string(texts::NO_UPDATE_AVAILABLE));
    // Before the download: a copy that cannot replace itself should not wait
    // for one to say so.
    auto root = BLANKO_TRY(locate_updatable_bundle(app));
    return updater.download_and_install(*release, root);
}

}  // namespace blanko
