/*
 * Paths are taken apart as text alone, without asking the file system: the extension functions go
 * through split_path, while base_name walks the components itself. The parts split_path gives are
 * views, so the caller's path must outlive them.
 */
#include "system/file_kinds.h"

#include "system/text.h"

namespace blanko {

NameParts split_path(std::string_view path) {
    auto slash = path.rfind('/');
    std::string_view folder = slash == std::string_view::npos ? "" : path.substr(0, slash + 1);
    std::string_view name = path.substr(folder.size());
    auto dot = name.rfind('.');
    // "archive.tar.gz" gives "gz"; "foto." has an extension that is present but empty, not absent.
    if (dot == std::string_view::npos || dot == 0 || name == "..")
        return NameParts{.folder = folder, .stem = name};
    return NameParts{
        .folder = folder, .stem = name.substr(0, dot), .extension = name.substr(dot + 1)};
}

std::optional<std::string_view> file_extension(std::string_view path) {
    return split_path(path).extension;
}

std::optional<std::string> lower_extension(std::string_view path) {
    auto extension = file_extension(path);
    if (!extension) return std::nullopt;
    return to_lower_full(lossy_utf8(*extension));
}

std::string base_name(std::string_view path) {
    std::string_view last;
    std::size_t start = 0;
    // For "a/b/" the last round starts at 4, the path's size, finds an empty component and leaves
    // "b" standing.
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        auto component = path.substr(start, end - start);
        if (!component.empty() && component != ".") last = component;
        start = end + 1;
    }
    // ".." names no file.
    if (last.empty() || last == "..") return lossy_utf8(path);
    return lossy_utf8(last);
}

}  // namespace blanko
