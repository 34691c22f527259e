#include "system/parallel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

namespace blanko {
namespace {

using namespace std::chrono_literals;

// What happened, in the order it happened: "+3" when item 3 began, "-3" when it ended.
class EventLog {
public:
    void add(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    std::size_t position(const std::string& event) const {
        return std::ranges::find(events_, event) - events_.begin();
    }

private:
    std::mutex mutex_;
    std::vector<std::string> events_;
};

TEST(Parallel, a_lane_runs_in_order_and_a_waiting_item_after_all_before_it) {
    // Items 0, 2 and 5 are the same lane (the same file under three names);
    // item 4 waits for everything before it.
    const Schedule schedule{.workers = 3,
                            .lanes = {7, 1, 7, 2, 3, 7, 4},
                            .after_all_before = {false, false, false, false, true, false, false}};
    for (int round = 0; round < 5; ++round) {
        EventLog log;
        std::vector<std::size_t> delivered;
        std::mutex threads_mutex;
        std::map<std::size_t, std::set<std::thread::id>> threads_of_worker;
        std::multiset<std::size_t> finished;
        ProgressThrottle progress({});
        run_in_order<std::size_t>(
            7, schedule,
            [&](std::size_t index, std::size_t worker) {
                {
                    std::lock_guard lock(threads_mutex);
                    threads_of_worker[worker].insert(std::this_thread::get_id());
                }
                log.add("+" + std::to_string(index));
                // Earlier items take longer, so later ones would overtake them.
                std::this_thread::sleep_for(std::chrono::milliseconds(2 * (7 - index)));
                log.add("-" + std::to_string(index));
                return index * 10;
            },
            [&](std::size_t worker) {
                std::lock_guard lock(threads_mutex);
                // On the thread that did the worker's items, once, after the last.
                for (auto thread : threads_of_worker[worker])
                    EXPECT_EQ(thread, std::this_thread::get_id());
                finished.insert(worker);
            },
            [&](std::size_t index, std::size_t result) {
                EXPECT_EQ(result, index * 10);
                delivered.push_back(index);
            },
            progress);
        EXPECT_EQ(delivered, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(finished, (std::multiset<std::size_t>{0, 1, 2}));
        EXPECT_LT(log.position("-0"), log.position("+2"));
        EXPECT_LT(log.position("-2"), log.position("+5"));
        for (std::string before : {"-0", "-1", "-2", "-3"})
            EXPECT_LT(log.position(before), log.position("+4")) << before;
    }
}

TEST(Parallel, what_the_work_throws_is_thrown_in_its_place_in_the_order) {
    std::vector<std::size_t> delivered;
    ProgressThrottle progress({});
    auto run = [&] {
        run_in_order<int>(
            6, Schedule{.workers = 2},
            [](std::size_t index, std::size_t) {
                if (index == 3) throw std::runtime_error("kaputt");
                return 1;
            },
            [](std::size_t) {}, [&](std::size_t index, int) { delivered.push_back(index); },
            progress);
    };
    EXPECT_THROW(run(), std::runtime_error);
    EXPECT_EQ(delivered, (std::vector<std::size_t>{0, 1, 2}));
}

TEST(Parallel, progress_passes_at_most_ten_times_a_second_and_always_first_and_last) {
    auto now = std::chrono::steady_clock::time_point{};
    std::vector<std::pair<std::size_t, std::size_t>> told;
    ProgressThrottle throttle(
        [&](std::size_t done, std::size_t total) { told.emplace_back(done, total); },
        [&] { return now; });
    // (time in ms, done): 0 passes as the first, 40 ms later is too soon, at
    // 100 ms a count passes again, the same count twice does not, the last does.
    const std::pair<int, std::size_t> steps[] = {{0, 0},   {40, 1},  {99, 2},  {100, 3},
                                                 {150, 4}, {210, 4}, {215, 5}, {216, 9}};
    for (auto [milliseconds, done] : steps) {
        now = std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(milliseconds);
        throttle(done, 9);
    }
    using Count = std::pair<std::size_t, std::size_t>;
    EXPECT_EQ(told, (std::vector<Count>{{0, 9}, {3, 9}, {4, 9}, {9, 9}}));
}

}  // namespace
}  // namespace blanko
