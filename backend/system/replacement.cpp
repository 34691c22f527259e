#include "system/replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>

#include "system/expected.h"
#include "system/file_copy.h"
#include "system/file_kinds.h"
#include "system/interruption.h"
#include "texts.h"

namespace blanko {

namespace {

constexpr std::string_view kFolderMarker = ".blanko-";

std::string folder_of(std::string_view path) {
    return std::string(split_path(path).folder);
}

// Names longer than this are shortened in the folder's name, which must stay
// within the system's limit of 255 bytes with the marker and six characters.
constexpr std::size_t kLongestNamePart = 160;

// FNV-1a: a hash that stays the same from build to build, so that a later
// run finds the folders of an earlier one.
std::uint64_t stable_hash(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// ".{name}.blanko-": hidden, so the folder walk never lists it, and named
// after the file, so a later run on the same file can find what an
// interrupted one left. A long name is cut and told apart from others that
// begin alike by a hash of the whole name.
std::string folder_prefix(std::string_view path) {
    auto parts = split_path(path);
    std::string_view name = path.substr(parts.folder.size());
    if (name.size() <= kLongestNamePart)
        return "." + std::string(name) + std::string(kFolderMarker);
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(stable_hash(name)));
    return "." + std::string(name.substr(0, kLongestNamePart)) + "~" + hash +
           std::string(kFolderMarker);
}

bool same_file_as_before(const struct stat& before, const struct stat& now) {
    return before.st_dev == now.st_dev && before.st_ino == now.st_ino &&
           before.st_size == now.st_size && before.st_mtim.tv_sec == now.st_mtim.tv_sec &&
           before.st_mtim.tv_nsec == now.st_mtim.tv_nsec;
}

void remove_tree(const std::string& folder) {
    std::error_code ignored;
    // remove_all does not follow links inside the folder; it removes them.
    std::filesystem::remove_all(folder, ignored);
}

bool same_inode(const struct stat& left, const struct stat& right) {
    return left.st_dev == right.st_dev && left.st_ino == right.st_ino;
}

void sync_folder(const std::string& folder) {
    FileDescriptor handle(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.get() >= 0) (void)::fsync(handle.get());
}

// The journal of a write into the user's file: which file (device and
// inode, so that a file put at the name later is never written) and which
// result in the private folder goes into it.
constexpr std::string_view kJournalName = "journal";
constexpr std::string_view kJournalFormat = "blanko write-back 1";

struct Journal {
    dev_t device = 0;
    ino_t inode = 0;
    std::string result_name;
};

// Written under another name and renamed, so that a journal is whole or absent.
Result<void> write_journal(const std::string& folder, const Journal& journal,
                           const FileOperations& files) {
    std::ostringstream text;
    text << kJournalFormat << '\n'
         << journal.device << '\n'
         << journal.inode << '\n'
         << journal.result_name << '\n';
    const std::string draft = folder + "/" + std::string(kJournalName) + ".new";
    const std::string contents = text.str();
    {
        FileDescriptor file(
            ::open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.get() < 0) return std::unexpected(system_failure(errno));
        if (::write(file.get(), contents.data(), contents.size()) !=
            static_cast<ssize_t>(contents.size()))
            return std::unexpected(system_failure(errno != 0 ? errno : EIO));
        if (files.fsync(file.get()) != 0) return std::unexpected(system_failure(errno));
    }
    if (files.rename(draft.c_str(), (folder + "/" + std::string(kJournalName)).c_str()) != 0)
        return std::unexpected(system_failure(errno));
    sync_folder(folder);
    return {};
}

std::optional<Journal> read_journal(const std::string& folder) {
    auto contents = read_whole_file(folder + "/" + std::string(kJournalName));
    if (!contents) return std::nullopt;
    std::istringstream text(*contents);
    std::string format;
    Journal journal;
    if (!std::getline(text, format) || format != kJournalFormat) return std::nullopt;
    if (!(text >> journal.device >> journal.inode)) return std::nullopt;
    text.ignore(1);
    if (!std::getline(text, journal.result_name)) return std::nullopt;
    // A plain name in the folder, nothing that leads out of it.
    if (journal.result_name.empty() || journal.result_name.find('/') != std::string::npos ||
        journal.result_name.starts_with('.'))
        return std::nullopt;
    return journal;
}

// Writes the result's bytes over the open user's file from its beginning,
// cuts it to the result's length, gives it the result's modification time,
// takes off what the file system keeps about its origin, and flushes it.
// Gives 0 or the error number.
int write_into(int target, int result, const FileOperations& files) {
    struct stat info;
    if (::fstat(result, &info) != 0) return errno;
    if (::lseek(result, 0, SEEK_SET) < 0 || ::lseek(target, 0, SEEK_SET) < 0) return errno;
    if (int error = copy_data_into(result, target, files)) return error;
    if (::ftruncate(target, info.st_size) != 0) return errno;
    for (std::string_view name : ORIGIN_ATTRIBUTES)
        (void)::fremovexattr(target, std::string(name).c_str());
    const std::array<timespec, 2> times{timespec{.tv_sec = 0, .tv_nsec = UTIME_OMIT}, info.st_mtim};
    (void)::futimens(target, times.data());
    if (files.fsync(target) != 0) return errno;
    return 0;
}

// The user's file at `path`, a regular file, opened for writing; or the
// error number. A read-only file of the person's own is opened too, as a
// rename in their folder would replace it: it is made writable for the
// moment of opening, and an open file stays writable when the mode is
// put back at once.
std::expected<FileDescriptor, int> open_for_writing(const std::string& path) {
    constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    FileDescriptor target(::open(path.c_str(), kFlags));
    if (target.get() >= 0) return target;
    const int refused = errno;
    FileDescriptor readable(
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info;
    if (refused != EACCES || readable.get() < 0 || ::fstat(readable.get(), &info) != 0 ||
        !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return std::unexpected(refused);
    const mode_t mode = info.st_mode & 07777;
    if (::fchmod(readable.get(), mode | S_IWUSR) != 0) return std::unexpected(refused);
    target = FileDescriptor(::open(path.c_str(), kFlags));
    const int error = errno;
    (void)::fchmod(readable.get(), mode);
    if (target.get() < 0) return std::unexpected(error);
    return target;
}

Failure half_written(int error_number) {
    return Failure{.kind = FailureKind::HalfWritten,
                   .reason = file_error_text(error_number),
                   .error_number = error_number};
}

// Finishes the write that a killed run began, as its journal describes it.
// Nothing to do when the file is gone or is another one now.
Result<void> finish_interrupted_write(const std::string& path, const std::string& folder,
                                      const FileOperations& files) {
    auto journal = read_journal(folder);
    if (!journal) return {};
    auto opened = open_for_writing(path);
    if (!opened) {
        if (opened.error() == ENOENT) return {};
        return std::unexpected(half_written(opened.error()));
    }
    FileDescriptor target = std::move(*opened);
    struct stat info;
    if (::fstat(target.get(), &info) != 0) return std::unexpected(half_written(errno));
    if (!S_ISREG(info.st_mode) || info.st_dev != journal->device || info.st_ino != journal->inode)
        return {};
    FileDescriptor result(
        ::open((folder + "/" + journal->result_name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (result.get() < 0) return std::unexpected(half_written(errno));
    if (int error = write_into(target.get(), result.get(), files))
        return std::unexpected(half_written(error));
    return {};
}

}  // namespace

Result<Replacement> Replacement::begin(const std::string& target, const FileOperations& files,
                                       const std::string& beside) {
    FileDescriptor held(::open(target.c_str(), O_PATH | O_CLOEXEC));
    struct stat original;
    if (held.get() < 0 || ::fstat(held.get(), &original) != 0)
        return std::unexpected(system_failure(errno));
    const std::string& place = beside.empty() ? target : beside;
    std::string pattern = folder_of(place) + folder_prefix(place) + "XXXXXX";
    // Told at once, so that a signal that ends the program removes it too.
    auto registry = hold_registry();
    if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(system_failure(errno));
    track_private_folder(pattern, registry);
    return Replacement(target, std::move(held), std::move(pattern), original, files);
}

Replacement::Replacement(Replacement&& other) noexcept
    : target_(std::move(other.target_)),
      held_(std::move(other.held_)),
      folder_(std::exchange(other.folder_, {})),
      original_(other.original_),
      files_(other.files_) {}

Replacement::~Replacement() {
    if (folder_.empty()) return;
    remove_tree(folder_);
    forget_private_folder(folder_);
}

std::string Replacement::path_for(std::string_view step) const {
    std::string path = folder_ + "/" + std::string(step);
    // Only a plain extension is kept: tools read "%d" and the like in output
    // names, and a name with such characters names no format anyway.
    auto extension = file_extension(target_);
    if (extension && std::ranges::all_of(*extension, [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        })) {
        path += '.';
        path += *extension;
    }
    return path;
}

Result<void> Replacement::finish(const std::string& result) {
    // O_NOFOLLOW: the result must be the tool's file itself, never a link.
    FileDescriptor file(::open(result.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) return std::unexpected(system_failure(errno));
    struct stat info;
    if (::fstat(file.get(), &info) != 0) return std::unexpected(system_failure(errno));
    if (!S_ISREG(info.st_mode))
        return std::unexpected(not_cleaned(std::string(texts::RESULT_NOT_A_FILE)));
    // A tool that stopped writing on a full disk may still say it succeeded.
    if (info.st_size == 0 && original_.st_size > 0)
        return std::unexpected(not_cleaned(std::string(texts::RESULT_EMPTY)));

    FileDescriptor original(::open(target_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (original.get() >= 0) copy_extended_attributes(original.get(), file.get());
    // Owner and group first: changing them clears set-user-ID bits, which the
    // mode below then puts back. Only a privileged process may give a file
    // away; for anyone else the file is theirs already, and a refusal is fine.
    if (info.st_uid != original_.st_uid || info.st_gid != original_.st_gid)
        (void)::fchown(file.get(), original_.st_uid, original_.st_gid);
    if (files_->fchmod(file.get(), original_.st_mode & 07777) != 0)
        return std::unexpected(system_failure(errno));
    // The data must be on disk before the name points at it, or a crash
    // right after the rename could leave an empty file under the user's name.
    if (files_->fsync(file.get()) != 0) return std::unexpected(system_failure(errno));
    return {};
}

Result<void> Replacement::still_in_place() const {
    struct stat now;
    if (::lstat(target_.c_str(), &now) != 0) {
        if (errno == ENOENT) return std::unexpected(Failure{.kind = FailureKind::Deleted});
        return std::unexpected(system_failure(errno));
    }
    if (!same_inode(original_, now)) return std::unexpected(Failure{.kind = FailureKind::Replaced});
    return {};
}

Result<void> Replacement::commit(const std::string& result) {
    // A signal that ends the program waits for the file to be whole.
    EndingDeferred deferred;
    if (auto finished = finish(result); !finished) return finished;
    // A file deleted meanwhile stays deleted: the result must not bring it
    // back, nor take the place of another file now at its name.
    BLANKO_TRY(still_in_place());
    // Another program may have saved the file while the tools worked on the
    // old one; its new contents must not be lost under ours.
    struct stat now;
    if (::lstat(target_.c_str(), &now) != 0) return std::unexpected(system_failure(errno));
    if (!same_file_as_before(original_, now))
        return std::unexpected(not_cleaned(std::string(texts::FILE_CHANGED_MEANWHILE)));
    // A rename would give only this name the result; the file's other names
    // would keep the old contents, private data and all.
    if (now.st_nlink > 1) {
        BLANKO_TRY(write_back(result));
        remove_tree(folder_);
        forget_private_folder(std::exchange(folder_, {}));
        return {};
    }

    if (files_->rename(result.c_str(), target_.c_str()) != 0)
        return std::unexpected(system_failure(errno));
    // The rename itself reaches the disk with the folder.
    sync_folder(folder_of(target_));
    remove_tree(folder_);
    forget_private_folder(std::exchange(folder_, {}));
    return {};
}

Result<void> Replacement::write_back(const std::string& result) {
    auto opened = open_for_writing(target_);
    if (!opened)
        return std::unexpected(not_cleaned(std::string(texts::HAS_OTHER_NAMES) + " (" +
                                           file_error_text(opened.error()) + ")"));
    FileDescriptor target = std::move(*opened);
    struct stat now;
    if (::fstat(target.get(), &now) != 0) return std::unexpected(system_failure(errno));
    if (!same_inode(original_, now)) return std::unexpected(Failure{.kind = FailureKind::Replaced});
    if (!same_file_as_before(original_, now))
        return std::unexpected(not_cleaned(std::string(texts::FILE_CHANGED_MEANWHILE)));
    FileDescriptor source(::open(result.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (source.get() < 0) return std::unexpected(system_failure(errno));
    struct stat result_info;
    if (::fstat(source.get(), &result_info) != 0) return std::unexpected(system_failure(errno));
    // Room for a longer result is taken before the first byte is written, so
    // that a full disk refuses the cleaning instead of stopping it halfway.
    // A file system that cannot reserve room leaves it to the journal.
    if (result_info.st_size > now.st_size &&
        ::fallocate(target.get(), FALLOC_FL_KEEP_SIZE, 0, result_info.st_size) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return std::unexpected(system_failure(errno));

    BLANKO_TRY(write_journal(folder_,
                             Journal{.device = now.st_dev,
                                     .inode = now.st_ino,
                                     .result_name = result.substr(result.rfind('/') + 1)},
                             *files_));
    if (int error = write_into(target.get(), source.get(), *files_)) {
        // The journal and the result stay for the next run, which finishes
        // the write; the file is neither the old one nor the new one now.
        forget_private_folder(std::exchange(folder_, {}));
        return std::unexpected(half_written(error));
    }
    ::unlink((folder_ + "/" + std::string(kJournalName)).c_str());
    sync_folder(folder_);
    return {};
}

Result<void> remove_stale_replacements(const std::string& path, const FileOperations& files) {
    std::string folder = folder_of(path);
    std::string prefix = folder_prefix(path);
    struct Closer {
        void operator()(DIR* listing) const { ::closedir(listing); }
    };
    std::unique_ptr<DIR, Closer> listing(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!listing) return {};
    while (const dirent* entry = ::readdir(listing.get())) {
        std::string_view name = entry->d_name;
        if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) continue;
        std::string stale = folder + std::string(name);
        BLANKO_TRY(finish_interrupted_write(path, stale, files));
        remove_tree(stale);
    }
    return {};
}

}  // namespace blanko
