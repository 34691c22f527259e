// Where the window's work runs: the main thread for everything GTK and WebKit,
// one serial worker for the commands that must not overlap, and independent
// task threads for the rest.
#pragma once

#include <glib.h>

#include <expected>
#include <functional>
#include <string>

namespace blanko {

// Queues `work` to run on the main thread's loop; callable from any thread.
// This is the only way a worker's result reaches GTK or WebKit.
void run_on_main_thread(std::function<void()> work);

// One thread that runs its jobs one at a time in the order they were posted,
// so two serial commands never overlap and are answered in arrival order.
class SerialWorker {
public:
    static std::expected<SerialWorker, std::string> start();
    SerialWorker(SerialWorker&& other) noexcept;
    SerialWorker& operator=(SerialWorker&&) = delete;
    SerialWorker(const SerialWorker&) = delete;
    ~SerialWorker();

    void post(std::function<void()> job);
    // Drops the jobs that have not started and waits for the running one, so
    // that leaving the program never cuts a file operation short.
    void finish();

private:
    explicit SerialWorker(GThreadPool* pool) : pool_(pool) {}
    GThreadPool* pool_;
};

// Runs `work` on a new detached thread of its own; fails with the system's
// text when no thread can be made.
std::expected<void, std::string> start_task(std::function<void()> work);

}  // namespace blanko
