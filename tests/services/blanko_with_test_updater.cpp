// The window as the end-to-end tests build it: the real program, with the
// test server's updater settings instead of the compiled-in ones. It is never
// installed.
#include "app.h"
#include "services/updater_settings_from_environment.h"

int main(int argc, char** argv) {
    return blanko::run(argc, argv, blanko::test::updater_settings_from_environment());
}
