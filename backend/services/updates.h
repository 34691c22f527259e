// The update commands' bodies: looking for a newer signed release and
// installing it. Each call obtains the updater anew from the application
// handle's settings (services/updater.h); nothing is kept between calls.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "blanko.h"

namespace blanko {

// The version text of the release the endpoint offers when it is newer than
// the running version, or nothing when there is none; fails with the
// updater's message.
std::expected<std::optional<std::string>, std::string> check_update(const AppHandle& app);

// Checks again and installs the newer release in place of the running
// bundle; fails with "Kein Update verfügbar" when there is none, or with the
// updater's message. The program does not restart itself.
std::expected<void, std::string> install_update(const AppHandle& app);

}  // namespace blanko
