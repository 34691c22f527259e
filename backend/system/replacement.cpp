#include "system/replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "system/file_copy.h"
#include "system/file_kinds.h"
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

}  // namespace

Result<Replacement> Replacement::begin(const std::string& target, const FileOperations& files,
                                       const std::string& beside) {
    struct stat original;
    if (::stat(target.c_str(), &original) != 0) return std::unexpected(system_failure(errno));
    const std::string& place = beside.empty() ? target : beside;
    std::string pattern = folder_of(place) + folder_prefix(place) + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(system_failure(errno));
    return Replacement(target, std::move(pattern), original, files);
}

Replacement::Replacement(Replacement&& other) noexcept
    : target_(std::move(other.target_)),
      folder_(std::exchange(other.folder_, {})),
      original_(other.original_),
      files_(other.files_) {}

Replacement::~Replacement() {
    if (!folder_.empty()) remove_tree(folder_);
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

Result<void> Replacement::commit(const std::string& result) {
    if (auto finished = finish(result); !finished) return finished;
    // Another program may have saved the file while the tools worked on the
    // old one; its new contents must not be lost under ours.
    struct stat now;
    if (::lstat(target_.c_str(), &now) != 0) return std::unexpected(system_failure(errno));
    if (!same_file_as_before(original_, now))
        return std::unexpected(not_cleaned(std::string(texts::FILE_CHANGED_MEANWHILE)));

    if (files_->rename(result.c_str(), target_.c_str()) != 0)
        return std::unexpected(system_failure(errno));
    // The rename itself reaches the disk with the folder.
    std::string parent_folder = folder_of(target_);
    FileDescriptor parent(::open(parent_folder.empty() ? "." : parent_folder.c_str(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() >= 0) (void)::fsync(parent.get());
    remove_tree(folder_);
    folder_.clear();
    return {};
}

void remove_stale_replacements(const std::string& path) {
    std::string folder = folder_of(path);
    std::string prefix = folder_prefix(path);
    struct Closer {
        void operator()(DIR* listing) const { ::closedir(listing); }
    };
    std::unique_ptr<DIR, Closer> listing(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!listing) return;
    while (const dirent* entry = ::readdir(listing.get())) {
        std::string_view name = entry->d_name;
        if (name.starts_with(prefix) && name.size() == prefix.size() + 6)
            remove_tree(folder + std::string(name));
    }
}

}  // namespace blanko
