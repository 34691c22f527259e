// blanko-cli: the backend's commands without the window, for people and scripts.
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "blanko.h"
#include "commands.h"

namespace {

using namespace blanko;

constexpr int kFailure = 1;
constexpr int kUsage = 2;

constexpr std::string_view kHelp =
    R"(Aufruf:
  blanko-cli inspect [--json] PFAD...
      Zeigt die privaten Metadaten jeder Datei (Gruppe, Feld, Wert), die Zahl
      der technischen Einträge und Lesefehler. Ordner werden nach unterstützten
      Dateien durchsucht. Mit --json: die Berichte als JSON.
  blanko-cli clean [--copy] [--keep-mtime] PFAD...
      Entfernt die Metadaten. --copy bereinigt eine Kopie neben der Datei
      ("Name_clean.ext") und lässt das Original unverändert; --keep-mtime behält
      das Änderungsdatum. Ordner werden wie bei inspect durchsucht.
  blanko-cli invoke BEFEHL [JSON]
      Führt einen Befehl der Oberfläche aus (read_metadata, clean_files,
      pick_files, check_update, install_update) und gibt seine JSON-Antwort aus.
  blanko-cli --help
      Zeigt diese Hilfe.

Exit-Status: 0 bei Erfolg, 1 wenn ein Befehl oder eine Datei fehlschlug,
2 bei falschem Aufruf oder unbekanntem Befehl.
)";

AppHandle running_app() {
    return AppHandle{.resource_dir = resource_dir_of_running_executable()};
}

int usage_error(std::string_view message) {
    std::cerr << "blanko-cli: " << message << "\n\"blanko-cli --help\" zeigt die Aufrufe.\n";
    return kUsage;
}

int invoke(std::span<char*> arguments) {
    if (arguments.empty() || arguments.size() > 2)
        return usage_error("invoke erwartet BEFEHL und höchstens ein JSON-Argument");
    const Command* command = find_command(arguments[0]);
    if (!command) {
        std::cerr << command_not_found_text(arguments[0]) << '\n';
        return kUsage;
    }
    nlohmann::json parsed = nlohmann::json::object();
    if (arguments.size() == 2) {
        parsed = nlohmann::json::parse(arguments[1], nullptr, /*allow_exceptions=*/false);
        if (parsed.is_discarded()) return usage_error("das Argument ist kein gültiges JSON");
    }
    Answer answer = command->run(parsed, running_app(), Services{});
    if (!answer) {
        std::cerr << answer.error() << '\n';
        return kFailure;
    }
    std::cout << *answer << '\n';
    return 0;
}

void print_item(const MetaItem& item) {
    std::cout << "    " << item.group << " · " << item.tag << ": " << item.value << '\n';
}

int inspect(std::span<char*> arguments) {
    bool as_json = false;
    std::vector<std::string> paths;
    for (std::string_view argument : arguments) {
        if (argument == "--json")
            as_json = true;
        else
            paths.emplace_back(argument);
    }
    if (paths.empty()) return usage_error("inspect erwartet mindestens einen Pfad");
    auto reports = read_metadata(running_app(), paths);
    if (as_json) {
        std::cout << to_json(reports) << '\n';
        return 0;
    }
    if (reports.empty()) std::cout << "Keine unterstützten Dateien gefunden.\n";
    bool any_error = false;
    for (const auto& report : reports) {
        std::cout << report.path << '\n';
        if (report.error) {
            any_error = true;
            std::cout << "  Fehler: " << *report.error << '\n';
            continue;
        }
        if (report.private_items.empty()) {
            std::cout << "  Keine privaten Metadaten gefunden.\n";
        } else {
            std::cout << "  Private Metadaten (" << report.private_items.size() << "):\n";
            for (const auto& item : report.private_items) print_item(item);
        }
        std::cout << "  Technische Einträge: " << report.technical_items.size() << '\n';
    }
    return any_error ? kFailure : 0;
}

std::string fields(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " Feld" : " Felder");
}

int clean(std::span<char*> arguments) {
    auto preserve_mtime = PreserveMtime::No;
    auto work_on_copy = WorkOnCopy::No;
    std::vector<std::string> paths;
    for (std::string_view argument : arguments) {
        if (argument == "--copy")
            work_on_copy = WorkOnCopy::Yes;
        else if (argument == "--keep-mtime")
            preserve_mtime = PreserveMtime::Yes;
        else if (argument.starts_with("--"))
            return usage_error("unbekannte Option " + std::string(argument));
        else
            paths.emplace_back(argument);
    }
    if (paths.empty()) return usage_error("clean erwartet mindestens einen Pfad");
    auto files = expand_paths(paths);
    if (files.empty()) std::cout << "Keine unterstützten Dateien gefunden.\n";
    bool any_error = false;
    for (const auto& result : clean_files(running_app(), files, preserve_mtime, work_on_copy)) {
        std::cout << result.path << '\n';
        if (result.error) {
            any_error = true;
            std::cout << "  Fehler: " << *result.error << '\n';
            continue;
        }
        if (result.output) std::cout << "  Bereinigte Kopie: " << *result.output << '\n';
        std::cout << "  " << fields(result.removed) << " entfernt\n";
        if (result.remaining.empty()) {
            std::cout << "  Keine privaten Metadaten mehr.\n";
        } else {
            std::cout << "  Verbleibend (" << result.remaining.size() << "):\n";
            for (const auto& item : result.remaining) print_item(item);
        }
    }
    return any_error ? kFailure : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::span<char*> arguments(argv + 1, static_cast<std::size_t>(argc - 1));
    if (arguments.empty()) return usage_error("kein Befehl angegeben");
    std::string_view verb = arguments[0];
    auto rest = arguments.subspan(1);
    try {
        if (verb == "--help" || verb == "-h" || verb == "help") {
            std::cout << kHelp;
            return 0;
        }
        if (verb == "invoke") return invoke(rest);
        if (verb == "inspect") return inspect(rest);
        if (verb == "clean") return clean(rest);
    } catch (const std::exception& error) {
        // Nothing below is meant to throw; if it does, say so instead of aborting.
        std::cerr << "blanko-cli: unerwarteter Fehler: " << error.what() << '\n';
        return kFailure;
    }
    return usage_error("unbekannter Befehl " + std::string(verb));
}
