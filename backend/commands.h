// The five commands the page can call: names, argument decoding, bodies and
// how each runs. Shared by the window shell and blanko-cli; they only
// transport. A new command is one more row in the table in commands.cpp.
#pragma once

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "blanko.h"
#include "services/picker.h"
#include "system/exiftool_session.h"

namespace blanko {

// JSON text of a success, or the error text the caller's promise fails with.
using Answer = std::expected<std::string, std::string>;

enum class Execution {
    Serial,  // one after another on the serial worker, in arrival order
    Task,    // an independent task that may overlap with anything
};

// Told how far a read_metadata or clean_files call has come: the command's
// name, the files done and the files in all. Called on the command's thread,
// at most ten times a second.
using CommandProgress =
    std::function<void(std::string_view command, std::size_t done, std::size_t total)>;

class ReportCache;

// What the commands need of the running application besides AppHandle: the
// services only the window shell (or blanko-cli) can give. An empty function
// means "not here".
struct Services {
    OpenDialog pick_files;
    CommandProgress progress;
    // Where read_metadata and clean_files get their ExifTool sessions: the
    // window keeps them warm between calls; empty: each call starts its own.
    SessionStarter start_session;
    // The reports of read_metadata that clean_files may take its reading
    // before from; none: every file is read.
    ReportCache* reports = nullptr;
};

struct Command {
    std::string_view name;
    Execution execution;
    Answer (*run)(const nlohmann::json& arguments, const AppHandle& app, const Services& services);
};

// The command of that exact name (case-sensitive), or nullptr: the caller then
// answers that the command was not found.
const Command* find_command(std::string_view name);

// The text the caller answers for an unknown command.
std::string command_not_found_text(std::string_view name);

}  // namespace blanko
