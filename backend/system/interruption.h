// What a program ended by a signal must not leave behind: the private
// folders beside the user's files (a cleaned copy of a video in the making
// is a whole copy of the original, private data and all) and the tools that
// write into them. The units that make folders and start tools tell this
// one; a program that wants to end cleanly installs the watcher.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>

namespace blanko {

// Held while a private folder is made and told, or a tool is started and
// told, so that the ending never falls between the two.
std::unique_lock<std::mutex> hold_registry();

// The private folders and the tools of this process. Tell with the
// registry held (from hold_registry); forget at any time.
void track_private_folder(const std::string& folder, const std::unique_lock<std::mutex>& held);
void forget_private_folder(const std::string& folder);
void track_child(pid_t pid, const std::unique_lock<std::mutex>& held);
void forget_child(pid_t pid);

// While one lives, the ending waits: a result being written into the user's
// file itself is finished rather than left half (a kill that cannot wait is
// what the journal is for).
class EndingDeferred {
public:
    EndingDeferred();
    ~EndingDeferred();
    EndingDeferred(const EndingDeferred&) = delete;
    EndingDeferred& operator=(const EndingDeferred&) = delete;
};

// From now on SIGINT, SIGTERM and SIGHUP end the process after its tools
// are ended and its private folders removed, with the status 128 + the
// signal's number. The handler only writes to a pipe; a thread of its own
// does the work, where every call is allowed.
void end_cleanly_on_signals();

}  // namespace blanko
