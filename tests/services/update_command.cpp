// `blanko-cli invoke` for the two update commands, built with the test
// server's updater settings. The tests put it into a bundle as its
// blanko-cli and run it from there, so that it updates the very tree it runs
// from, as an installed copy does, and can be killed in the middle.
//     update_command check_update|install_update
#include <iostream>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "services/updater_settings_from_environment.h"

int main(int argc, char** argv) {
    using namespace blanko;
    const Command* command = argc == 2 ? find_command(argv[1]) : nullptr;
    if (!command) return 2;
    const AppHandle app{.resource_dir = resource_dir_of_running_executable(),
                        .updater = test::updater_settings_from_environment()};
    Answer answer = command->run(nlohmann::json::object(), app, Services{});
    if (!answer) {
        std::cerr << answer.error() << '\n';
        return 1;
    }
    std::cout << *answer << '\n';
    return 0;
}
