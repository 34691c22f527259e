// blanko-cli: the backend's commands without the window, for people and scripts.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "blanko.h"
#include "commands.h"
#include "reading/reading.h"
#include "removal/removal.h"
#include "system/interruption.h"
#include "system/json_text.h"
#include "system/platform.h"
#include "system/regular_file.h"
#include "texts.h"

namespace {

using namespace blanko;

// The call was understood, but the command or at least one file failed; an escaped exception ends
// with it too.
constexpr int kFailure = 1;
// The call itself was wrong, so nothing was read or cleaned: a missing or unknown verb, a missing
// path, an unknown option, bad JSON or an unknown command name.
constexpr int kUsage = 2;

// For a program at /usr/bin/blanko-cli the resource directory is /usr/share/blanko. It stays empty
// when /proc/self/exe cannot be read, and Tools::locate then has at most the source tree's
// directory to try.
AppHandle running_app() {
    return AppHandle{.resource_dir = resource_dir_of_running_executable(),
                     .updater = configured_updater_settings()};
}

// "Lese 120 von 5000 …" on standard error while a long command runs, written
// over itself and cleared at the end; only on a terminal, so that scripts
// reading standard error see nothing but errors.
class ProgressLine {
public:
    // Asks about standard error, where the line goes, so progress still shows when standard output
    // is piped into a file.
    ProgressLine() : shown_(::isatty(STDERR_FILENO) == 1) {}
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine() {
        if (written_) std::cerr << "\r\x1b[K" << std::flush;
    }

    // The callback holds this object's address, so the ProgressLine must outlive the command that
    // calls it. Off a terminal the callback is empty.
    CommandProgress command_progress() {
        if (!shown_) return {};
        return [this](std::string_view command, std::size_t done, std::size_t total) {
            show(command == "clean_files" ? texts::progress_cleaning(done, total)
                                          : texts::progress_reading(done, total));
        };
    }
    // An empty callback is handed on as empty; wrapped, it would look callable and fail when
    // called. The wrapper keeps only a view of the command name, so callers pass a literal.
    Progress progress(std::string_view command) {
        auto progress = command_progress();
        if (!progress) return {};
        return [progress, command](std::size_t done, std::size_t total) {
            progress(command, done, total);
        };
    }

private:
    void show(const std::string& line) {
        written_ = true;
        // The erase sequence after the text removes the tail of a longer previous line; without a
        // newline the next call writes over this one.
        std::cerr << '\r' << line << "\x1b[K" << std::flush;
    }

    bool shown_;
    // Keeps the destructor from sending control characters when no progress was shown, which also
    // covers standard error being no terminal.
    bool written_ = false;
};

int usage_error(std::string_view message) {
    std::cerr << texts::CLI_PREFIX << message << '\n' << texts::CLI_HELP_HINT << '\n';
    return kUsage;
}

int invoke(std::span<char*> arguments) {
    if (arguments.empty() || arguments.size() > 2) return usage_error(texts::CLI_INVOKE_USAGE);
    const Command* command = find_command(arguments[0]);
    if (!command) {
        std::cerr << command_not_found_text(arguments[0]) << '\n';
        return kUsage;
    }
    // Without a second argument the command gets an empty object, so it reports a missing key as
    // it would for {}.
    nlohmann::json parsed = nlohmann::json::object();
    if (arguments.size() == 2) {
        parsed = parse_json_text(arguments[1]);
        if (parsed.is_discarded()) return usage_error(texts::CLI_INVOKE_NOT_JSON);
    }
    // The lambda bounds the life of the progress line: its destructor clears the terminal line
    // before the answer or the error is printed below.
    Answer answer = [&] {
        ProgressLine progress_line;
        return command->run(parsed, running_app(),
                            Services{.progress = progress_line.command_progress()});
    }();
    if (!answer) {
        std::cerr << answer.error() << '\n';
        return kFailure;
    }
    std::cout << *answer << '\n';
    return 0;
}

// stat follows links, so a link to a folder counts as one. A path with a NUL inside is refused
// first, because c_str would end there and a shorter path would be tested.
bool is_folder(const std::string& path) {
    struct stat info;
    return path.find('\0') == std::string::npos && ::stat(path.c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode);
}

// The files a person named: folders expanded as read_metadata expands them,
// every other path kept as given, so that one which leads to no file (a
// typing error, a pipe, a device) gets its message rather than vanishing.
std::vector<std::string> named_files(const std::vector<std::string>& paths) {
    std::vector<std::string> files;
    // Drops repeats while keeping the order of first mention: for a folder and a file in it, the
    // file is listed once if both spell its path alike.
    std::unordered_set<std::string> seen;
    for (const auto& path : paths) {
        auto found = is_folder(path) ? expand_paths({path}, taken_from_folders)
                                     : std::vector<std::string>{path};
        for (auto& file : found)
            if (seen.insert(file).second) files.push_back(std::move(file));
    }
    return files;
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
    if (paths.empty()) return usage_error(texts::CLI_INSPECT_NEEDS_PATH);
    auto reports = [&] {
        ProgressLine progress_line;
        return read_metadata(running_app(), paths, road_knowledge(),
                             FileWork{.progress = progress_line.progress("read_metadata")});
    }();
    // JSON output ends here with status 0, before the checks below; a script has to look for
    // errors in the reports themselves.
    if (as_json) {
        std::cout << to_json(reports) << '\n';
        return 0;
    }
    bool any_error = false;
    // read_metadata passes over what is neither folder nor file; a person
    // who named it wants to know why nothing was shown for it.
    for (const auto& path : paths) {
        if (is_folder(path)) continue;
        if (auto file = resolve_regular_file(path); !file) {
            any_error = true;
            std::cout << path << '\n'
                      << "  " << texts::CLI_ERROR << texts::UNREADABLE << file.error() << '\n';
        }
    }
    // Stays silent when a path was already reported above, as that line explains the empty result.
    // An empty folder alone is no failure and gives status 0.
    if (reports.empty() && !any_error) std::cout << texts::CLI_NO_SUPPORTED_FILES << '\n';
    for (const auto& report : reports) {
        std::cout << report.path << '\n';
        if (report.error) {
            any_error = true;
            std::cout << "  " << texts::CLI_ERROR << *report.error << '\n';
            continue;
        }
        if (report.private_items.empty()) {
            std::cout << "  " << texts::CLI_NO_PRIVATE_METADATA << '\n';
        } else {
            std::cout << "  " << texts::cli_private_metadata(report.private_items.size()) << '\n';
            for (const auto& item : report.private_items) print_item(item);
        }
        std::cout << "  " << texts::cli_technical_entries(report.technical_items.size()) << '\n';
    }
    return any_error ? kFailure : 0;
}

int clean(std::span<char*> arguments) {
    auto preserve_mtime = PreserveMtime::No;
    auto work_on_copy = WorkOnCopy::No;
    std::vector<std::string> paths;
    // An unknown option stops the call before a file is touched; taken as a path, a mistyped
    // --copy would let the original be cleaned in place. A file whose name starts with two dashes
    // can be given as ./--name.
    for (std::string_view argument : arguments) {
        if (argument == "--copy")
            work_on_copy = WorkOnCopy::Yes;
        else if (argument == "--keep-mtime")
            preserve_mtime = PreserveMtime::Yes;
        else if (argument.starts_with("--"))
            return usage_error(texts::cli_unknown_option(argument));
        else
            paths.emplace_back(argument);
    }
    if (paths.empty()) return usage_error(texts::CLI_CLEAN_NEEDS_PATH);
    auto files = named_files(paths);
    if (files.empty()) std::cout << texts::CLI_NO_SUPPORTED_FILES << '\n';
    auto results = [&] {
        ProgressLine progress_line;
        return clean_files(running_app(), files, preserve_mtime, work_on_copy,
                           FileWork{.progress = progress_line.progress("clean_files")});
    }();
    bool any_error = false;
    for (const auto& result : results) {
        std::cout << result.path << '\n';
        if (result.error) {
            any_error = true;
            std::cout << "  " << texts::CLI_ERROR << *result.error << '\n';
            continue;
        }
        if (result.output) std::cout << "  " << texts::CLI_CLEANED_COPY << *result.output << '\n';
        std::cout << "  " << texts::cli_fields_removed(result.removed) << '\n';
        if (result.remaining.empty()) {
            std::cout << "  " << texts::CLI_NO_PRIVATE_METADATA_LEFT << '\n';
        } else {
            std::cout << "  " << texts::cli_remaining(result.remaining.size()) << '\n';
            for (const auto& item : result.remaining) print_item(item);
        }
    }
    // Private entries that remain are listed but do not count as a failure; only a result with an
    // error does.
    return any_error ? kFailure : 0;
}

}  // namespace

int main(int argc, char** argv) {
    blanko::platform::reuse_file_buffers();
    // Ctrl-C, a closed terminal or a polite kill must not leave a private
    // folder (a half-cleaned copy of the file) hidden beside a user's file.
    end_cleanly_on_signals();
    std::span<char*> arguments(argv + 1, static_cast<std::size_t>(argc - 1));
    if (arguments.empty()) return usage_error(texts::CLI_NO_VERB);
    std::string_view verb = arguments[0];
    // An empty list was turned away above, so the first element exists. The rest may be empty; the
    // verbs check their own arguments.
    auto rest = arguments.subspan(1);
    try {
        if (verb == "--help" || verb == "-h" || verb == "help") {
            std::cout << texts::CLI_HELP;
            return 0;
        }
        if (verb == "invoke") return invoke(rest);
        if (verb == "inspect") return inspect(rest);
        if (verb == "clean") return clean(rest);
    } catch (const std::exception& error) {
        // Nothing below is meant to throw; if it does, say so instead of aborting.
        std::cerr << texts::CLI_PREFIX << texts::CLI_UNEXPECTED_ERROR << error.what() << '\n';
        return kFailure;
    }
    return usage_error(texts::cli_unknown_verb(verb));
}
