// The file a road works on, inside the pipeline's private folder beside the
// user's file. It begins as the user's file itself, which no step may
// change: a tool that writes a new file reads it from there and hands its
// result back with `take`; a step that edits in place asks for `editable`,
// which copies the file into the folder once. So a file is copied at most
// once, and only the pipeline puts a result in the user's file's place.
#pragma once

#include <string>
#include <string_view>

#include "system/failure.h"
#include "system/file_system.h"
#include "system/replacement.h"

namespace blanko {

class WorkingFile {
public:
    WorkingFile(const Replacement& folder, std::string original,
                const FileOperations& files = system_file_operations())
        : folder_(&folder), original_(original), current_(std::move(original)), files_(&files) {}

    // The file as the steps have left it so far.
    const std::string& path() const { return current_; }

    // The user's file, which a step may read (what a tool's rewrite left
    // out) and never writes.
    const std::string& original() const { return original_; }

    // Whether a step made a file of its own, which then is the result.
    bool changed() const { return current_ != original_; }

    // The file to edit in place: a private copy (mode 0600 until the result
    // is committed, so that a read-only file can be edited too).
    Result<std::string> editable();

    // A path in the private folder for a tool's new file; nothing is there yet.
    std::string new_file(std::string_view step) const { return folder_->path_for(step); }

    // The tool's new file at `result` becomes the working file; the step's
    // earlier file of ours, now of no use, is removed at once, so a large
    // file needs room for two copies at most.
    void take(const std::string& result);

private:
    const Replacement* folder_;
    std::string original_;
    std::string current_;
    const FileOperations* files_;
};

}  // namespace blanko
