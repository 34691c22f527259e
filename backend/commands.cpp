/*
 * Turns a command name and a JSON argument object from the page into a call of the backend, and
 * the outcome into JSON text or an error text. A caller looks the name up with find_command and
 * calls the row's function, which decodes its arguments, does the work and builds the answer as a
 * string. A decoding failure comes back as the answer's error before the work begins. The two
 * metadata commands also carry the caller's progress, session and report services along in a
 * FileWork. No state is kept here between calls.
 */
#include "commands.h"

#include <array>

#include "reading/reading.h"
#include "removal/removal.h"
#include "services/updates.h"
#include "system/expected.h"
#include "system/json_text.h"
#include "texts.h"

namespace blanko {

namespace {

using Json = nlohmann::json;

// The default case takes the number kinds that the JSON library keeps apart (signed, unsigned,
// floating point), so 7 and 7.5 get the same name.
std::string json_type_name(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null: return std::string(texts::JSON_NULL);
    case Json::value_t::boolean: return std::string(texts::JSON_BOOLEAN);
    case Json::value_t::string: return std::string(texts::JSON_STRING);
    case Json::value_t::array: return std::string(texts::JSON_ARRAY);
    case Json::value_t::object: return std::string(texts::JSON_OBJECT);
    default: return std::string(texts::JSON_NUMBER);
    }
}

std::string decoding_error(std::string_view command, std::string_view key,
                           std::string_view problem) {
    return texts::invalid_argument(command, key, problem);
}

// The member of that key, or the error that it is missing.
std::expected<const Json*, std::string> member(const Json& arguments, std::string_view command,
                                               std::string_view key) {
    // Arguments that are no object at all, such as null, are reported as a missing key too. The
    // pointer given back leads into `arguments` and is valid only as long as that is.
    if (arguments.is_object()) {
        auto found = arguments.find(key);
        if (found != arguments.end()) return &*found;
    }
    return std::unexpected(decoding_error(command, key, texts::KEY_MISSING));
}

// One wrong element rejects the whole list: ["a", 7] fails with index 1 and the name for a number.
// An empty list is accepted.
std::expected<std::vector<std::string>, std::string> decode_texts(const Json& arguments,
                                                                  std::string_view command,
                                                                  std::string_view key) {
    const Json* value = BLANKO_TRY(member(arguments, command, key));
    if (!value->is_array())
        return std::unexpected(decoding_error(
            command, key, std::string(texts::EXPECTED_TEXT_LIST) + json_type_name(*value)));
    // This vector hides nothing from the `texts::` calls below: a name before `::` is looked up
    // among namespaces and types, not variables.
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < value->size(); ++i) {
        const Json& element = (*value)[i];
        if (!element.is_string())
            return std::unexpected(
                decoding_error(command, key, texts::element_not_text(i, json_type_name(element))));
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

// Nothing is converted or assumed: 1, "true" and null are errors, and so is an absent key.
std::expected<bool, std::string> decode_flag(const Json& arguments, std::string_view command,
                                             std::string_view key) {
    const Json* value = BLANKO_TRY(member(arguments, command, key));
    if (!value->is_boolean())
        return std::unexpected(decoding_error(
            command, key, std::string(texts::EXPECTED_FLAG) + json_type_name(*value)));
    return value->get<bool>();
}

// The closure holds its own copy of the progress function but only a view of the command's name,
// so `command` must outlive it; the callers pass string literals.
Progress progress_of(const Services& services, std::string_view command) {
    if (!services.progress) return {};
    return [progress = services.progress, command](std::size_t done, std::size_t total) {
        progress(command, done, total);
    };
}

// An empty `start_session` is replaced here by the plain starter, so the work receives a callable
// one; `reports` may stay null.
FileWork file_work(const Services& services, std::string_view command) {
    return FileWork{.progress = progress_of(services, command),
                    .start_session = services.start_session
                                         ? services.start_session
                                         : SessionStarter(start_exiftool_session),
                    .reports = services.reports};
}

Answer run_read_metadata(const Json& arguments, const AppHandle& app, const Services& services) {
    auto paths = BLANKO_TRY(decode_texts(arguments, "read_metadata", "paths"));
    // Each report is written out as it comes, so that only the answer's text
    // grows with the number of files.
    JsonListWriter answer;
    read_metadata(
        app, paths, road_knowledge(),
        [&](const FileReport& report) { answer.add(to_json(report)); },
        file_work(services, "read_metadata"));
    return std::move(answer).finish();
}

Answer run_clean_files(const Json& arguments, const AppHandle& app, const Services& services) {
    // Decoded in this order; the first failure ends the call before any work.
    auto paths = BLANKO_TRY(decode_texts(arguments, "clean_files", "paths"));
    bool preserve_mtime = BLANKO_TRY(decode_flag(arguments, "clean_files", "preserveMtime"));
    bool work_on_copy = BLANKO_TRY(decode_flag(arguments, "clean_files", "workOnCopy"));
    JsonListWriter answer;
    // The two flags are wrapped in types of their own, so that swapping them does not compile.
    clean_files(
        app, paths, PreserveMtime{preserve_mtime}, WorkOnCopy{work_on_copy},
        [&](const CleanResult& result) { answer.add(to_json(result)); },
        file_work(services, "clean_files"));
    return std::move(answer).finish();
}

Answer run_pick_files(const Json&, const AppHandle&, const Services& services) {
    auto paths = BLANKO_TRY(pick_files(services.pick_files));
    std::string out = "[";
    for (const auto& path : paths) {
        // Only the opening bracket is there before the first path, so a comma precedes each later
        // one; no paths give "[]".
        if (out.size() > 1) out.push_back(',');
        append_json_string(out, path);
    }
    return out + "]";
}

Answer run_check_update(const Json&, const AppHandle& app, const Services&) {
    auto version = BLANKO_TRY(check_update(app));
    // No version to offer is a success with JSON null, distinct from a failed check, which has
    // already returned its error.
    if (!version) return std::string("null");
    std::string out;
    append_json_string(out, *version);
    return out;
}

Answer run_install_update(const Json&, const AppHandle& app, const Services&) {
    BLANKO_TRY(install_update(app));
    return std::string("null");
}

// The names here must match the literals that the functions above pass to decoding and progress,
// or messages would name another command.
constexpr std::array commands{
    Command{"read_metadata", Execution::Serial, run_read_metadata},
    Command{"clean_files", Execution::Serial, run_clean_files},
    Command{"pick_files", Execution::Task, run_pick_files},
    Command{"check_update", Execution::Task, run_check_update},
    Command{"install_update", Execution::Task, run_install_update},
};

}  // namespace

// The pointer leads into the constant table, so it stays valid for the whole run and the caller
// must not free it.
const Command* find_command(std::string_view name) {
    for (const auto& command : commands)
        if (command.name == name) return &command;
    return nullptr;
}

std::string command_not_found_text(std::string_view name) {
    return texts::command_not_found(name);
}

}  // namespace blanko
