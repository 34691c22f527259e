// The chief header of the backend: the records sent to the page, what the
// running application offers to the commands, and the located tools of one
// command call.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "system/process.h"

namespace blanko {

// One metadata entry as the page shows it.
struct MetaItem {
    std::string group;  // ExifTool's family-1 group; empty when the entry has none
    std::string tag;    // the tag name with spaces between its words
    std::string value;  // the value as display text, not trimmed
};

// What was found in one file. `private` is a keyword in C++, hence the suffix.
struct FileReport {
    std::string path;
    std::string name;
    std::vector<MetaItem> private_items;
    std::vector<MetaItem> technical_items;
    std::optional<std::string> error;
};

// What cleaning did to one file.
struct CleanResult {
    std::string path;
    std::string name;
    std::optional<std::string> output;
    std::uint64_t removed = 0;
    std::vector<MetaItem> remaining;
    bool ok = false;
    std::optional<std::string> error;
};

// Compact JSON of the records: keys in field order, null for absent optional
// texts, UTF-8 written as it is.
std::string to_json(const MetaItem& item);
std::string to_json(const FileReport& report);
std::string to_json(const CleanResult& result);
std::string to_json(const std::vector<FileReport>& reports);
std::string to_json(const std::vector<CleanResult>& results);

// Where the updater looks for releases and whose signature it trusts. Fixed
// when the program is built (configured_updater_settings); nothing in it can
// be changed at run time.
struct UpdaterSettings {
    std::string endpoint;         // the HTTPS address of the release manifest
    std::string public_key;       // Base64 of the minisign public-key file
    std::string running_version;  // the version of this program, "2.0.0"
    std::string platform;         // this system's key in the manifest, "linux-x86_64"
    // A file of certificate authorities to trust instead of the system's. Only
    // the configuration that the tests compile into their own programs sets it,
    // so that their server's certificate needs no exception; an installed
    // program always trusts the system's authorities.
    std::optional<std::filesystem::path> certificate_authorities;
};

// The updater settings compiled into this build (CMake's BLANKO_UPDATE_*).
UpdaterSettings configured_updater_settings();

// What the running application offers to the commands. The window shell and
// blanko-cli each fill it; nothing in it comes from the page.
struct AppHandle {
    // The installed tree's share/blanko folder; absent when it cannot be told.
    std::optional<std::filesystem::path> resource_dir;
    // Empty settings leave the updater unconfigured: the update commands then
    // fail with a message.
    UpdaterSettings updater;
};

// The resource directory of an executable at <prefix>/bin: <prefix>/share/blanko.
std::optional<std::filesystem::path> resource_dir_of_running_executable();

// The located tools of one command call. Built once per call, read-only after.
struct Tools {
    std::optional<std::filesystem::path> tool_dir;

    // Looks for the tool directory below the resource directory ("tools",
    // then "resources/tools"), then in the source tree fixed at build time.
    static Tools locate(const AppHandle& app);
    // The same search over explicit candidates, for callers that know them.
    static Tools locate_among(const std::vector<std::filesystem::path>& candidates);

    // The ExifTool process before the caller's arguments: the system Perl with
    // the script from the tool directory, or a stand-alone exiftool.
    ProcessSpec exiftool() const;

    // FFmpeg, mkvpropedit and mkvmerge, which the audio and video roads use:
    // from the tool directory's bin/ folder when it holds them, else from the
    // system program folders; absent when neither has them.
    std::optional<std::filesystem::path> ffmpeg() const;
    std::optional<std::filesystem::path> mkvpropedit() const;
    std::optional<std::filesystem::path> mkvmerge() const;
    // The ExifTool script that the system Perl runs, when there is a tool directory.
    std::optional<std::filesystem::path> exiftool_script() const;
    // What a tool in a sandbox may read: `files`, and as its own program files
    // the tool directory.
    std::vector<std::string> readable_with(std::vector<std::string> files) const;
};

// The full path of a program in /opt/homebrew/bin/, /usr/local/bin/ or
// /usr/bin/ (those of them that this system has), the first folder that
// holds an entry of that name.
std::optional<std::filesystem::path> find_tool_opt(std::string_view name);
// The same lookup over the given folders (each ending in "/"), in order.
std::optional<std::filesystem::path> find_tool_in(std::string_view name,
                                                  const std::vector<std::string>& folders);

}  // namespace blanko
