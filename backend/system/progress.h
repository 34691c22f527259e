// Telling the user how far a long command has come.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <utility>

namespace blanko {

// Told how many of the files of a command are done; called on the thread that
// runs the command. An empty function tells nobody.
using Progress = std::function<void(std::size_t done, std::size_t total)>;

// Passes progress on at most once per interval, so that a window or a
// terminal is not flooded by thousands of small files; the first count (work
// has begun) and the last (all done) always pass.
class ProgressThrottle {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kInterval{100};  // ten a second

    explicit ProgressThrottle(Progress target, Clock now = std::chrono::steady_clock::now)
        : target_(std::move(target)), now_(std::move(now)) {}

    void operator()(std::size_t done, std::size_t total) {
        if (!target_) return;
        auto now = now_();
        bool first = !reported_;
        if (!first && done < total && now - last_ < kInterval) return;
        if (!first && done == last_done_ && total == last_total_) return;
        reported_ = true;
        last_ = now;
        last_done_ = done;
        last_total_ = total;
        target_(done, total);
    }

private:
    Progress target_;
    Clock now_;
    bool reported_ = false;
    std::chrono::steady_clock::time_point last_{};
    std::size_t last_done_ = 0;
    std::size_t last_total_ = 0;
};

}  // namespace blanko
