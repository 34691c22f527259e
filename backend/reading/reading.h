// The reading unit: the tag reader on one file, the folder walk, and the
// read_metadata command's body.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "blanko.h"
#include "system/parallel.h"
#include "system/process.h"

namespace blanko {

// Private and technical entries of one file, each sorted by group, then tag.
struct TagLists {
    std::vector<MetaItem> private_items;
    std::vector<MetaItem> technical_items;
};

// Runs ExifTool on one file and splits its report; a German message on failure.
std::expected<TagLists, std::string> read_tags(const Tools& tools, const std::string& path,
                                               const ProcessRunner& run = run_process);

// Runs one ExifTool on several regular files that the program itself wrote
// (the pictures unpacked from a document), each file's lists in the order of
// the paths; nothing for a file ExifTool gave no report of.
std::vector<std::optional<TagLists>> read_tags_together(const Tools& tools,
                                                        const std::vector<std::string>& paths,
                                                        const ProcessRunner& run = run_process);

// Whether a file found inside a folder is taken, by its name: the supported
// kinds are those that a cleaning road takes, and the table of roads
// decides (taken_from_folders); the caller that sees both hands it over.
using SupportedFile = bool (*)(std::string_view path);

// What the cleaning roads add to reading. The table of roads knows it (the
// removal unit's road_knowledge); the caller that sees both units hands it
// over, since reading sits below removal.
struct RoadKnowledge {
    // Which files a folder contributes.
    SupportedFile taken_from_folders = nullptr;
    // The private entries a file hides beneath what ExifTool reports (a
    // document's comments, tracked changes, embedded photos' metadata, …),
    // found by the road that removes them, in groups of their own. Nothing
    // when the file holds none or cannot be looked into. `reported` is
    // ExifTool's report of the file, for a road whose entries ExifTool shows
    // in some files and not in others.
    std::vector<MetaItem> (*hidden_entries)(const Tools& tools, const std::string& path,
                                            const ProcessRunner& run,
                                            const TagLists& reported) = nullptr;
};

// Adds private entries to the lists, in their order (by group, then tag).
void add_private_entries(TagLists& lists, std::vector<MetaItem> entries);

// The files that read_metadata inspects for these paths: folders expanded
// into their supported files, each path taken once, at its first appearance.
std::vector<std::string> expand_paths(const std::vector<std::string>& paths,
                                      SupportedFile supported);
// Appends the supported files below a folder, in the order the system lists them.
void collect_supported(const std::string& folder, SupportedFile supported,
                       std::vector<std::string>& found);

// One report per file, folders expanded and duplicates dropped. The files are
// read on every core, and each report is handed to `deliver` in the order of
// the files as soon as it and those before it are ready.
void read_metadata(const AppHandle& app, const std::vector<std::string>& paths,
                   const RoadKnowledge& roads, const std::function<void(FileReport)>& deliver,
                   const FileWork& work = {});
// The same, the reports gathered in a list.
std::vector<FileReport> read_metadata(const AppHandle& app, const std::vector<std::string>& paths,
                                      const RoadKnowledge& roads, const FileWork& work = {});

}  // namespace blanko
