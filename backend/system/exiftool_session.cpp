#include "system/exiftool_session.h"

#include <algorithm>

#include "system/child_process.h"
#include "system/text.h"

namespace blanko {

namespace {

using std::chrono::milliseconds;

bool is_ascii_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// ExifTool removes the white space before "=" (or "+=", "-=", "<=") of an
// option read from the stream, and one space after it: "-Title = x" arrives
// as "-Title=x". True when that would change this argument.
bool stream_changes_assignment(std::string_view argument) {
    if (!argument.starts_with('-')) return false;
    std::size_t i = 1;
    // Perl's \w on bytes: ASCII letters, digits and the underscore.
    auto is_name = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    };
    while (i < argument.size() &&
           (is_name(argument[i]) || argument[i] == '-' || argument[i] == ':'))
        ++i;
    if (i == 1) return false;
    if (i < argument.size() && argument[i] == '#') ++i;
    std::size_t spaces = 0;
    while (i + spaces < argument.size() && is_ascii_white_space(argument[i + spaces])) ++spaces;
    i += spaces;
    if (i < argument.size() && (argument[i] == '-' || argument[i] == '+' || argument[i] == '<'))
        ++i;
    if (i >= argument.size() || argument[i] != '=') return false;
    return spaces > 0 || (i + 1 < argument.size() && argument[i + 1] == ' ');
}

// Options that steer the stream itself rather than one execution.
bool steers_the_stream(std::string_view argument) {
    std::string name;
    if (argument.starts_with('-'))
        name = ascii_lower(argument.substr(1));
    else if (argument.starts_with("\xE2\x88\x92"))
        name = ascii_lower(argument.substr(3));
    else
        return false;
    if (name == "stay_open" || name == "common_args" || name == "@") return true;
    if (!name.starts_with("execute")) return false;
    return std::all_of(name.begin() + 7, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The marker that ends the standard error of execution n: "-echo4" prints it,
// with ExifTool's exit status of that execution in place of "${status}".
std::string error_marker_prefix(unsigned long n) {
    return "{ready" + std::to_string(n) + ":";
}

// The position of `line` as the last line of `text` (it ends with "\n"), or
// npos when `text` does not end with it.
std::size_t last_line_at(const std::string& text, std::string_view line) {
    if (!text.ends_with(line)) return std::string::npos;
    std::size_t at = text.size() - line.size();
    if (at > 0 && text[at - 1] != '\n') return std::string::npos;
    return at;
}

// The exit status in the error stream's final marker line, where one ends it.
std::optional<std::pair<std::size_t, int>> error_marker(const std::string& error,
                                                        const std::string& prefix) {
    if (!error.ends_with("}\n")) return std::nullopt;
    std::size_t line = error.rfind('\n', error.size() - 2);
    line = line == std::string::npos ? 0 : line + 1;
    std::string_view last(error.data() + line, error.size() - line - 2);
    if (!last.starts_with(prefix)) return std::nullopt;
    auto digits = last.substr(prefix.size());
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::pair{line, std::stoi(std::string(digits))};
}

class ProcessSession final : public ExiftoolSession {
public:
    explicit ProcessSession(ChildProcess child) : child_(std::move(child)) {}

    // Asks ExifTool to end and waits for it, as a process run to its end would be.
    ~ProcessSession() override {
        if (ended_) return;
        if (child_.write_input("-stay_open\nFalse\n")) {
            child_.close_input();
            ProcessOutput rest;
            if (child_.read(rest, {}, kDefaultStallLimit) == ChildProcess::Reading::Ended)
                (void)child_.wait(kDefaultStallLimit);
        }
        // Whatever did not end by itself is ended by ChildProcess.
    }

    ProcessOutput execute(const std::vector<std::string>& arguments, milliseconds stall_limit,
                          std::size_t output_limit, std::chrono::seconds cpu_limit) override {
        const unsigned long n = ++executions_;
        const std::string output_marker = "{ready" + std::to_string(n) + "}\n";
        const std::string error_prefix = error_marker_prefix(n);

        std::string request = "-echo4\n" + error_prefix + "${status}}\n";
        for (const auto& argument : arguments) request += argument + "\n";
        request += "-execute" + std::to_string(n) + "\n";

        ProcessOutput output;
        // ExifTool has read everything of the previous execution before it
        // answered, so the pipe is empty and this short write cannot block.
        // A failed write means the process is gone; what it wrote still counts.
        if (child_.write_input(request)) {
            auto finished = [&](const ProcessOutput& so_far) {
                return last_line_at(so_far.standard_output, output_marker) != std::string::npos &&
                       error_marker(so_far.standard_error, error_prefix).has_value();
            };
            switch (child_.read(output, finished, stall_limit, output_limit, cpu_limit)) {
            case ChildProcess::Reading::Done: {
                auto [error_at, status] = *error_marker(output.standard_error, error_prefix);
                output.standard_error.resize(error_at);
                output.standard_output.resize(last_line_at(output.standard_output, output_marker));
                output.exit_status = status;
                return output;
            }
            case ChildProcess::Reading::Stalled: return end_stalled(std::move(output));
            case ChildProcess::Reading::CutShort: return end_cut_short(std::move(output));
            case ChildProcess::Reading::OverCpuLimit:
                return end_marked(std::move(output), &ProcessOutput::over_cpu_limit);
            case ChildProcess::Reading::Ended: break;
            }
        } else {
            switch (child_.read(output, {}, stall_limit, output_limit, cpu_limit)) {
            case ChildProcess::Reading::Stalled: return end_stalled(std::move(output));
            case ChildProcess::Reading::CutShort: return end_cut_short(std::move(output));
            case ChildProcess::Reading::OverCpuLimit:
                return end_marked(std::move(output), &ProcessOutput::over_cpu_limit);
            case ChildProcess::Reading::Done:
            case ChildProcess::Reading::Ended: break;
            }
        }
        // The process ended in the middle of this execution: its output so
        // far, and its exit status, as a process of its own would give them.
        // A marker it wrote before it was ended is ours, not its words.
        if (auto marker = error_marker(output.standard_error, error_prefix))
            output.standard_error.resize(marker->first);
        if (auto at = last_line_at(output.standard_output, output_marker); at != std::string::npos)
            output.standard_output.resize(at);
        ended_ = true;
        auto status = child_.wait(stall_limit);
        if (!status) return end_stalled(std::move(output));
        output.exit_status = *status;
        return output;
    }

    bool ended() const override { return ended_; }

private:
    // Ends the whole session over one execution, with the mark that says why
    // (stalled, output cut short): the next run gets a fresh one.
    ProcessOutput end_marked(ProcessOutput output, bool ProcessOutput::*mark) {
        ended_ = true;
        child_.kill();
        output.*mark = true;
        output.exit_status = -1;
        return output;
    }
    ProcessOutput end_stalled(ProcessOutput output) {
        return end_marked(std::move(output), &ProcessOutput::stalled);
    }
    ProcessOutput end_cut_short(ProcessOutput output) {
        return end_marked(std::move(output), &ProcessOutput::output_cut_short);
    }

    ChildProcess child_;
    unsigned long executions_ = 0;
    bool ended_ = false;
};

}  // namespace

bool carried_by_argument_stream(std::string_view argument) {
    if (argument.empty() || argument.starts_with('#')) return false;
    if (argument.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos)
        return false;
    if (is_ascii_white_space(argument.front()) || is_ascii_white_space(argument.back()))
        return false;
    return !stream_changes_assignment(argument) && !steers_the_stream(argument);
}

std::expected<std::unique_ptr<ExiftoolSession>, std::string> start_exiftool_session(
    const ProcessSpec& exiftool) {
    ProcessSpec session = exiftool;
    session.arguments.insert(session.arguments.end(), {"-stay_open", "True", "-@", "-"});
    auto child = ChildProcess::start(session, ChildProcess::Input::Pipe);
    if (!child) return std::unexpected(child.error());
    return std::make_unique<ProcessSession>(std::move(*child));
}

SessionRunner::SessionRunner(ProcessSpec exiftool, SessionStarter start, ProcessRunner one_off,
                             std::shared_ptr<const Sandbox> reading_sandbox)
    : exiftool_(std::move(exiftool)),
      start_(std::move(start)),
      one_off_(std::move(one_off)),
      reading_sandbox_(std::move(reading_sandbox)) {}

std::expected<ProcessOutput, std::string> SessionRunner::run(const ProcessSpec& process) {
    const auto& leading = exiftool_.arguments;
    bool is_exiftool =
        process.program == exiftool_.program && process.environment == exiftool_.environment &&
        process.working_directory.empty() && process.memory_limit == exiftool_.memory_limit &&
        process.arguments.size() >= leading.size() &&
        std::equal(leading.begin(), leading.end(), process.arguments.begin());
    if (!is_exiftool) return one_off_(process);
    std::vector<std::string> arguments(process.arguments.begin() + leading.size(),
                                       process.arguments.end());
    if (!std::all_of(arguments.begin(), arguments.end(), carried_by_argument_stream))
        return one_off_(process);

    std::shared_ptr<const Sandbox> sandbox = process.sandbox;
    if (reading_sandbox_ && sandbox && sandbox->read_write.empty()) {
        // A reading of one of the call's files goes to the call's session; a
        // reading of anything else runs on its own, under its own rules.
        const auto& allowed = reading_sandbox_->read_only;
        bool covered = std::ranges::all_of(sandbox->read_only, [&](const std::string& path) {
            return std::ranges::find(allowed, path) != allowed.end();
        });
        if (!covered) return one_off_(process);
        sandbox = reading_sandbox_;
    }
    // The call's reading session stays warm beside one in other rules (a
    // file's cleaning, which may write into its private folder).
    const bool reading = reading_sandbox_ && sandbox == reading_sandbox_;
    std::unique_ptr<ExiftoolSession>& session = reading ? reading_session_ : session_;
    // The rules of a process are fixed when it starts.
    if (session && !reading && !same_sandbox(session_sandbox_, sandbox)) session.reset();
    if (!session || session->ended()) {
        session.reset();  // a dead session's process is gone before the next starts
        ProcessSpec exiftool = exiftool_;
        exiftool.sandbox = sandbox;
        auto started = start_(exiftool);
        if (!started) return std::unexpected(started.error());
        session = std::move(*started);
        if (!reading) session_sandbox_ = sandbox;
    }
    return session->execute(arguments, process.stall_limit, process.output_limit,
                            process.cpu_limit);
}

std::vector<SessionRunner> session_runners(const ProcessSpec& exiftool, std::size_t workers,
                                           const SessionStarter& start,
                                           const std::shared_ptr<const Sandbox>& reading_sandbox) {
    std::vector<SessionRunner> runners;
    runners.reserve(workers);
    for (std::size_t worker = 0; worker < workers; ++worker)
        runners.emplace_back(exiftool, start, run_process, reading_sandbox);
    return runners;
}

}  // namespace blanko
