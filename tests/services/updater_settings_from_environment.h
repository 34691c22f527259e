// The updater settings of the programs that the tests build for themselves:
// the address, key and certificate authority of the test's own HTTPS server,
// taken from the environment. Only these test programs read them; the
// installed programs have their settings compiled in and read nothing of the
// kind, so no environment can point them at another server or make them trust
// another authority.
#pragma once

#include "blanko.h"

namespace blanko::test {

// BLANKO_TEST_UPDATE_ENDPOINT, BLANKO_TEST_UPDATE_PUBLIC_KEY and
// BLANKO_TEST_UPDATE_CERTIFICATE_AUTHORITY (a PEM file); version and platform
// are the build's.
UpdaterSettings updater_settings_from_environment();

}  // namespace blanko::test
