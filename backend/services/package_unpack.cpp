/*
 * Unpacks a gzip-compressed tar into an existing folder, working relative to open folder
 * descriptors instead of joined paths. unpack_package walks the archive's headers and gives each
 * to unpack_entry, which checks the name, opens the parent folder step by step and creates the
 * file, folder or link in it. The archive is read as a stream, so a file's data is taken before
 * the next header is asked for. The first failure ends the run and leaves what was already
 * unpacked.
 */
#include "services/package_unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string_view>
#include <vector>

#include "system/expected.h"
#include "system/file_system.h"
#include "texts.h"

namespace blanko {

namespace {

// Group and others may read and run what the package holds, never write it;
// no set-user-ID or set-group-ID bits.
constexpr mode_t kept_permissions = 0755;

// archive_read_free also closes an archive that is still open, so the early returns need no
// clean-up of their own.
struct ArchiveDeleter {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveDeleter>;

std::string reader_error(archive* reader) {
    // libarchive gives null when it has recorded no message.
    const char* text = archive_error_string(reader);
    return texts::package_unreadable(text ? text : "");
}

// Empty parts between slashes are kept, but a final slash adds none: "a//b" gives "a", "" and "b",
// while "a/" gives just "a". The views point into the path.
std::vector<std::string_view> split_path(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        auto slash = path.find('/');
        parts.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

// The folders and the name of an entry below the target; empty for the
// target itself ("./").
std::expected<std::vector<std::string>, std::string> entry_components(std::string_view name) {
    if (name.starts_with('/'))
        return std::unexpected(texts::package_entry_refused(name, texts::ENTRY_ABSOLUTE));
    std::vector<std::string> components;
    for (auto part : split_path(name)) {
        // Refused wherever it stands, even in "a/../b", which would end up inside; names are never
        // normalised.
        if (part == "..")
            return std::unexpected(texts::package_entry_refused(name, texts::ENTRY_PARENT));
        // Dropping empty and "." parts turns "./bundle//bin/" into "bundle" and "bin".
        if (!part.empty() && part != ".") components.emplace_back(part);
    }
    return components;
}

// A link target that stays inside the tree whatever the links on its way
// point at: relative, and only ever going down from the link's folder.
bool link_stays_inside(std::string_view target) {
    if (target.empty() || target.starts_with('/')) return false;
    // "lib/../x" is refused as well: if "lib" were itself a link, ".." would climb from wherever
    // that link leads.
    for (auto part : split_path(target))
        if (part == "..") return false;
    return true;
}

// Opens (creating where missing) the folders before the entry's name, never
// following a link.
std::expected<FileDescriptor, std::string> open_parent(int root, std::string_view name,
                                                       const std::vector<std::string>& components) {
    std::vector<FileDescriptor> path;  // the folders opened so far, the last one innermost
    // A duplicate, so that the caller can own the result even for an entry directly in the target,
    // while root stays open for the entries that follow.
    path.emplace_back(::dup(root));
    // Stops before the last component, the entry's own name: for "a/b/c" it opens "a" and then "b"
    // inside it.
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        const int folder = path.back().get();
        const char* part = components[i].c_str();
        constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = ::openat(folder, part, flags);
        // Only a missing folder is created, and it is then opened with the same flags, so a link
        // that took its place would still not be followed.
        if (next < 0 && errno == ENOENT && ::mkdirat(folder, part, kept_permissions | S_IRWXU) == 0)
            next = ::openat(folder, part, flags);
        if (next < 0) {
            // Kept because fstatat may overwrite errno before the message is made.
            const int error = errno;
            struct stat info;
            // Looks at the name itself, because the errno of the failed open does not tell a link
            // clearly from a plain file in the way.
            if (::fstatat(folder, part, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
                return std::unexpected(
                    texts::package_entry_refused(name, texts::ENTRY_THROUGH_LINK));
            return std::unexpected(texts::package_unreadable(system_error_text(error)));
        }
        path.emplace_back(next);
    }
    // Catches a failed dup when there were no folders to open; otherwise the first openat has
    // already failed on the bad descriptor.
    if (path.back().get() < 0)
        return std::unexpected(texts::package_unreadable(system_error_text(errno)));
    return std::move(path.back());
}

std::expected<void, std::string> write_file_entry(archive* reader, archive_entry* entry, int folder,
                                                  const char* leaf, std::string_view name) {
    // The owner can always read and write: 0444 becomes 0644, and 04775 becomes 0755. The
    // process's umask may still take bits away.
    const mode_t mode = (archive_entry_perm(entry) & kept_permissions) | S_IRUSR | S_IWUSR;
    FileDescriptor file(
        ::openat(folder, leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    // O_EXCL fails on any existing name, a link included, so an earlier entry is never written
    // over.
    if (file.get() < 0 && errno == EEXIST)
        return std::unexpected(texts::package_entry_refused(name, texts::ENTRY_TWICE));
    if (file.get() < 0) return std::unexpected(texts::package_unreadable(system_error_text(errno)));
    const void* data;
    std::size_t length;
    la_int64_t offset;
    int status;
    // Each block carries its own offset, as sparse entries leave gaps; writing at that offset
    // keeps the gaps as holes.
    while ((status = archive_read_data_block(reader, &data, &length, &offset)) == ARCHIVE_OK) {
        const char* bytes = static_cast<const char*>(data);
        // pwrite may take less than asked: if 4 of 10 bytes are written, the next round writes 6
        // at an offset 4 higher.
        while (length > 0) {
            ssize_t written = ::pwrite(file.get(), bytes, length, offset);
            if (written < 0 && errno == EINTR) continue;
            if (written < 0)
                return std::unexpected(texts::package_unreadable(system_error_text(errno)));
            bytes += written;
            offset += written;
            length -= static_cast<std::size_t>(written);
        }
    }
    // Stricter than the header loop: a mere warning while reading data also fails the entry.
    if (status != ARCHIVE_EOF) return std::unexpected(reader_error(reader));
    // A file that ends in a hole of a sparse entry still gets its full length.
    if (archive_entry_size_is_set(entry) && ::ftruncate(file.get(), archive_entry_size(entry)) != 0)
        return std::unexpected(texts::package_unreadable(system_error_text(errno)));
    return {};
}

std::expected<void, std::string> unpack_entry(archive* reader, archive_entry* entry, int root) {
    const char* raw_name = archive_entry_pathname(entry);
    const std::string_view name = raw_name ? raw_name : "";
    auto components = BLANKO_TRY(entry_components(name));
    if (components.empty()) return {};  // the target folder itself
    // Has to come before the switch, since libarchive can report a hard link as a regular file.
    if (archive_entry_hardlink(entry))
        return std::unexpected(texts::package_entry_refused(name, texts::ENTRY_KIND));
    auto folder = BLANKO_TRY(open_parent(root, name, components));
    const char* leaf = components.back().c_str();

    switch (archive_entry_filetype(entry)) {
    case AE_IFREG: return write_file_entry(reader, entry, folder.get(), leaf, name);
    case AE_IFDIR: {
        // The owner keeps full access, or later entries could not be created inside: 0555 becomes
        // 0755.
        const mode_t mode = (archive_entry_perm(entry) & kept_permissions) | S_IRWXU;
        if (::mkdirat(folder.get(), leaf, mode) == 0) return {};
        struct stat info;
        // A folder may already be there, made for an entry inside it.
        if (errno == EEXIST && ::fstatat(folder.get(), leaf, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(info.st_mode))
            return {};
        // Here the name belongs to something other than a folder. A folder that was already there
        // is accepted above and keeps the permissions it has.
        if (errno == EEXIST)
            return std::unexpected(texts::package_entry_refused(name, texts::ENTRY_TWICE));
        return std::unexpected(texts::package_unreadable(system_error_text(errno)));
    }
    case AE_IFLNK: {
        const char* target = archive_entry_symlink(entry);
        if (!target || !link_stays_inside(target))
            return std::unexpected(texts::package_entry_refused(name, texts::ENTRY_LINK_OUTSIDE));
        // The target need not exist yet. Later entries that would pass through this link are
        // refused by open_parent.
        if (::symlinkat(target, folder.get(), leaf) == 0) return {};
        if (errno == EEXIST)
            return std::unexpected(texts::package_entry_refused(name, texts::ENTRY_TWICE));
        return std::unexpected(texts::package_unreadable(system_error_text(errno)));
    }
    // Devices, pipes and sockets end here.
    default: return std::unexpected(texts::package_entry_refused(name, texts::ENTRY_KIND));
    }
}

}  // namespace

std::expected<void, std::string> unpack_package(const std::filesystem::path& package,
                                                const std::filesystem::path& target) {
    ArchiveReader reader(archive_read_new());
    if (!reader) return std::unexpected(texts::package_unreadable(system_error_text(ENOMEM)));
    // A gzip-compressed tar and nothing else.
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_filename(reader.get(), package.c_str(), 1 << 16) != ARCHIVE_OK)
        return std::unexpected(reader_error(reader.get()));

    // The target must be a real folder; if its last path component is a link, the open fails.
    FileDescriptor root(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.get() < 0) return std::unexpected(texts::package_unreadable(system_error_text(errno)));
    archive_entry* entry;
    int status;
    // After a warning the header is still usable, so the entry is unpacked like any other.
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK ||
           status == ARCHIVE_WARN) {
        BLANKO_TRY(unpack_entry(reader.get(), entry, root.get()));
    }
    // Only the end of the archive is a good ending; a damaged or cut-off package stops the loop
    // with another status.
    if (status != ARCHIVE_EOF) return std::unexpected(reader_error(reader.get()));
    return {};
}

}  // namespace blanko
