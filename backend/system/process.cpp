#include "system/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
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

// Reads both pipes until both are closed by the child.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
    std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
    std::array<std::string*, 2> sinks{&out, &err};
    int open_count = 2;
    std::array<char, 65536> buffer;
    while (open_count > 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t count = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (count > 0) {
                sinks[i]->append(buffer.data(), static_cast<std::size_t>(count));
            } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
                fds[i].fd = -1;  // poll ignores negative descriptors
                --open_count;
            }
        }
    }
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

}  // namespace

std::expected<ProcessOutput, std::string> run_process(const ProcessSpec& process) {
    if (holds_nul(process)) return std::unexpected(std::string(texts::NUL_IN_ARGUMENT));
    auto out_pipe = make_pipe();
    if (!out_pipe) return std::unexpected(system_error_text(out_pipe.error()));
    auto err_pipe = make_pipe();
    if (!err_pipe) return std::unexpected(system_error_text(err_pipe.error()));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe->write_end.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe->write_end.get(), STDERR_FILENO);

    // The child starts with default signal handling and nothing blocked,
    // whatever the application's threads have set for themselves.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t no_signals, all_signals;
    sigemptyset(&no_signals);
    sigfillset(&all_signals);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    posix_spawnattr_setsigdefault(&attributes, &all_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argv_texts{process.program};
    argv_texts.insert(argv_texts.end(), process.arguments.begin(), process.arguments.end());
    auto argv = pointers_to(argv_texts);
    auto env_texts = child_environment(process);
    auto envp = pointers_to(env_texts);

    pid_t pid = -1;
    // posix_spawnp searches PATH only for a name without a slash, which is
    // exactly when a bare "exiftool" is meant to be looked up.
    int spawn_error = ::posix_spawnp(&pid, process.program.c_str(), &actions, &attributes,
                                     argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawn_error != 0) return std::unexpected(system_error_text(spawn_error));

    // Our copies of the write ends must go, or the reads below never see the end.
    out_pipe->write_end.reset();
    err_pipe->write_end.reset();

    ProcessOutput output;
    drain(out_pipe->read_end.get(), err_pipe->read_end.get(), output.standard_output,
          output.standard_error);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    output.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

}  // namespace blanko
