// Starting outside programs: the one way every tool process is run.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "system/sandbox.h"

namespace blanko {

// How long a tool may go without any progress before it is taken for hung
// and killed: generous, since a large video or a long document can keep a
// tool busy for minutes, and all that time it reads or writes.
inline constexpr std::chrono::milliseconds kDefaultStallLimit = std::chrono::minutes(5);

// A program to start: no shell, each argument separate.
struct ProcessSpec {
    std::string program;  // a path, or a bare name looked up in PATH
    std::vector<std::string> arguments;
    // Variables set for the child on top of the inherited environment
    // (replacing an inherited value of the same name).
    std::vector<std::pair<std::string, std::string>> environment;
    // Progress is output, or reading or writing anything; a program that
    // makes none for this long is killed.
    std::chrono::milliseconds stall_limit = kDefaultStallLimit;
    // The folder the child starts in; empty: the application's own.
    std::string working_directory;
    // The most address space the child may take, in bytes; 0: no limit. A
    // hostile file (a ZIP entry that inflates to gigabytes) then costs the
    // machine a bounded amount, and the program fails instead.
    std::size_t memory_limit = 0;
    // The most standard output that is kept, in bytes; 0: no limit. Past it
    // the child is ended and the output marked as cut short.
    std::size_t output_limit = 0;
    // What the child may touch (beside its own program files); absent: all
    // that this process may. Shared, since one call's many processes (and a
    // warm session's executions) have the same.
    std::shared_ptr<const Sandbox> sandbox;
    // The most processor time the child may spend on this run; 0: no limit.
    // Past it the child is ended and its output marked.
    std::chrono::seconds cpu_limit{0};
};

struct ProcessOutput {
    int exit_status = -1;  // -1 when the program was ended by a signal
    std::string standard_output;
    std::string standard_error;
    bool stalled = false;           // killed after making no progress for the stall limit
    bool output_cut_short = false;  // the output limit was reached
    bool over_cpu_limit = false;    // killed after spending its processor time limit
};

// Starts the program with standard input from /dev/null, collects both outputs
// (read concurrently, so neither pipe can fill up and stall the child), waits
// for it to end. The child is killed when the thread that started it ends
// (the whole application, in practice), so no tool outlives an interrupted
// run. A program that stalls is killed, and its output so far is marked
// stalled. Only a failure to start is an error: a German description with
// the system's error text.
std::expected<ProcessOutput, std::string> run_process(const ProcessSpec& process);

// The processor time a tool may spend on the file at `path`: a minute for a
// small file, a second more for each mebibyte. Ordinary files need a small
// part of it; a hostile one (a PDF of a hundred thousand nested arrays)
// would keep a tool busy for as long as it is let.
std::chrono::seconds processor_time_share(const std::string& path);

// Starts an outside program: run_process, or in a test a small function that
// fails or answers the way the real tools never do. Every unit that starts a
// tool takes one, defaulting to run_process.
using ProcessRunner = std::function<std::expected<ProcessOutput, std::string>(const ProcessSpec&)>;

// A path as the last argument of a command line: one that begins with "-"
// (or with the minus sign that ExifTool reads as one) would be taken for an
// option, so it goes as "./-name".
std::string path_argument(std::string_view path);

}  // namespace blanko
