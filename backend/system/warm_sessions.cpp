#include "system/warm_sessions.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "system/sandbox.h"

namespace blanko {

namespace {

using Clock = std::chrono::steady_clock;

// Sessions of the same ExifTool are interchangeable, when they may touch the
// same files: a session's sandbox is fixed when it starts.
bool same_exiftool(const ProcessSpec& left, const ProcessSpec& right) {
    return left.program == right.program && left.arguments == right.arguments &&
           left.environment == right.environment && left.memory_limit == right.memory_limit &&
           left.working_directory == right.working_directory &&
           same_sandbox(left.sandbox, right.sandbox);
}

}  // namespace

struct WarmSessions::State {
    struct Idle {
        ProcessSpec exiftool;
        std::unique_ptr<ExiftoolSession> session;
        Clock::time_point since;
    };
    using Started = std::expected<std::unique_ptr<ExiftoolSession>, std::string>;
    struct StartRequest {
        ProcessSpec exiftool;
        std::promise<Started> started;
    };

    std::chrono::milliseconds idle_limit;
    SessionStarter start;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Idle> idle;
    std::deque<StartRequest> to_start;
    // Sessions given back after the pool closed, or found dead: the pool's
    // thread closes them.
    std::vector<std::unique_ptr<ExiftoolSession>> to_close;
    bool closing = false;
    std::thread keeper;

    // The pool's thread: starts what is asked for, closes what has waited
    // too long, and at the end closes everything.
    void keep() {
        std::unique_lock lock(mutex);
        for (;;) {
            while (!to_start.empty()) {
                StartRequest request = std::move(to_start.front());
                to_start.pop_front();
                lock.unlock();
                request.started.set_value(start(request.exiftool));
                lock.lock();
            }
            auto now = Clock::now();
            std::vector<std::unique_ptr<ExiftoolSession>> ending = std::move(to_close);
            to_close.clear();
            for (auto it = idle.begin(); it != idle.end();) {
                if (closing || now - it->since >= idle_limit) {
                    ending.push_back(std::move(it->session));
                    it = idle.erase(it);
                } else {
                    ++it;
                }
            }
            if (!ending.empty()) {
                // Closing waits for each ExifTool to end; the calls need not wait for that.
                lock.unlock();
                ending.clear();
                lock.lock();
                continue;
            }
            if (closing && to_start.empty()) return;
            // Woken by every request, return and the end; the loop looks again
            // at everything, so a spurious wake-up does no harm.
            if (idle.empty()) {
                changed.wait(lock);
            } else {
                auto earliest = idle.front().since;
                for (const auto& waiting : idle) earliest = std::min(earliest, waiting.since);
                changed.wait_until(lock, earliest + idle_limit);
            }
        }
    }

    // A session of this ExifTool: a warm one, or one the pool's thread starts.
    Started take(const ProcessSpec& exiftool) {
        std::future<Started> started;
        {
            std::lock_guard lock(mutex);
            for (auto it = idle.begin(); it != idle.end(); ++it) {
                if (!same_exiftool(it->exiftool, exiftool)) continue;
                auto session = std::move(it->session);
                idle.erase(it);
                return session;
            }
            if (closing) return start(exiftool);  // the pool is going: a session of the call's own
            to_start.push_back(StartRequest{.exiftool = exiftool, .started = {}});
            started = to_start.back().started.get_future();
        }
        changed.notify_all();
        return started.get();
    }

    void give_back(ProcessSpec exiftool, std::unique_ptr<ExiftoolSession> session) {
        {
            std::lock_guard lock(mutex);
            if (closing || session->ended())
                to_close.push_back(std::move(session));
            else
                idle.push_back(Idle{std::move(exiftool), std::move(session), Clock::now()});
        }
        changed.notify_all();
    }
};

namespace {

// A session lent to a call: the call closes it when it is done with it,
// which gives it back to the pool.
class LentSession final : public ExiftoolSession {
public:
    LentSession(std::shared_ptr<WarmSessions::State> pool, ProcessSpec exiftool,
                std::unique_ptr<ExiftoolSession> session)
        : pool_(std::move(pool)), exiftool_(std::move(exiftool)), session_(std::move(session)) {}
    ~LentSession() override { pool_->give_back(std::move(exiftool_), std::move(session_)); }

    ProcessOutput execute(const std::vector<std::string>& arguments,
                          std::chrono::milliseconds stall_limit, std::size_t output_limit,
                          std::chrono::seconds cpu_limit) override {
        return session_->execute(arguments, stall_limit, output_limit, cpu_limit);
    }
    bool ended() const override { return session_->ended(); }

private:
    std::shared_ptr<WarmSessions::State> pool_;
    ProcessSpec exiftool_;
    std::unique_ptr<ExiftoolSession> session_;
};

}  // namespace

WarmSessions::WarmSessions(std::chrono::milliseconds idle_limit, SessionStarter start)
    : state_(std::make_shared<State>()) {
    state_->idle_limit = idle_limit;
    state_->start = std::move(start);
    state_->keeper = std::thread([state = state_.get()] { state->keep(); });
}

WarmSessions::~WarmSessions() {
    {
        std::lock_guard lock(state_->mutex);
        state_->closing = true;
    }
    state_->changed.notify_all();
    state_->keeper.join();
}

SessionStarter WarmSessions::starter() const {
    return [state = state_](const ProcessSpec& exiftool)
               -> std::expected<std::unique_ptr<ExiftoolSession>, std::string> {
        auto session = state->take(exiftool);
        if (!session) return std::unexpected(session.error());
        return std::make_unique<LentSession>(state, exiftool, std::move(*session));
    };
}

std::size_t WarmSessions::idle_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->idle.size();
}

}  // namespace blanko
