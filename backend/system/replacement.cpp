#include "system/replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "system/file_copy.h"
#include "system/file_kinds.h"

namespace blanko {

namespace {

constexpr std::string_view kFolderMarker = ".blanko-";

std::string folder_of(std::string_view path) {
    return std::string(split_path(path).folder);
}

// ".{name}.blanko-": hidden, so the folder walk never lists it, and named
// after the file, so a later run on the same file can find what an
// interrupted one left.
std::string folder_prefix(std::string_view target) {
    auto parts = split_path(target);
    return "." + std::string(target.substr(parts.folder.size())) + std::string(kFolderMarker);
}

void remove_tree(const std::string& folder) {
    std::error_code ignored;
    // remove_all does not follow links inside the folder; it removes them.
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace

std::expected<Replacement, std::string> Replacement::begin(const std::string& target,
                                                           const FileOperations& files) {
    struct stat original;
    if (::stat(target.c_str(), &original) != 0) return std::unexpected(system_error_text(errno));
    std::string pattern = folder_of(target) + folder_prefix(target) + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(system_error_text(errno));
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
    if (auto extension = file_extension(target_)) {
        path += '.';
        path += *extension;
    }
    return path;
}

std::expected<void, std::string> Replacement::commit(const std::string& result) {
    // O_NOFOLLOW: the result must be the tool's file itself, never a link.
    FileDescriptor file(::open(result.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) return std::unexpected(system_error_text(errno));
    struct stat info;
    if (::fstat(file.get(), &info) != 0) return std::unexpected(system_error_text(errno));
    if (!S_ISREG(info.st_mode)) return std::unexpected(system_error_text(EINVAL));

    FileDescriptor original(::open(target_.c_str(), O_RDONLY | O_CLOEXEC));
    if (original.get() >= 0) copy_extended_attributes(original.get(), file.get());
    // Owner and group first: changing them clears set-user-ID bits, which the
    // mode below then puts back. Only a privileged process may give a file
    // away; for anyone else the file is theirs already, and a refusal is fine.
    if (info.st_uid != original_.st_uid || info.st_gid != original_.st_gid)
        (void)::fchown(file.get(), original_.st_uid, original_.st_gid);
    if (files_->fchmod(file.get(), original_.st_mode & 07777) != 0)
        return std::unexpected(system_error_text(errno));
    // The data must be on disk before the name points at it, or a crash
    // right after the rename could leave an empty file under the user's name.
    if (::fsync(file.get()) != 0) return std::unexpected(system_error_text(errno));

    if (files_->rename(result.c_str(), target_.c_str()) != 0)
        return std::unexpected(system_error_text(errno));
    // The rename itself reaches the disk with the folder.
    FileDescriptor parent(::open(folder_of(target_).empty() ? "." : folder_of(target_).c_str(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() >= 0) (void)::fsync(parent.get());
    remove_tree(folder_);
    folder_.clear();
    return {};
}

void remove_stale_replacements(const std::string& target) {
    std::string folder = folder_of(target);
    std::string prefix = folder_prefix(target);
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
