// Safe replacement of a user's file: every tool writes its result into a
// folder of our own beside the file, and only a finished, checked result is
// renamed over the file. The file is therefore either the old one or the new
// one, never half of each, and nothing of ours is left behind on failure.
//
// The pipeline uses it like this, while holding the file's lock:
//     auto replacement = BLANKO_TRY(Replacement::begin(file));
//     std::string result = replacement.path_for("exiftool");
//     ... a tool writes `result` from the file, the result is checked ...
//     BLANKO_TRY(replacement.commit(result));
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "system/failure.h"
#include "system/file_system.h"

namespace blanko {

class Replacement {
public:
    // Creates the private folder (".{name}.blanko-XXXXXX", made with mkdtemp:
    // an unpredictable name, created exclusively, mode 0700, so no one can
    // plant a file or link in it) beside `beside`, which is `target` unless
    // given. `target` must be a regular file's path with links already
    // resolved; its permission bits, owner, group and extended attributes
    // are what a result receives. A cleaned copy passes the path it is made
    // beside as `beside`.
    static Result<Replacement> begin(const std::string& target,
                                     const FileOperations& files = system_file_operations(),
                                     const std::string& beside = {});

    Replacement(Replacement&& other) noexcept;
    Replacement& operator=(Replacement&&) = delete;
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    // Removes the private folder with everything in it.
    ~Replacement();

    const std::string& target() const { return target_; }
    const std::string& folder() const { return folder_; }

    // A path in the private folder for one step's result: "{folder}/{step}.{ext}",
    // the target's extension kept so that tools choose the right format (an
    // extension of other characters than ASCII letters and digits is left
    // off). The file does not exist yet.
    std::string path_for(std::string_view step) const;

    // Readies `result` (a file in the private folder) to become the user's
    // file: it must be a regular file and not be empty unless the target is; it gets the target's
    // permission bits, owner and group (where this process may set them) and extended attributes,
    // and is flushed to disk. Nothing outside the private folder changes.
    Result<void> finish(const std::string& result);

    // Makes `result` the target: finish, then rename over the target, which
    // must still be the file that was there at begin (else the failure says
    // that it was deleted, replaced or changed). The target is untouched
    // when this fails. A target with more than one name (hard links) gets
    // the result written into it instead, so that every name shows it; see
    // write_back.
    Result<void> commit(const std::string& result);

    // Whether the target's name still leads to the file that was there at
    // begin: a failure of kind Deleted or Replaced when it does not.
    Result<void> still_in_place() const;

private:
    // Writes the finished result into the target file itself (same inode),
    // with a journal in the private folder first: a run killed while
    // writing leaves the journal and the result, and the next run on the
    // file finishes the writing (remove_stale_replacements). Refused with
    // the reason before a byte is written where the file cannot be written
    // or the room for a larger result cannot be reserved; a failure while
    // writing keeps the folder for the next run (kind HalfWritten).
    Result<void> write_back(const std::string& result);

    Replacement(std::string target, FileDescriptor held, std::string folder, struct stat original,
                const FileOperations& files)
        : target_(std::move(target)),
          held_(std::move(held)),
          folder_(std::move(folder)),
          original_(original),
          files_(&files) {}

    std::string target_;
    // The original file, held open so that its inode number cannot be given
    // to another file while we compare against it.
    FileDescriptor held_;
    std::string folder_;  // empty once committed or moved from
    struct stat original_;
    const FileOperations* files_;
};

// Removes the private folders that interrupted runs left beside `path`
// (".{name}.blanko-*"), after finishing a write into the file that one of
// them was killed in (its journal names the file; a file that is no longer
// the same one is not written). Call only while no other run can be working
// on the file, that is while holding its lock. Fails, keeping that folder,
// when an interrupted write cannot be finished.
Result<void> remove_stale_replacements(const std::string& path,
                                       const FileOperations& files = system_file_operations());

}  // namespace blanko
