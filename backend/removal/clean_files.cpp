// The clean_files command's body: the files cleaned on every core, each thread
// with a warm ExifTool, one result per path in the order of the paths.
#include <sys/stat.h>

#include <map>

#include "removal/pipeline.h"
#include "removal/removal.h"
#include "removal/shared_reading.h"
#include "system/file_kinds.h"
#include "system/regular_file.h"

namespace blanko {

namespace {

CleanResult clean_result(const std::string& path,
                         std::expected<CleanOutcome, std::string> outcome) {
    if (!outcome)
        return CleanResult{.path = path, .name = base_name(path), .error = outcome.error()};
    CleanResult result{.path = path, .name = base_name(outcome->output_path)};
    if (outcome->output_path != path) result.output = outcome->output_path;
    result.removed = outcome->removed;
    result.ok = outcome->remaining.empty();
    result.remaining = std::move(outcome->remaining);
    return result;
}

// Which paths may be cleaned at the same time, so that the results are those
// of cleaning one path after another. Paths that lead to the same file
// (device and inode, whatever the path) are one lane, cleaned in their order:
// the later one sees what the earlier one left, copies get their numbers in
// order. A path that leads to nothing yet may be made by a copy of an earlier
// path ("Foto.jpg" and then "Foto_clean.jpg"): it waits for every path before
// it.
Schedule cleaning_schedule(const std::vector<std::string>& paths, std::size_t workers) {
    Schedule schedule{.workers = workers,
                      .lanes = std::vector<std::size_t>(paths.size()),
                      .after_all_before = std::vector<bool>(paths.size(), false)};
    std::map<std::pair<dev_t, ino_t>, std::size_t> lane_of_file;
    for (std::size_t index = 0; index < paths.size(); ++index) {
        struct stat info;
        if (::stat(paths[index].c_str(), &info) == 0) {
            // A lane is named by its first index, which no other lane can have.
            schedule.lanes[index] =
                lane_of_file.try_emplace({info.st_dev, info.st_ino}, index).first->second;
        } else {
            schedule.lanes[index] = index;
            schedule.after_all_before[index] = true;
        }
    }
    return schedule;
}

// The regular files the paths lead to, which the call's sessions may read.
std::vector<std::string> regular_files(const std::vector<std::string>& paths) {
    std::vector<std::string> files;
    files.reserve(paths.size());
    for (const auto& path : paths)
        if (auto file = resolve_regular_file(path)) files.push_back(std::move(*file));
    return files;
}

}  // namespace

void clean_files(const AppHandle& app, const std::vector<std::string>& paths,
                 PreserveMtime preserve_mtime, WorkOnCopy work_on_copy,
                 const std::function<void(CleanResult)>& deliver, const FileWork& work) {
    const Tools tools = Tools::locate(app);
    const std::size_t workers = worker_count(work.workers, paths.size());
    SharedReading shared(tools, regular_files(paths));
    auto sessions =
        session_runners(tools.exiftool(), workers, work.start_session, shared.sessions_sandbox());
    ProgressThrottle progress(work.progress);
    run_in_order<CleanResult>(
        paths.size(), cleaning_schedule(paths, workers),
        [&](std::size_t index, std::size_t worker) {
            return clean_result(paths[index],
                                clean_one(tools, paths[index], preserve_mtime, work_on_copy,
                                          sessions[worker].runner(), system_file_operations(),
                                          work.reports, &shared));
        },
        [&](std::size_t worker) { sessions[worker].close(); },
        [&](std::size_t, CleanResult result) { deliver(std::move(result)); }, progress);
}

std::vector<CleanResult> clean_files(const AppHandle& app, const std::vector<std::string>& paths,
                                     PreserveMtime preserve_mtime, WorkOnCopy work_on_copy,
                                     const FileWork& work) {
    std::vector<CleanResult> results;
    results.reserve(paths.size());
    clean_files(
        app, paths, preserve_mtime, work_on_copy,
        [&](CleanResult result) { results.push_back(std::move(result)); }, work);
    return results;
}

}  // namespace blanko
