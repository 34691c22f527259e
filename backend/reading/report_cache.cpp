/*
 * Remembers tag lists by path and gives them back only while a fresh stat of the path still
 * matches the identity stored with them. The caller takes file_identity before it reads the file
 * and passes it to keep, which takes it again afterwards and drops the lists if the two differ.
 * Both lookups of the file run before the mutex is taken, so a slow disk does not hold up other
 * threads.
 */
#include "reading/report_cache.h"

namespace blanko {

namespace {

bool same_time(const timespec& left, const timespec& right) {
    return left.tv_sec == right.tv_sec && left.tv_nsec == right.tv_nsec;
}

}  // namespace

bool FileIdentity::operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           same_time(modified, other.modified) && same_time(changed, other.changed);
}

std::optional<FileIdentity> file_identity(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileIdentity{.device = info.st_dev,
                        .inode = info.st_ino,
                        .size = info.st_size,
                        .modified = info.st_mtim,
                        .changed = info.st_ctim};
}

void ReportCache::keep(const std::string& path, const FileIdentity& before, const TagLists& lists) {
    // A file that changed while it was read may be read half old, half new.
    auto now = file_identity(path);
    if (!now || !(*now == before) || capacity_ == 0) return;
    std::lock_guard lock(mutex_);
    auto [entry, added] = entries_.insert_or_assign(path, Entry{before, lists});
    // A replaced entry keeps its old place in order_, so each path stands there once. With room
    // for two, keeping A, B, A, C drops A.
    if (!added) return;
    order_.push_back(path);
    while (entries_.size() > capacity_) {
        entries_.erase(order_.front());
        order_.pop_front();
    }
}

std::optional<TagLists> ReportCache::find(const std::string& path) const {
    auto now = file_identity(path);
    if (!now) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto found = entries_.find(path);
    if (found == entries_.end() || !(found->second.identity == *now)) return std::nullopt;
    return found->second.lists;
}

}  // namespace blanko
