/*
 * Translates between the page's JSON messages and the program's calls, answers and progress
 * counts. Incoming text is parsed and checked; outgoing text is assembled by hand around values
 * that are already JSON or are escaped on the way.
 */
#include "bridge_protocol.h"

#include "system/json_text.h"
#include "texts.h"

namespace blanko {

std::expected<Call, std::string> parse_call(std::string_view message) {
    // Paths that are no UTF-8 come back as the lone surrogates they were sent as.
    auto parsed = parse_json_text(message);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::unexpected(std::string(texts::CALL_NOT_OBJECT));
    auto command = parsed.find("command");
    if (command == parsed.end() || !command->is_string())
        return std::unexpected(std::string(texts::CALL_WITHOUT_COMMAND));
    auto arguments = parsed.find("args");
    // A call without "args" gets an empty object; an "args" of whatever JSON type is passed on
    // unchecked.
    return Call{
        .command = command->get<std::string>(),
        .arguments = arguments == parsed.end() ? nlohmann::json::object() : std::move(*arguments),
    };
}

std::string reply_text(const Answer& answer) {
    // The answer is inserted as it is, so it must already be JSON text: [1,2] becomes
    // {"value":[1,2]}. An error is plain text and gets quoted below.
    if (answer) return R"({"value":)" + *answer + "}";
    std::string out = R"({"error":)";
    append_json_string(out, answer.error());
    return out + "}";
}

std::string progress_payload(std::string_view command, std::size_t done, std::size_t total) {
    std::string out = R"({"command":)";
    append_json_string(out, command);
    return out + R"(,"done":)" + std::to_string(done) + R"(,"total":)" + std::to_string(total) +
           "}";
}

}  // namespace blanko
