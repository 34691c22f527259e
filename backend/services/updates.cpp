#include "services/updates.h"

#include "texts.h"

namespace blanko {

std::expected<std::optional<std::string>, std::string> check_update(const AppHandle&) {
    return std::unexpected(std::string(texts::UPDATES_NOT_BUILT));
}

std::expected<void, std::string> install_update(const AppHandle&) {
    return std::unexpected(std::string(texts::UPDATES_NOT_BUILT));
}

}  // namespace blanko
