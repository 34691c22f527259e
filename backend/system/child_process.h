// A started program and the pipes to it: the piece that the one-off tool
// process and the warm ExifTool session share, so both are started, read,
// watched for stalls and ended the same way.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "system/file_system.h"
#include "system/process.h"

namespace blanko {

class ChildProcess {
public:
    enum class Input {
        Empty,  // standard input from /dev/null
        Pipe,   // standard input is a pipe the caller writes to
    };

    // Starts the program without a shell, with default signal handling and
    // both outputs on pipes. The child is killed when the thread that started
    // it ends: an application that is killed leaves no tool behind. Fails
    // with a German description and the system's error text.
    static std::expected<ChildProcess, std::string> start(const ProcessSpec& process, Input input);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child that is still running is killed and waited for: nothing is
    // left behind when its owner goes away.
    ~ChildProcess();

    // Writes all of `text` to the child's standard input; false when the
    // child no longer reads it (it has ended or closed it).
    bool write_input(std::string_view text);
    // Closes the child's standard input, which it reads as the end.
    void close_input();

    enum class Reading {
        Done,          // `done` said so
        Ended,         // the child closed both outputs, normally because it ended
        Stalled,       // no progress for the stall limit: the child has been killed
        CutShort,      // standard output passed the output limit: the child has been killed
        OverCpuLimit,  // more processor time than `cpu_limit`: the child has been killed
    };
    // Appends what the child writes to `output` until `done(output)` holds or
    // both outputs are closed. Progress is any output, or any reading or
    // writing the system counts for the child; a child that makes none for
    // `stall_limit` is killed. An empty `done` reads to the end. Standard
    // output is kept up to `output_limit` bytes (0: no limit), standard error
    // up to the same bound; a child whose output passes it is killed, since
    // a pipe that is no longer read would keep it waiting for ever. A child
    // that spends more than `cpu_limit` of processor time while it is read
    // (0: no limit) is killed as well.
    Reading read(ProcessOutput& output, const std::function<bool(const ProcessOutput&)>& done,
                 std::chrono::milliseconds stall_limit, std::size_t output_limit = 0,
                 std::chrono::seconds cpu_limit = std::chrono::seconds(0));

    // Waits for the child to end and gives its exit status, -1 when a signal
    // ended it; a child that makes no progress for `stall_limit` while it is
    // waited for is killed, and the result is absent.
    std::optional<int> wait(std::chrono::milliseconds stall_limit);

    // Ends the child at once and waits for it.
    void kill();

private:
    ChildProcess(pid_t pid, FileDescriptor input, FileDescriptor output, FileDescriptor error)
        : pid_(pid),
          input_(std::move(input)),
          output_(std::move(output)),
          error_(std::move(error)) {}

    pid_t pid_ = -1;  // -1 once waited for
    FileDescriptor input_;
    FileDescriptor output_;
    FileDescriptor error_;
};

// The program's name as a person knows it: the file name of the program,
// or of the script when a Perl runs one ("/usr/bin/perl …/exiftool" is
// "exiftool").
std::string tool_name(const ProcessSpec& process);

}  // namespace blanko
