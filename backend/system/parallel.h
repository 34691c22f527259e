// The files of one command spread over the processor cores, their results
// handed on in the order of the files.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "system/exiftool_session.h"
#include "system/progress.h"

namespace blanko {

// The number of processor cores this process may run on, at least one.
std::size_t processor_count();

class ReportCache;

// How a command works through its files.
struct FileWork {
    Progress progress;        // told how many files are done
    std::size_t workers = 0;  // threads, each with an ExifTool session; 0: one per core
    // How sessions start: tests put sessions here that die or hang.
    SessionStarter start_session = start_exiftool_session;
    // Where read_metadata keeps its reports and clean_files finds them; none:
    // every file is read.
    ReportCache* reports = nullptr;
};

// The threads for `count` items: as asked, or one per core, and never more
// than there are items.
std::size_t worker_count(std::size_t asked, std::size_t count);

// Which items may run at the same time.
struct Schedule {
    std::size_t workers = 0;  // threads; 0: one per processor core
    // Items with the same lane run one after another, in index order. Empty:
    // every item is a lane of its own.
    std::vector<std::size_t> lanes;
    // Items that start only once every item before them is done. Empty: none.
    std::vector<bool> after_all_before;
};

// Hands out the items of a schedule to worker threads and keeps count of what
// is done. All of it is guarded by one lock.
class WorkQueue {
public:
    WorkQueue(std::size_t count, const Schedule& schedule);

    // The next item that may start, waiting until there is one; none once all
    // have been handed out or the work is given up.
    std::optional<std::size_t> take();
    // Marks the item done and wakes whoever waits.
    void finish(std::size_t index);
    // Hands out nothing more.
    void give_up();

    // Waits until the item is done or more than `seen` items are; gives the
    // number of items done.
    std::size_t wait_for(std::size_t index, std::size_t seen);

private:
    bool may_start(std::size_t index) const;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::size_t> previous_in_lane_;  // npos: first of its lane
    std::vector<bool> after_all_before_;
    std::vector<bool> started_;
    std::vector<bool> done_;
    std::size_t first_not_started_ = 0;
    std::size_t first_not_done_ = 0;
    std::size_t done_count_ = 0;
    bool given_up_ = false;
};

// Runs work(index, worker) for every index below `count` on the schedule's
// worker threads (`worker` numbers the thread, so that each can keep a tool
// session of its own, and the thread calls finish(worker) when it has no more
// work) and hands each result to deliver(index, result) on the calling thread
// in index order, as soon as it and all before it are done. Progress is told
// on the calling thread whenever an item is done. Whatever `work` throws is
// thrown here again, in its place in the order.
template <typename Result, typename Work, typename Finish, typename Deliver>
void run_in_order(std::size_t count, const Schedule& schedule, Work work, Finish finish,
                  Deliver deliver, ProgressThrottle& progress) {
    progress(0, count);
    if (count == 0) return;
    WorkQueue queue(count, schedule);
    std::mutex results_mutex;
    // Finished results waiting for those before them: a few, unless one file
    // takes much longer than the others.
    std::map<std::size_t, std::variant<Result, std::exception_ptr>> finished;

    const std::size_t workers = worker_count(schedule.workers, count);
    std::vector<std::jthread> threads;
    // Declared after the threads' state and given up before they are joined,
    // so that an error in delivery stops the work instead of waiting for it.
    struct GiveUp {
        WorkQueue& queue;
        std::vector<std::jthread>& threads;
        ~GiveUp() {
            queue.give_up();
            threads.clear();
        }
    } give_up_on_exit{queue, threads};
    for (std::size_t worker = 0; worker < workers; ++worker) {
        threads.emplace_back([&, worker] {
            while (auto index = queue.take()) {
                std::variant<Result, std::exception_ptr> result;
                try {
                    result.template emplace<Result>(work(*index, worker));
                } catch (...) {
                    result = std::current_exception();
                }
                {
                    std::lock_guard lock(results_mutex);
                    finished.emplace(*index, std::move(result));
                }
                queue.finish(*index);
            }
            finish(worker);
        });
    }

    std::size_t seen = 0;
    for (std::size_t next = 0; next < count;) {
        seen = queue.wait_for(next, seen);
        progress(seen, count);
        std::unique_lock lock(results_mutex);
        auto found = finished.find(next);
        if (found == finished.end()) continue;
        auto result = std::move(found->second);
        finished.erase(found);
        lock.unlock();
        if (auto* error = std::get_if<std::exception_ptr>(&result)) std::rethrow_exception(*error);
        deliver(next, std::move(std::get<Result>(result)));
        ++next;
    }
}

}  // namespace blanko
