// The folder walk: the paths given to read_metadata (and to blanko-cli's
// clean) expanded into the supported files below them, each taken once.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unordered_set>

#include "reading/reading.h"
#include "system/text.h"

namespace blanko {

namespace {

enum class Kind { Folder, RegularFile, Other };

// What a path leads to, following links, with the device and inode numbers
// that tell a folder apart from others whatever path leads to it.
struct Target {
    Kind kind = Kind::Other;
    dev_t device = 0;
    ino_t inode = 0;
};

Target target_of(const std::string& path) {
    // A NUL byte would cut the path short and name another file.
    if (path.find('\0') != std::string::npos) return {};
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return {};
    Kind kind = S_ISDIR(info.st_mode)   ? Kind::Folder
                : S_ISREG(info.st_mode) ? Kind::RegularFile
                                        : Kind::Other;
    return {kind, info.st_dev, info.st_ino};
}

bool same_folder(const Target& left, const Target& right) {
    return left.device == right.device && left.inode == right.inode;
}

std::string joined(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.ends_with('/')) path.push_back('/');
    path.append(name);
    return path;
}

// The path without links, or nothing when it leads nowhere.
std::optional<std::string> resolved(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
    return std::string(buffer);
}

bool is_inside(std::string_view path, std::string_view folder) {
    if (!path.starts_with(folder)) return false;
    return path.size() == folder.size() || folder.ends_with('/') || path[folder.size()] == '/';
}

// A link found in a folder the person chose is followed only as far as that
// folder reaches: a link to "../.." or to the home folder, planted in an
// unpacked archive, must not bring files outside it into the list, where a
// cleaning would rewrite them.
bool leads_outside(const std::string& path, const std::string& top) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return true;
    if (!S_ISLNK(info.st_mode)) return false;
    auto target = resolved(path);
    return !target || !is_inside(*target, top);
}

struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

// Walks one folder with the real bytes of its path. `ancestors` holds the
// folders on the way down from the top: links may lead back into one of
// them, and entering it again would repeat the walk without end. `top` is
// the named folder without links, which no link may lead out of.
void walk(const std::string& folder, const std::string& top, SupportedFile supported,
          std::vector<Target>& ancestors, std::vector<std::string>& found) {
    std::unique_ptr<DIR, FolderCloser> listing(::opendir(folder.c_str()));
    if (!listing) return;
    while (const dirent* entry = ::readdir(listing.get())) {
        std::string_view name_bytes = entry->d_name;
        // Hidden files are not taken and hidden folders not entered; this
        // also passes over "." and "..".
        if (name_bytes.starts_with('.')) continue;
        std::string path = joined(folder, name_bytes);
        if (leads_outside(path, top)) continue;
        Target target = target_of(path);
        if (target.kind == Kind::Folder) {
            bool on_the_way_down = std::ranges::any_of(
                ancestors, [&](const Target& ancestor) { return same_folder(ancestor, target); });
            if (on_the_way_down) continue;
            ancestors.push_back(target);
            walk(path, top, supported, ancestors, found);
            ancestors.pop_back();
        } else if (target.kind == Kind::RegularFile && supported(lossy_utf8(name_bytes))) {
            // The exact bytes: a name that is no UTF-8 must still lead to its file.
            found.push_back(path);
        }
    }
}

}  // namespace

void collect_supported(const std::string& folder, SupportedFile supported,
                       std::vector<std::string>& found) {
    Target top = target_of(folder);
    if (top.kind != Kind::Folder) return;
    // The folder itself is followed as named, links and all.
    auto top_path = resolved(folder);
    if (!top_path) return;
    std::vector<Target> ancestors{top};
    walk(folder, *top_path, supported, ancestors, found);
}

std::vector<std::string> expand_paths(const std::vector<std::string>& paths,
                                      SupportedFile supported) {
    std::vector<std::string> files;
    std::unordered_set<std::string> seen;
    auto take = [&](const std::string& path) {
        if (seen.insert(path).second) files.push_back(path);
    };
    for (const auto& path : paths) {
        switch (target_of(path).kind) {
        case Kind::Folder: {
            std::vector<std::string> found;
            collect_supported(path, supported, found);
            // Byte order of the UTF-8 texts: std::string compares its
            // characters as unsigned bytes.
            std::ranges::sort(found);
            std::ranges::for_each(found, take);
            break;
        }
        case Kind::RegularFile: take(path); break;
        case Kind::Other: break;  // nothing there, or nothing that can be read
        }
    }
    return files;
}

}  // namespace blanko
