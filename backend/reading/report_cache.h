// The reports read_metadata made, kept while the window is open, so that
// cleaning a file the page has just listed need not read it again: the
// count of private entries before cleaning comes from here. A report holds
// only while the file is exactly as it was read: the same device and inode,
// size, modification and change time (the change time moves with every
// write, rename, permission or attribute change, even one that puts the
// modification time back). Any difference, and the file is read again.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "reading/reading.h"

namespace blanko {

// What must be the same for a report to hold.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const FileIdentity& other) const;
};

// The identity of what the path leads to, links followed.
std::optional<FileIdentity> file_identity(const std::string& path);

class ReportCache {
public:
    explicit ReportCache(std::size_t capacity = 20000) : capacity_(capacity) {}

    // Keeps the lists read for `path`, if the file was the same before the
    // reading (`before`) as it is now.
    void keep(const std::string& path, const FileIdentity& before, const TagLists& lists);

    // The lists kept for `path`, if the file is still exactly as it was read.
    std::optional<TagLists> find(const std::string& path) const;

private:
    struct Entry {
        FileIdentity identity;
        TagLists lists;
    };
    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    std::deque<std::string> order_;  // oldest first, for making room
};

}  // namespace blanko
