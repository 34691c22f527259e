// Blanko: shows the private metadata in files and removes it.
#include "app.h"

int main(int argc, char** argv) {
    return blanko::run(argc, argv, blanko::configured_updater_settings());
}
