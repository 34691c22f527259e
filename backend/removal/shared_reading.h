// Reading back the results of one clean_files call with the call's warm
// ExifTools. A tool's sandbox is fixed when it starts, and the private
// folders beside the files are made later, one per file; a session confined
// to a file's private folder could serve that file only, and every cleaned
// file would pay for a fresh ExifTool. The results are therefore read
// through a link or copy in one folder of the call's own, which the call's
// sessions may read from their start, together with the call's files and
// nothing else of the user's.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "blanko.h"
#include "system/sandbox.h"
#include "system/temporary_folder.h"

namespace blanko {

// A result copied larger than this is read where it is, by an ExifTool of
// its own: its start costs little beside the copy.
inline constexpr std::uint64_t kLargestSharedReading = 64ull << 20;

// One result placed for reading; the copy goes when this does.
class PlacedResult {
public:
    explicit PlacedResult(std::string path) : path_(std::move(path)) {}
    ~PlacedResult();
    PlacedResult(PlacedResult&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    PlacedResult(const PlacedResult&) = delete;
    PlacedResult& operator=(const PlacedResult&) = delete;
    PlacedResult& operator=(PlacedResult&&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

class SharedReading {
public:
    // `files`: the regular files of the call, as cleaning will name them.
    SharedReading(const Tools& tools, const std::vector<std::string>& files);

    // The rules of the call's sessions; none when the folder could not be made.
    const std::shared_ptr<const Sandbox>& sessions_sandbox() const { return sessions_; }
    // The rules of a reading of `file`, one of the call's files, that the
    // call's session serves.
    std::shared_ptr<const Sandbox> reading_of(const std::string& file) const;
    // The rules of a reading of a placed result.
    const std::shared_ptr<const Sandbox>& reading_of_placed() const { return placed_; }

    // A copy of `result` (a hard link where the file system allows one) for
    // the sessions to read; nothing when there is no folder, the result is
    // too large, or it cannot be copied.
    std::optional<PlacedResult> place(const std::string& result);

private:
    const Tools& tools_;
    TemporaryFolder folder_;
    std::shared_ptr<const Sandbox> sessions_;
    std::shared_ptr<const Sandbox> placed_;
    std::atomic<unsigned> placed_count_ = 0;
};

}  // namespace blanko
