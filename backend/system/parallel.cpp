/*
 * Settles how many threads a command gets and which item a worker may take next. Workers alternate
 * between take and finish while the thread that delivers results sleeps in wait_for. Both kinds of
 * waiter share one condition variable, so each change wakes them all and each checks its own
 * condition again.
 */
#include "system/parallel.h"

#include <sched.h>

#include <map>

namespace blanko {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

}  // namespace

std::size_t processor_count() {
    // The cores this process may use, which a container or taskset may limit
    // below the machine's.
    cpu_set_t cores;
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0) {
        int count = CPU_COUNT(&cores);
        if (count > 0) return static_cast<std::size_t>(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t worker_count(std::size_t asked, std::size_t count) {
    return std::min(asked ? asked : processor_count(), count);
}

WorkQueue::WorkQueue(std::size_t count, const Schedule& schedule)
    : previous_in_lane_(count, kNone),
      after_all_before_(schedule.after_all_before),
      started_(count, false),
      done_(count, false) {
    // A short list is filled up with false, but lanes, unless empty, are read for each index and
    // need `count` entries.
    after_all_before_.resize(count, false);
    if (schedule.lanes.empty()) return;
    std::map<std::size_t, std::size_t> last_of_lane;
    for (std::size_t index = 0; index < count; ++index) {
        // With lanes {7, 3, 7}, item 2 waits for item 0 and item 1 for none.
        auto [last, first_of_lane] = last_of_lane.try_emplace(schedule.lanes[index], index);
        if (!first_of_lane) previous_in_lane_[index] = std::exchange(last->second, index);
    }
}

// Called with the lock held.
bool WorkQueue::may_start(std::size_t index) const {
    if (started_[index]) return false;
    std::size_t previous = previous_in_lane_[index];
    if (previous != kNone && !done_[previous]) return false;
    return !after_all_before_[index] || first_not_done_ >= index;
}

std::optional<std::size_t> WorkQueue::take() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (given_up_ || first_not_started_ == started_.size()) return std::nullopt;
        // Waiting items are few: those behind a busy item of their own lane.
        for (std::size_t index = first_not_started_; index < started_.size(); ++index) {
            if (!may_start(index)) continue;
            started_[index] = true;
            while (first_not_started_ < started_.size() && started_[first_not_started_])
                ++first_not_started_;
            return index;
        }
        // Nothing may start now, but the first waiting item has only started ones before it, so a
        // finish will free it. This relies on workers finishing what they take.
        changed_.wait(lock);
    }
}

void WorkQueue::finish(std::size_t index) {
    {
        std::lock_guard lock(mutex_);
        done_[index] = true;
        ++done_count_;
        while (first_not_done_ < done_.size() && done_[first_not_done_]) ++first_not_done_;
    }
    changed_.notify_all();
}

void WorkQueue::give_up() {
    {
        std::lock_guard lock(mutex_);
        given_up_ = true;
    }
    changed_.notify_all();
}

std::size_t WorkQueue::wait_for(std::size_t index, std::size_t seen) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_[index] || done_count_ > seen; });
    return done_count_;
}

}  // namespace blanko
