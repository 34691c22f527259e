// A warm ExifTool: one process that stays open and runs one execution after
// another, so that a call over thousands of files pays for Perl's start once
// instead of once per file and step.
//
// ExifTool reads the arguments of each execution from its standard input,
// one per line ("-stay_open True -@ -"), and runs them at "-execute{n}". It
// ends its standard output for that execution with "{ready{n}}"; "-echo4"
// makes it end its standard error with a line of ours as well, which also
// carries the execution's exit status. Each execution therefore gives the
// same output, error text and status that a process of its own would.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "system/process.h"

namespace blanko {

class ExiftoolSession {
public:
    virtual ~ExiftoolSession() = default;
    // Runs one execution with these arguments (the path last) and gives what
    // a process of its own would have given. An execution that stalls, or
    // whose output passes `output_limit` bytes (0: no limit), or that spends
    // more than `cpu_limit` of processor time (0: no limit), is killed with
    // the whole session and marked stalled, cut short or over the limit.
    virtual ProcessOutput execute(const std::vector<std::string>& arguments,
                                  std::chrono::milliseconds stall_limit, std::size_t output_limit,
                                  std::chrono::seconds cpu_limit) = 0;
    // True once the process has ended (it died, stalled or was closed): the
    // session runs nothing more.
    virtual bool ended() const = 0;
};

// Starts a session of the ExifTool that `exiftool` describes (program, its
// leading arguments, environment); fails with the system's error text when
// the program cannot be started. Tests put sessions that fail in its place.
using SessionStarter =
    std::function<std::expected<std::unique_ptr<ExiftoolSession>, std::string>(const ProcessSpec&)>;
std::expected<std::unique_ptr<ExiftoolSession>, std::string> start_exiftool_session(
    const ProcessSpec& exiftool);

// Whether ExifTool's argument stream gives this argument to ExifTool exactly
// as it stands. The stream is one argument per line: it cannot hold a line
// break, drops leading white space, takes a line beginning with "#" for a
// comment, drops the space around "=" of an option, and gives a few options
// a meaning of their own.
bool carried_by_argument_stream(std::string_view argument);

// Runs ExifTool in a warm session and every other program as a process of its
// own: one runner per thread, for all files of one command call. A run that
// needs a working folder of its own, or another memory bound than the
// session's, gets a process of its own too. The session
// starts with the first ExifTool run; one that has ended is replaced by a fresh
// one at the next run; it is closed when the runner goes away. A run whose
// arguments the stream cannot carry gets a process of its own. A session is
// started in the sandbox of the run that starts it and serves only runs in
// the same sandbox: a run in another gets a fresh session. The session of
// the call's reading sandbox is kept beside it.
class SessionRunner {
public:
    // With a `reading_sandbox`, a run whose sandbox writes nothing is served
    // by a session in that sandbox instead of its own: a call that only
    // reads keeps one warm session for all its files, which the reading
    // sandbox names.
    explicit SessionRunner(ProcessSpec exiftool, SessionStarter start = start_exiftool_session,
                           ProcessRunner one_off = run_process,
                           std::shared_ptr<const Sandbox> reading_sandbox = nullptr);
    SessionRunner(SessionRunner&&) = default;
    SessionRunner& operator=(SessionRunner&&) = default;

    std::expected<ProcessOutput, std::string> run(const ProcessSpec& process);
    // Asks the session to end and waits for it; the next run starts a fresh
    // one. Call it on the thread that started the session: a tool is ended
    // together with the thread that started it.
    void close() {
        session_.reset();
        reading_session_.reset();
    }
    // This runner as the process seam the tag reader and the roads take; it
    // refers to this object, which must outlive it.
    ProcessRunner runner() {
        return [this](const ProcessSpec& process) { return run(process); };
    }

private:
    ProcessSpec exiftool_;
    SessionStarter start_;
    ProcessRunner one_off_;
    std::unique_ptr<ExiftoolSession> session_;
    std::shared_ptr<const Sandbox> session_sandbox_;
    std::unique_ptr<ExiftoolSession> reading_session_;  // in `reading_sandbox_`
    std::shared_ptr<const Sandbox> reading_sandbox_;
};

// One runner for each of `workers` threads of a command call, each starting
// its own warm ExifTool with `start` at its first run.
std::vector<SessionRunner> session_runners(
    const ProcessSpec& exiftool, std::size_t workers, const SessionStarter& start,
    const std::shared_ptr<const Sandbox>& reading_sandbox = nullptr);

}  // namespace blanko
