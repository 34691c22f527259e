// The update commands' bodies: looking for a newer signed release and
// installing it.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "blanko.h"

namespace blanko {

// The version text of a newer release, or nothing when there is none.
std::expected<std::optional<std::string>, std::string> check_update(const AppHandle& app);

// Installs the newer release; fails with a message when there is none.
std::expected<void, std::string> install_update(const AppHandle& app);

}  // namespace blanko
