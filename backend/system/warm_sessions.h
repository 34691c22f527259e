// ExifTool sessions kept warm between command calls while the window is
// open: the second drop of the day does not wait for Perl to start again.
// A call takes a session (a warm one, or a fresh one), gives it back when it
// ends, and a session that nobody took for a while is closed.
//
// A tool dies with the thread that started it, and a call's worker threads
// end with the call; so every session is started, and closed, on the pool's
// own thread, which lives as long as the pool. The calls only talk to it.
#pragma once

#include <chrono>
#include <memory>

#include "system/exiftool_session.h"

namespace blanko {

class WarmSessions {
public:
    explicit WarmSessions(std::chrono::milliseconds idle_limit = std::chrono::minutes(1),
                          SessionStarter start = start_exiftool_session);
    // Closes every session that is not in use; one in use is closed when
    // its call gives it back.
    ~WarmSessions();
    WarmSessions(const WarmSessions&) = delete;
    WarmSessions& operator=(const WarmSessions&) = delete;

    // The starter a command call uses in place of start_exiftool_session: it
    // hands out a warm session of the same ExifTool if one is free, and the
    // session goes back to the pool when the call's runner closes it.
    SessionStarter starter() const;

    // How many sessions wait to be taken (for the tests).
    std::size_t idle_count() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace blanko
