#include "services/bundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

#include "system/file_system.h"
#include "texts.h"

namespace blanko {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view application_identifier = "app.blanko";
constexpr std::string_view tool_directory_path = "share/blanko/tools";
constexpr std::string_view program_path = "bin/blanko";

// The entries a bundle has in its root and in its first folders. Anything
// else means the folder is shared with other programs (a prefix such as
// /usr/local), which an update must never swap away.
struct AllowedEntries {
    std::string_view folder;
    std::array<std::string_view, 3> names;
};
constexpr std::array<AllowedEntries, 3> bundle_entries{{
    {"", {"bin", "share", ""}},
    {"bin", {"blanko", "blanko-cli", ""}},
    {"share", {"blanko", "applications", "icons"}},
}};

// The first entry of `root` that a bundle does not have, if there is one.
std::optional<fs::path> foreign_entry(const fs::path& root) {
    for (const auto& allowed : bundle_entries) {
        const fs::path folder = allowed.folder.empty() ? root : root / allowed.folder;
        std::error_code error;
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error)) {
            auto name = entry->path().filename().string();
            if (std::find(allowed.names.begin(), allowed.names.end(), name) == allowed.names.end())
                return entry->path();
        }
    }
    return std::nullopt;
}

// Whether `path` is a regular file (not a link) that its owner may run.
bool is_program(const fs::path& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR);
}

bool exists_without_following(const fs::path& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::expected<BundleMarker, std::string> read_bundle_marker(const fs::path& root) {
    const auto path = root / bundle_marker_path;
    auto missing = std::unexpected(texts::bundle_part_missing(bundle_marker_path));
    struct stat info;
    // A link could lead to any file; the marker is part of the tree itself.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return missing;
    std::ifstream in(path, std::ios::binary);
    auto marker = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (marker.is_discarded() || !marker.is_object()) return missing;
    auto text = [&](const char* key) {
        auto found = marker.find(key);
        return found != marker.end() && found->is_string() ? found->get<std::string>()
                                                           : std::string();
    };
    return BundleMarker{
        .identifier = text("identifier"),
        .version = text("version"),
        .platform = text("platform"),
    };
}

std::expected<fs::path, std::string> locate_updatable_bundle(const AppHandle& app) {
    auto not_a_bundle = std::unexpected(texts::not_updatable(texts::NOT_A_BUNDLE));
    // The resource directory of a bundle is <root>/share/blanko.
    if (!app.resource_dir || app.resource_dir->filename() != "blanko" ||
        app.resource_dir->parent_path().filename() != "share")
        return not_a_bundle;
    const fs::path root = app.resource_dir->parent_path().parent_path();
    auto marker = read_bundle_marker(root);
    if (!marker || marker->identifier != application_identifier ||
        marker->platform != app.updater.platform)
        return not_a_bundle;
    if (auto foreign = foreign_entry(root))
        return std::unexpected(texts::not_updatable(texts::bundle_foreign_entry(root.string())));
    // Swapping the tree renames the root and writes beside it.
    for (const auto& folder : {root, root.parent_path()}) {
        if (::access(folder.c_str(), W_OK) != 0)
            return std::unexpected(
                texts::not_updatable(texts::no_write_permission(folder.string())));
    }
    return root;
}

std::expected<void, std::string> complete_unpacked_bundle(const fs::path& unpacked,
                                                          const fs::path& installed,
                                                          std::string_view version,
                                                          std::string_view platform) {
    auto marker = read_bundle_marker(unpacked);
    if (!marker) return std::unexpected(texts::package_not_a_bundle(marker.error()));
    if (marker->identifier != application_identifier || marker->platform != platform ||
        marker->version != version)
        return std::unexpected(texts::package_not_a_bundle(
            texts::bundle_version_mismatch(marker->version, marker->platform, version, platform)));
    if (!is_program(unpacked / program_path))
        return std::unexpected(
            texts::package_not_a_bundle(texts::bundle_part_missing(program_path)));

    const fs::path tools = unpacked / tool_directory_path;
    const fs::path installed_tools = installed / tool_directory_path;
    if (exists_without_following(tools) || !exists_without_following(installed_tools)) return {};
    std::error_code error;
    // Links stay links: they lead to this machine's programs.
    fs::copy(installed_tools, tools, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
             error);
    if (error) return std::unexpected(texts::install_failed(error.message()));
    return {};
}

}  // namespace blanko
