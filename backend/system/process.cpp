#include "system/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "system/file_system.h"
#include "texts.h"

extern char** environ;

namespace blanko {

namespace {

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

// Reads both pipes until both are closed by the child, or until standard
// output passes `output_limit` (when not 0). Standard error is kept up to the
// same bound. Gives whether the limit was reached.
bool drain(int out_fd, int err_fd, std::string& out, std::string& err, std::size_t output_limit) {
    std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
    std::array<std::string*, 2> sinks{&out, &err};
    int open_count = 2;
    std::array<char, 65536> buffer;
    while (open_count > 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t count = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (count > 0) {
                auto size = static_cast<std::size_t>(count);
                if (output_limit > 0 && sinks[i]->size() + size > output_limit) {
                    sinks[i]->append(buffer.data(), output_limit - sinks[i]->size());
                    if (i == 0) return true;
                    continue;
                }
                sinks[i]->append(buffer.data(), size);
            } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
                fds[i].fd = -1;  // poll ignores negative descriptors
                --open_count;
            }
        }
    }
    return false;
}

}  // namespace

std::string path_argument(std::string_view path) {
    if (path.starts_with('-')) return "./" + std::string(path);
    return std::string(path);
}

namespace {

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
    if (program.find('/') != std::string::npos) return program;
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
    int standard_output = -1;
    int standard_error = -1;
    int report_error = -1;  // the write end of a close-on-exec pipe for an exec failure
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

    int input = ::open("/dev/null", O_RDONLY);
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
    ::execve(plan.program.c_str(), plan.argv.data(), plan.envp.data());
    fail_in_child(plan.report_error, errno);
}

}  // namespace

std::expected<ProcessOutput, std::string> run_process(const ProcessSpec& process) {
    if (holds_nul(process)) return std::unexpected(std::string(texts::NUL_IN_ARGUMENT));
    auto program = program_path(process.program);
    if (!program)
        return std::unexpected(
            texts::program_problem(program.error(), system_error_text(program.error())));
    auto out_pipe = make_pipe();
    if (!out_pipe) return std::unexpected(system_error_text(out_pipe.error()));
    auto err_pipe = make_pipe();
    if (!err_pipe) return std::unexpected(system_error_text(err_pipe.error()));
    auto report_pipe = make_pipe();
    if (!report_pipe) return std::unexpected(system_error_text(report_pipe.error()));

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
        .standard_output = out_pipe->write_end.get(),
        .standard_error = err_pipe->write_end.get(),
        .report_error = report_pipe->write_end.get(),
        .parent = ::getpid(),
    };

    // fork rather than posix_spawn: only a child of our own can ask for the
    // parent-death signal before it becomes the program.
    pid_t pid = ::fork();
    if (pid < 0) return std::unexpected(system_error_text(errno));
    if (pid == 0) become_program(plan);

    // Our copies of the write ends must go, or the reads below never see the end.
    out_pipe->write_end.reset();
    err_pipe->write_end.reset();
    report_pipe->write_end.reset();

    int start_error = 0;
    ssize_t reported;
    do {
        reported = ::read(report_pipe->read_end.get(), &start_error, sizeof start_error);
    } while (reported < 0 && errno == EINTR);
    if (reported == static_cast<ssize_t>(sizeof start_error)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return std::unexpected(texts::program_problem(start_error, system_error_text(start_error)));
    }

    ProcessOutput output;
    output.output_cut_short =
        drain(out_pipe->read_end.get(), err_pipe->read_end.get(), output.standard_output,
              output.standard_error, process.output_limit);
    // A child whose output is no longer read would wait for ever on a full pipe.
    if (output.output_cut_short) ::kill(pid, SIGKILL);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    output.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

}  // namespace blanko
