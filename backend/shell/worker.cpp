#include "worker.h"

#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "texts.h"

namespace blanko {

namespace {

using Job = std::function<void()>;

gboolean run_job_once(gpointer data) {
    (*static_cast<Job*>(data))();
    return G_SOURCE_REMOVE;
}

void delete_job(gpointer data) {
    delete static_cast<Job*>(data);
}

void run_pooled_job(gpointer data, gpointer) {
    std::unique_ptr<Job> job(static_cast<Job*>(data));
    (*job)();
}

}  // namespace

void run_on_main_thread(std::function<void()> work) {
    // Always queued, never run in place: g_main_context_invoke would run the
    // work on the calling thread whenever the main loop is not running (as
    // while the program waits for the last job at exit), and WebKit must
    // never be called from a worker.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_job_once, new Job(std::move(work)), delete_job);
}

std::expected<SerialWorker, std::string> SerialWorker::start() {
    g_autoptr(GError) error = nullptr;
    // At most one thread, jobs taken first in, first out: that is the order.
    // Jobs still queued when the pool is freed are deleted without running.
    GThreadPool* pool =
        g_thread_pool_new_full(run_pooled_job, nullptr, delete_job, 1, FALSE, &error);
    if (!pool) {
        std::string text = error ? error->message : std::string(texts::UNKNOWN_ERROR);
        return std::unexpected(std::string(texts::WORKER_NOT_STARTABLE) + text);
    }
    return SerialWorker(pool);
}

SerialWorker::SerialWorker(SerialWorker&& other) noexcept
    : pool_(std::exchange(other.pool_, nullptr)) {}

SerialWorker::~SerialWorker() {
    finish();
}

void SerialWorker::post(std::function<void()> job) {
    g_thread_pool_push(pool_, new Job(std::move(job)), nullptr);
}

void SerialWorker::finish() {
    if (!pool_) return;
    g_thread_pool_free(std::exchange(pool_, nullptr), TRUE, TRUE);
}

std::expected<void, std::string> start_task(std::function<void()> work) {
    try {
        std::thread(std::move(work)).detach();
        return {};
    } catch (const std::system_error& error) {
        return std::unexpected(std::string(texts::TASK_NOT_STARTABLE) + error.what());
    }
}

}  // namespace blanko
