// The updater's settings of this build. CMake's cache settings
// BLANKO_UPDATE_ENDPOINT and BLANKO_UPDATE_PUBLIC_KEY reach this file alone, so
// changing them rebuilds only it. They belong to whoever publishes the
// releases; a build without them has an updater that says it is not set up.
#include "blanko.h"

#ifndef BLANKO_UPDATE_ENDPOINT
#define BLANKO_UPDATE_ENDPOINT ""
#endif
#ifndef BLANKO_UPDATE_PUBLIC_KEY
#define BLANKO_UPDATE_PUBLIC_KEY ""
#endif
#ifndef BLANKO_VERSION
#define BLANKO_VERSION "0.0.0"
#endif
#ifndef BLANKO_UPDATE_PLATFORM
#define BLANKO_UPDATE_PLATFORM "linux-x86_64"
#endif

namespace blanko {

UpdaterSettings configured_updater_settings() {
    // No certificate authorities of our own: the system's decide.
    return UpdaterSettings{
        .endpoint = BLANKO_UPDATE_ENDPOINT,
        .public_key = BLANKO_UPDATE_PUBLIC_KEY,
        .running_version = BLANKO_VERSION,
        .platform = BLANKO_UPDATE_PLATFORM,
    };
}

}  // namespace blanko
