#include "commands.h"

#include <array>

#include "json_text.h"

namespace blanko {

namespace {

using Json = nlohmann::json;

std::string json_type_name(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "ein Wahrheitswert";
    case Json::value_t::string: return "ein Text";
    case Json::value_t::array: return "eine Liste";
    case Json::value_t::object: return "ein Objekt";
    default: return "eine Zahl";
    }
}

std::string decoding_error(std::string_view command, std::string_view key,
                           std::string_view problem) {
    return "ungültiges Argument `" + std::string(key) + "` für Befehl `" + std::string(command) +
           "`: " + std::string(problem);
}

// The member of that key, or the error that it is missing.
std::expected<const Json*, std::string> member(const Json& arguments, std::string_view command,
                                               std::string_view key) {
    if (arguments.is_object()) {
        auto found = arguments.find(key);
        if (found != arguments.end()) return &*found;
    }
    return std::unexpected(decoding_error(command, key, "der Schlüssel fehlt"));
}

std::expected<std::vector<std::string>, std::string> decode_texts(const Json& arguments,
                                                                  std::string_view command,
                                                                  std::string_view key) {
    auto value = member(arguments, command, key);
    if (!value) return std::unexpected(value.error());
    if (!(*value)->is_array())
        return std::unexpected(decoding_error(
            command, key, "erwartet eine Liste von Texten, erhalten: " + json_type_name(**value)));
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < (*value)->size(); ++i) {
        const Json& element = (**value)[i];
        if (!element.is_string())
            return std::unexpected(decoding_error(command, key,
                                                  "Element " + std::to_string(i) +
                                                      " ist kein Text, sondern " +
                                                      json_type_name(element)));
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

std::expected<bool, std::string> decode_flag(const Json& arguments, std::string_view command,
                                             std::string_view key) {
    auto value = member(arguments, command, key);
    if (!value) return std::unexpected(value.error());
    if (!(*value)->is_boolean())
        return std::unexpected(decoding_error(
            command, key, "erwartet true oder false, erhalten: " + json_type_name(**value)));
    return (*value)->get<bool>();
}

Answer run_read_metadata(const Json& arguments, const AppHandle& app, const Services&) {
    auto paths = decode_texts(arguments, "read_metadata", "paths");
    if (!paths) return std::unexpected(paths.error());
    return to_json(read_metadata(app, *paths));
}

Answer run_clean_files(const Json& arguments, const AppHandle& app, const Services&) {
    // Decoded in this order; the first failure ends the call before any work.
    auto paths = decode_texts(arguments, "clean_files", "paths");
    if (!paths) return std::unexpected(paths.error());
    auto preserve_mtime = decode_flag(arguments, "clean_files", "preserveMtime");
    if (!preserve_mtime) return std::unexpected(preserve_mtime.error());
    auto work_on_copy = decode_flag(arguments, "clean_files", "workOnCopy");
    if (!work_on_copy) return std::unexpected(work_on_copy.error());
    return to_json(
        clean_files(app, *paths, PreserveMtime{*preserve_mtime}, WorkOnCopy{*work_on_copy}));
}

Answer run_pick_files(const Json&, const AppHandle&, const Services& services) {
    if (!services.pick_files)
        return std::unexpected(std::string("Die Dateiauswahl gibt es nur im Programmfenster."));
    std::string out = "[";
    bool first = true;
    for (const auto& path : services.pick_files()) {
        if (!first) out.push_back(',');
        first = false;
        append_json_string(out, path);
    }
    return out + "]";
}

Answer run_update_not_built(const Json&, const AppHandle&, const Services&) {
    return std::unexpected(
        std::string("Updates werden von dieser Version noch nicht unterstützt."));
}

constexpr std::array commands{
    Command{"read_metadata", Execution::Serial, run_read_metadata},
    Command{"clean_files", Execution::Serial, run_clean_files},
    Command{"pick_files", Execution::Task, run_pick_files},
    Command{"check_update", Execution::Task, run_update_not_built},
    Command{"install_update", Execution::Task, run_update_not_built},
};

}  // namespace

const Command* find_command(std::string_view name) {
    for (const auto& command : commands)
        if (command.name == name) return &command;
    return nullptr;
}

std::string command_not_found_text(std::string_view name) {
    return "Befehl `" + std::string(name) + "` nicht gefunden";
}

}  // namespace blanko
