#include "system/interruption.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <set>
#include <thread>

namespace blanko {

namespace {

struct Registry {
    std::mutex mutex;
    std::condition_variable writes_done;
    std::set<std::string> folders;
    std::set<pid_t> children;
    int writes = 0;
    bool ending = false;
};

Registry& registry() {
    // Never destroyed: the watcher may still use it while the program ends.
    static auto* instance = new Registry;
    return *instance;
}

int signal_pipe[2] = {-1, -1};

// Only what is allowed in a signal handler: a write, and errno kept.
void on_signal(int signal_number) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal_number);
    (void)!::write(signal_pipe[1], &byte, 1);
    errno = saved;
}

[[noreturn]] void end_cleanly(int signal_number) {
    Registry& state = registry();
    std::unique_lock held(state.mutex);
    state.ending = true;
    state.writes_done.wait(held, [&] { return state.writes == 0; });
    // Held until the end: no folder is made and no tool started any more.
    for (pid_t child : state.children) ::kill(child, SIGKILL);
    // Gone for good before their folders go, so that nothing is written
    // into a folder being removed; left for their owners to collect.
    for (pid_t child : state.children) {
        siginfo_t info;
        while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0 &&
               errno == EINTR) {
        }
    }
    for (const auto& folder : state.folders) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    ::_exit(128 + signal_number);
}

void watch_signals() {
    for (;;) {
        unsigned char byte = 0;
        ssize_t count = ::read(signal_pipe[0], &byte, 1);
        if (count == 1) end_cleanly(byte);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
    }
}

}  // namespace

std::unique_lock<std::mutex> hold_registry() {
    return std::unique_lock(registry().mutex);
}

void track_private_folder(const std::string& folder, const std::unique_lock<std::mutex>&) {
    registry().folders.insert(folder);
}

void forget_private_folder(const std::string& folder) {
    auto held = hold_registry();
    registry().folders.erase(folder);
}

void track_child(pid_t pid, const std::unique_lock<std::mutex>&) {
    registry().children.insert(pid);
}

void forget_child(pid_t pid) {
    auto held = hold_registry();
    registry().children.erase(pid);
}

EndingDeferred::EndingDeferred() {
    Registry& state = registry();
    std::unique_lock held(state.mutex);
    // Once the ending has begun, no new write into a user's file starts;
    // this thread waits for the process to end.
    state.writes_done.wait(held, [&] { return !state.ending; });
    ++state.writes;
}

EndingDeferred::~EndingDeferred() {
    Registry& state = registry();
    std::unique_lock held(state.mutex);
    --state.writes;
    state.writes_done.notify_all();
}

void end_cleanly_on_signals() {
    if (::pipe2(signal_pipe, O_CLOEXEC) != 0) return;
    std::thread(watch_signals).detach();
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal_number, &action, nullptr);
}

}  // namespace blanko
