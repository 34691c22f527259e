// What an outside program may touch. A hostile file can make a tool run code
// of the file's choosing (that has happened to ExifTool and Ghostscript); in
// a sandbox such code reaches only the file itself, the private folder the
// tool writes into, and the tool's own program files, and no network.
//
// On Linux the sandbox is Landlock: the rules are made before the fork and
// the child takes them on between fork and exec, so they hold for the tool
// and everything it starts, and can never be loosened again.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "system/file_system.h"

namespace blanko {

struct ProcessSpec;

struct Sandbox {
    // Files and folders (with everything beneath) the tool may read.
    std::vector<std::string> read_only;
    // Folders (or files) where the tool may also write, make and remove files.
    std::vector<std::string> read_write;

    bool operator==(const Sandbox&) const = default;
};

// Two processes' sandboxes are the same: both absent, or the same rules.
bool same_sandbox(const std::shared_ptr<const Sandbox>& a, const std::shared_ptr<const Sandbox>& b);

// The highest Landlock version this system offers; 0 when it offers none
// (an old kernel, or Landlock switched off).
int landlock_version();

// What a tool needs to run at all, read-only: the system's libraries and
// locale data, its program (and the script a Perl runs), the data folders of
// the tool known by that name, and the folders its environment points it to.
std::vector<std::string> program_files(const ProcessSpec& process);

// The rules for one child, ready before the fork: the sandbox's paths and the
// program's own files. Empty when the process asks for no sandbox, or when
// this system has no Landlock; the latter is said once on standard error, and
// the tool then runs as it would without. A German reason when the rules
// cannot be made.
std::expected<FileDescriptor, std::string> sandbox_rules(const ProcessSpec& process);

// Takes on the rules in the child, just before exec: only system calls, safe
// in the copy of a process with many threads. Gives the error number on failure.
int enter_sandbox(int rules);

}  // namespace blanko
