/*
 * Takes the build's configured updater settings and puts the endpoint and public key from the
 * environment in their place, where an unset variable gives an empty text.
 */
#include "services/updater_settings_from_environment.h"

#include <cstdlib>

namespace blanko::test {

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

UpdaterSettings updater_settings_from_environment() {
    UpdaterSettings settings = configured_updater_settings();
    settings.endpoint = variable("BLANKO_TEST_UPDATE_ENDPOINT");
    settings.public_key = variable("BLANKO_TEST_UPDATE_PUBLIC_KEY");
    // Left unset, the configured certificate authorities stay.
    if (auto authority = variable("BLANKO_TEST_UPDATE_CERTIFICATE_AUTHORITY"); !authority.empty())
        settings.certificate_authorities = authority;
    return settings;
}

}  // namespace blanko::test
