/*
 * Builds a replacement tree in a locked folder beside the installed one and trades the two places
 * in a single rename. begin() clears what dead updates left, creates and locks the staging folder,
 * and hands both to a TreeSwap; the caller fills new_tree() and then calls swap_into_place(). The
 * destructor deletes the staging folder in either case, so it discards the old tree after a swap
 * and the unfinished new one after a failure.
 */
#include "services/tree_swap.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "texts.h"

namespace blanko {

namespace {

namespace fs = std::filesystem;

// For an installed path ending in "blanko" this gives ".blanko.update-", which begin() extends
// with mkdtemp's six characters and remove_leftovers() searches for.
std::string staging_prefix(const fs::path& installed) {
    return "." + installed.filename().string() + ".update-";
}

// Opens a folder (not a link to one) and takes its lock without waiting.
FileDescriptor open_locked(const fs::path& folder) {
    FileDescriptor descriptor(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // The kernel drops a flock when its last descriptor closes, so a killed update's folder can be
    // locked here while a running one's cannot.
    if (descriptor.get() >= 0 && ::flock(descriptor.get(), LOCK_EX | LOCK_NB) != 0)
        descriptor.reset();
    return descriptor;
}

// Staging folders of updates that were killed; those of running updates are
// locked and stay.
void remove_leftovers(const fs::path& installed) {
    const auto prefix = staging_prefix(installed);
    std::error_code error;
    // Collected first and removed afterwards, because deleting entries during a directory
    // iteration leaves unspecified what the iterator still sees.
    std::vector<fs::path> leftovers;
    for (fs::directory_iterator entry(installed.parent_path(), error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().filename().string().starts_with(prefix))
            leftovers.push_back(entry->path());
    }
    for (const auto& leftover : leftovers) {
        FileDescriptor lock = open_locked(leftover);
        if (lock.get() >= 0) fs::remove_all(leftover, error);
    }
}

void sync_folder(const fs::path& folder) {
    FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor.get() >= 0) ::fsync(descriptor.get());
}

}  // namespace

std::expected<TreeSwap, std::string> TreeSwap::begin(const fs::path& installed) {
    remove_leftovers(installed);
    std::string pattern =
        (installed.parent_path() / (staging_prefix(installed) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return std::unexpected(texts::install_failed(system_error_text(errno)));
    FileDescriptor lock = open_locked(pattern);
    if (lock.get() < 0) {
        const int error = errno;
        std::error_code ignored;
        fs::remove_all(pattern, ignored);
        return std::unexpected(texts::install_failed(system_error_text(error)));
    }
    // From here on the destructor cleans up, so a failing mkdir below needs no remove_all of its
    // own.
    TreeSwap swap(installed, pattern, std::move(lock));
    // The new tree gets the installed one's permission bits.
    struct stat info;
    const mode_t mode = ::stat(installed.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0755;
    // The owner's bits are added so that the tree can be filled: an installed 0555 asks for 0755.
    if (::mkdir(swap.new_tree().c_str(), mode | S_IRWXU) != 0)
        return std::unexpected(texts::install_failed(system_error_text(errno)));
    return swap;
}

// A moved-from path need not be empty, so staging_ is exchanged for an empty one explicitly;
// otherwise the source's destructor would delete the folder the new object now owns.
TreeSwap::TreeSwap(TreeSwap&& other) noexcept
    : installed_(std::move(other.installed_)),
      staging_(std::exchange(other.staging_, {})),
      lock_(std::move(other.lock_)) {}

TreeSwap::~TreeSwap() {
    if (staging_.empty()) return;
    std::error_code ignored;
    // Members are destroyed after this body, so the lock is still held while the folder is being
    // removed.
    fs::remove_all(staging_, ignored);
}

std::expected<void, std::string> TreeSwap::swap_into_place() {
    // Everything unpacked reaches the disk before the tree becomes the
    // installed one, so that even a power loss leaves no half-written file.
    ::syncfs(lock_.get());
    if (::renameat2(AT_FDCWD, new_tree().c_str(), AT_FDCWD, installed_.c_str(), RENAME_EXCHANGE) !=
        0) {
        const int error = errno;
        if (error == EINVAL || error == ENOSYS)
            return std::unexpected(texts::install_failed(texts::NO_ATOMIC_SWAP));
        return std::unexpected(texts::install_failed(system_error_text(error)));
    }
    // The exchange changed an entry in two folders, the parent and the staging folder, so both are
    // synced.
    sync_folder(installed_.parent_path());
    sync_folder(staging_);
    return {};
}

}  // namespace blanko
