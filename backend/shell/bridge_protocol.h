// How calls and answers travel between the page's bridge script and the
// window: one JSON text each way. The page sends {"command":NAME,"args":{...}};
// the window replies {"value":JSON} or {"error":TEXT}, and the script turns
// that into a resolved or rejected promise.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "commands.h"

namespace blanko {

struct Call {
    std::string command;
    nlohmann::json arguments;  // whatever the page sent; the command decodes it
};

// The call in a message text, or the error text the page's promise fails with.
std::expected<Call, std::string> parse_call(std::string_view message);

// The reply text for an answer.
std::string reply_text(const Answer& answer);

// The payload of the progress event while a long command runs:
// {"command":"read_metadata","done":120,"total":5000}.
std::string progress_payload(std::string_view command, std::size_t done, std::size_t total);

}  // namespace blanko
