#include "system/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "system/interruption.h"
#include "system/sandbox.h"
#include "texts.h"

extern char** environ;

namespace blanko {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Pipe {
    FileDescriptor read_end;
    FileDescriptor write_end;
};

std::expected<Pipe, int> make_pipe() {
    int fds[2];
    // Close-on-exec, so that no other child started meanwhile from another
    // thread inherits our ends and keeps the pipe open.
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno);
    return Pipe{FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

// The inherited environment with the process's variables set over it.
std::vector<std::string> child_environment(const ProcessSpec& process) {
    std::map<std::string, std::string, std::less<>> overrides(process.environment.begin(),
                                                              process.environment.end());
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        auto name = text.substr(0, text.find('='));
        if (!overrides.contains(name)) entries.emplace_back(text);
    }
    for (const auto& [name, value] : overrides) entries.push_back(name + "=" + value);
    return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The system takes each argument up to its first NUL byte: a text holding one
// would reach the program cut short, naming another file than the caller meant.
bool holds_nul(const ProcessSpec& process) {
    auto holds = [](std::string_view text) { return text.find('\0') != std::string_view::npos; };
    if (holds(process.program)) return true;
    for (const auto& argument : process.arguments)
        if (holds(argument)) return true;
    for (const auto& [name, value] : process.environment)
        if (holds(name) || holds(value)) return true;
    return false;
}

// The program's path as the child will execute it: a name without a slash
// is looked up in PATH, as a shell would. Gives the path or an error number.
std::expected<std::string, int> program_path(const std::string& program) {
    if (program.empty()) return std::unexpected(ENOENT);
    // Told before the fork, which costs a copy of this process's tables: a
    // step whose program this system lacks (chflags) is then nearly free.
    if (program.find('/') != std::string::npos) {
        if (::access(program.c_str(), X_OK) != 0) return std::unexpected(errno);
        return program;
    }
    const char* search = ::getenv("PATH");
    std::string_view folders = search ? search : "/usr/local/bin:/usr/bin:/bin";
    int error = ENOENT;
    for (;;) {
        auto colon = folders.find(':');
        std::string folder(folders.substr(0, colon));
        std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (errno == EACCES) error = EACCES;  // there, but not executable: said like execve
        if (colon == std::string_view::npos) return std::unexpected(error);
        folders.remove_prefix(colon + 1);
    }
}

// Everything the child needs, prepared before fork: after fork only calls
// that are safe in a copy of a multi-threaded process may be made.
struct ChildPlan {
    std::string program;
    std::vector<char*> argv;
    std::vector<char*> envp;
    const char* working_directory = nullptr;
    std::size_t memory_limit = 0;
    int standard_input = -1;  // -1: /dev/null
    int standard_output = -1;
    int standard_error = -1;
    int report_error = -1;   // the write end of a close-on-exec pipe for an exec failure
    int sandbox_rules = -1;  // -1: no sandbox
    pid_t parent = 0;
};

[[noreturn]] void fail_in_child(int report, int error) {
    // Nothing to do when the parent is gone already: it learns from the
    // closed pipe and the exit status.
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

[[noreturn]] void become_program(const ChildPlan& plan) {
    // The child dies with the thread that started it: an application that is
    // killed leaves no ExifTool, Ghostscript or qpdf behind. The parent may
    // have died before this line; then there is nobody to work for.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != plan.parent)
        fail_in_child(plan.report_error, ECHILD);
    // Default signal handling and nothing blocked, whatever the application's
    // threads have set for themselves.
    for (int signal_number = 1; signal_number < NSIG; ++signal_number)
        if (signal_number != SIGKILL && signal_number != SIGSTOP) ::signal(signal_number, SIG_DFL);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    ::sigprocmask(SIG_SETMASK, &no_signals, nullptr);

    int input = plan.standard_input >= 0 ? plan.standard_input : ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::dup2(input, STDIN_FILENO) < 0 ||
        ::dup2(plan.standard_output, STDOUT_FILENO) < 0 ||
        ::dup2(plan.standard_error, STDERR_FILENO) < 0)
        fail_in_child(plan.report_error, errno);
    if (plan.working_directory && ::chdir(plan.working_directory) != 0)
        fail_in_child(plan.report_error, errno);
    if (plan.memory_limit > 0) {
        const rlimit limit{.rlim_cur = plan.memory_limit, .rlim_max = plan.memory_limit};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) fail_in_child(plan.report_error, errno);
    }
    // Last, so that everything before may still touch what it needs.
    if (int error = enter_sandbox(plan.sandbox_rules); error != 0)
        fail_in_child(plan.report_error, error);
    ::execve(plan.program.c_str(), plan.argv.data(), plan.envp.data());
    fail_in_child(plan.report_error, errno);
}

// How much the child has read and written so far, as the system counts it
// (files, pipes, anything); absent when the system does not tell. A child
// that reads a large video or writes a long document makes progress even
// when it prints nothing.
std::optional<unsigned long long> input_output_count(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    unsigned long long total = 0;
    bool found = false;
    std::string name;
    unsigned long long value = 0;
    while (io >> name >> value) {
        if (name == "rchar:" || name == "wchar:") {
            total += value;
            found = true;
        }
    }
    if (!found) return std::nullopt;
    return total;
}

// The processor time the child has spent so far (and its children that it
// waited for); absent when the system does not tell.
std::optional<std::chrono::milliseconds> processor_time(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    // After the name: state, then fields 4 to 13, then user and system time
    // (14, 15) and those of the waited-for children (16, 17), in clock ticks.
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long ticks = 0;
    for (int number = 3; number <= 17 && fields >> field; ++number)
        if (number >= 14) ticks += std::stoull(field);
    if (!fields) return std::nullopt;
    static const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
    return std::chrono::milliseconds(ticks * 1000 /
                                     static_cast<unsigned long long>(ticks_per_second));
}

// Whether the child is stopped by a signal (state T or t): paused on purpose,
// by job control, a debugger or whoever manages the machine's load, not hung.
bool is_stopped(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // "pid (name) state ...": the name may hold anything, so the state is
    // found after its last parenthesis.
    auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return false;
    char state = line[close + 2];
    return state == 'T' || state == 't';
}

// Tells whether a child has gone without progress for the stall limit. Output
// counts as progress where it is read; this watches the system's counts. The
// time a child spends stopped does not count.
class StallWatch {
public:
    StallWatch(pid_t pid, milliseconds limit)
        : pid_(pid), limit_(limit), last_progress_(Clock::now()), count_(input_output_count(pid)) {}

    // How long to wait for output before looking at the counts again.
    milliseconds check_interval() const {
        return std::clamp(limit_ / 4, milliseconds(1), milliseconds(1000));
    }
    void progressed() { last_progress_ = Clock::now(); }
    bool stalled() {
        auto count = input_output_count(pid_);
        if (count != count_ || is_stopped(pid_)) {
            count_ = count;
            progressed();
            return false;
        }
        return Clock::now() - last_progress_ >= limit_;
    }

private:
    pid_t pid_;
    milliseconds limit_;
    Clock::time_point last_progress_;
    std::optional<unsigned long long> count_;
};

// Tells whether a child has spent more processor time than it may since the
// watch began: a warm ExifTool is given its share for each execution.
class CpuWatch {
public:
    CpuWatch(pid_t pid, std::chrono::seconds limit)
        : pid_(pid),
          limit_(limit),
          start_(limit.count() > 0 ? processor_time(pid) : std::nullopt),
          last_look_(Clock::now()) {}

    // Looks at most once a second, however much the child writes meanwhile.
    bool over_limit() {
        if (!start_ || Clock::now() - last_look_ < std::chrono::seconds(1)) return false;
        last_look_ = Clock::now();
        auto now = processor_time(pid_);
        return now && *now - *start_ > limit_;
    }

private:
    pid_t pid_;
    std::chrono::seconds limit_;
    std::optional<milliseconds> start_;
    Clock::time_point last_look_;
};

int exit_status_of(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::expected<ChildProcess, std::string> ChildProcess::start(const ProcessSpec& process,
                                                             Input input) {
    if (holds_nul(process)) return std::unexpected(std::string(texts::NUL_IN_ARGUMENT));
    auto program = program_path(process.program);
    if (!program)
        return std::unexpected(
            texts::program_problem(program.error(), system_error_text(program.error())));
    std::optional<Pipe> in_pipe;
    if (input == Input::Pipe) {
        auto made = make_pipe();
        if (!made) return std::unexpected(system_error_text(made.error()));
        in_pipe.emplace(std::move(*made));
    }
    auto out_pipe = make_pipe();
    if (!out_pipe) return std::unexpected(system_error_text(out_pipe.error()));
    auto err_pipe = make_pipe();
    if (!err_pipe) return std::unexpected(system_error_text(err_pipe.error()));
    auto report_pipe = make_pipe();
    if (!report_pipe) return std::unexpected(system_error_text(report_pipe.error()));

    // Made before the fork: the child only takes them on.
    auto rules = sandbox_rules(process);
    if (!rules) return std::unexpected(rules.error());

    std::vector<std::string> argv_texts{process.program};
    argv_texts.insert(argv_texts.end(), process.arguments.begin(), process.arguments.end());
    auto env_texts = child_environment(process);
    ChildPlan plan{
        .program = std::move(*program),
        .argv = pointers_to(argv_texts),
        .envp = pointers_to(env_texts),
        .working_directory =
            process.working_directory.empty() ? nullptr : process.working_directory.c_str(),
        .memory_limit = process.memory_limit,
        .standard_input = in_pipe ? in_pipe->read_end.get() : -1,
        .standard_output = out_pipe->write_end.get(),
        .standard_error = err_pipe->write_end.get(),
        .report_error = report_pipe->write_end.get(),
        .sandbox_rules = rules->get(),
        .parent = ::getpid(),
    };

    // fork rather than posix_spawn: only a child of our own can ask for the
    // parent-death signal before it becomes the program.
    pid_t pid = -1;
    {
        // Told before anything else can happen, so that a signal that ends
        // the program ends this child first.
        auto held = hold_registry();
        pid = ::fork();
        if (pid < 0) return std::unexpected(system_error_text(errno));
        if (pid == 0) become_program(plan);
        track_child(pid, held);
    }

    // Our copies of the child's ends must go, or the reads never see the end
    // and the child never sees the end of its input.
    if (in_pipe) in_pipe->read_end.reset();
    out_pipe->write_end.reset();
    err_pipe->write_end.reset();
    report_pipe->write_end.reset();

    ChildProcess child(pid, in_pipe ? std::move(in_pipe->write_end) : FileDescriptor(),
                       std::move(out_pipe->read_end), std::move(err_pipe->read_end));
    // The report pipe closes at the exec; before, the child writes why it
    // could not become the program.
    int start_error = 0;
    ssize_t reported;
    do {
        reported = ::read(report_pipe->read_end.get(), &start_error, sizeof start_error);
    } while (reported < 0 && errno == EINTR);
    if (reported == static_cast<ssize_t>(sizeof start_error)) {
        child.kill();
        return std::unexpected(texts::program_problem(start_error, system_error_text(start_error)));
    }
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      input_(std::move(other.input_)),
      output_(std::move(other.output_)),
      error_(std::move(other.error_)) {}

ChildProcess::~ChildProcess() {
    kill();
}

bool ChildProcess::write_input(std::string_view text) {
    if (input_.get() < 0) return false;
    // A child that has gone away would end this whole program with SIGPIPE.
    // The signal is blocked for this thread while it writes, so the write
    // fails with EPIPE instead, and a signal that became pending meanwhile
    // is taken back; other threads are not affected.
    sigset_t pipe_signal, previous, pending;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE);

    bool written = true;
    while (!text.empty()) {
        ssize_t count = ::write(input_.get(), text.data(), text.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            if (errno == EPIPE && !was_pending) {
                const timespec no_wait{};
                ::sigtimedwait(&pipe_signal, nullptr, &no_wait);
            }
            written = false;
            break;
        }
        text.remove_prefix(static_cast<std::size_t>(count));
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return written;
}

void ChildProcess::close_input() {
    input_.reset();
}

ChildProcess::Reading ChildProcess::read(ProcessOutput& output,
                                         const std::function<bool(const ProcessOutput&)>& done,
                                         milliseconds stall_limit, std::size_t output_limit,
                                         std::chrono::seconds cpu_limit) {
    std::array<pollfd, 2> fds{pollfd{output_.get(), POLLIN, 0}, pollfd{error_.get(), POLLIN, 0}};
    std::array<std::string*, 2> sinks{&output.standard_output, &output.standard_error};
    int open_count = 2;
    for (auto& fd : fds)
        if (fd.fd < 0) --open_count;
    StallWatch watch(pid_, stall_limit);
    CpuWatch cpu(pid_, cpu_limit);
    std::array<char, 65536> buffer;
    while (open_count > 0) {
        if (done && done(output)) return Reading::Done;
        if (cpu.over_limit()) {
            kill();
            return Reading::OverCpuLimit;
        }
        int ready =
            ::poll(fds.data(), fds.size(), static_cast<int>(watch.check_interval().count()));
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) {
            if (watch.stalled()) {
                kill();
                return Reading::Stalled;
            }
            continue;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t count = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (count > 0) {
                auto size = static_cast<std::size_t>(count);
                watch.progressed();
                if (output_limit > 0 && sinks[i]->size() + size > output_limit) {
                    sinks[i]->append(buffer.data(), output_limit - sinks[i]->size());
                    if (i == 0) {
                        kill();
                        return Reading::CutShort;
                    }
                    continue;
                }
                sinks[i]->append(buffer.data(), size);
            } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
                fds[i].fd = -1;  // poll ignores negative descriptors
                --open_count;
            }
        }
    }
    if (done && done(output)) return Reading::Done;
    return Reading::Ended;
}

std::optional<int> ChildProcess::wait(milliseconds stall_limit) {
    if (pid_ < 0) return -1;
    StallWatch watch(pid_, stall_limit);
    // A child whose outputs are closed is normally ending already; the delay
    // between looks grows, so a child that lingers costs little.
    milliseconds delay(1);
    for (;;) {
        int status = 0;
        pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            forget_child(std::exchange(pid_, -1));
            return exit_status_of(status);
        }
        if (ended < 0 && errno != EINTR) {
            // Not our child any more: nothing to wait for.
            forget_child(std::exchange(pid_, -1));
            return -1;
        }
        if (ended == 0 && watch.stalled()) {
            kill();
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::min(delay, watch.check_interval()));
        delay = std::min(delay * 2, milliseconds(50));
    }
}

void ChildProcess::kill() {
    input_.reset();
    if (pid_ < 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    forget_child(std::exchange(pid_, -1));
}

std::string tool_name(const ProcessSpec& process) {
    auto file_name = [](std::string_view path) {
        auto slash = path.rfind('/');
        return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
    };
    std::string name = file_name(process.program);
    if (name.starts_with("perl") && !process.arguments.empty())
        return file_name(process.arguments.front());
    return name;
}

}  // namespace blanko
