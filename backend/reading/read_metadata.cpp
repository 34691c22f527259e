// The read_metadata command's body: the given paths expanded into files,
// each file read by the tag reader, one report per file.
#include "reading/reading.h"
#include "reading/report_cache.h"
#include "system/file_kinds.h"

namespace blanko {

namespace {

FileReport report_of(const Tools& tools, const std::string& path, const RoadKnowledge& roads,
                     const ProcessRunner& session, ReportCache* reports) {
    // Every tool reads only this file, writes nothing, and has a fair share
    // of processor time for it; the warm ExifTool reads the call's files.
    const auto sandbox =
        std::make_shared<const Sandbox>(Sandbox{.read_only = tools.readable_with({path})});
    const std::chrono::seconds cpu_limit = processor_time_share(path);
    const ProcessRunner run = [&](const ProcessSpec& process) {
        // A road that reads something of its own (a part unpacked into a
        // folder of its own) says so with a sandbox of its own.
        ProcessSpec confined = process;
        if (!confined.sandbox) confined.sandbox = sandbox;
        if (confined.cpu_limit.count() == 0) confined.cpu_limit = cpu_limit;
        return session(confined);
    };
    FileReport report{.path = path, .name = base_name(path)};
    auto identity = reports ? file_identity(path) : std::nullopt;
    auto lists = read_tags(tools, path, run);
    if (lists && roads.hidden_entries)
        add_private_entries(*lists, roads.hidden_entries(tools, path, run, *lists));
    if (lists && identity) reports->keep(path, *identity, *lists);
    if (lists) {
        report.private_items = std::move(lists->private_items);
        report.technical_items = std::move(lists->technical_items);
    } else {
        report.error = std::move(lists.error());
    }
    return report;
}

}  // namespace

void read_metadata(const AppHandle& app, const std::vector<std::string>& paths,
                   const RoadKnowledge& roads, const std::function<void(FileReport)>& deliver,
                   const FileWork& work) {
    const Tools tools = Tools::locate(app);
    const std::vector<std::string> files = expand_paths(paths, roads.taken_from_folders);
    // One warm ExifTool per thread, closed when the call ends.
    const std::size_t workers = worker_count(work.workers, files.size());
    // The sessions read the call's files and nothing else of the user's.
    auto reading =
        std::make_shared<const Sandbox>(Sandbox{.read_only = tools.readable_with(files)});
    auto sessions = session_runners(tools.exiftool(), workers, work.start_session, reading);
    ProgressThrottle progress(work.progress);
    run_in_order<FileReport>(
        files.size(), Schedule{.workers = workers},
        [&](std::size_t index, std::size_t worker) {
            return report_of(tools, files[index], roads, sessions[worker].runner(), work.reports);
        },
        [&](std::size_t worker) { sessions[worker].close(); },
        [&](std::size_t, FileReport report) { deliver(std::move(report)); }, progress);
}

std::vector<FileReport> read_metadata(const AppHandle& app, const std::vector<std::string>& paths,
                                      const RoadKnowledge& roads, const FileWork& work) {
    std::vector<FileReport> reports;
    read_metadata(
        app, paths, roads, [&](FileReport report) { reports.push_back(std::move(report)); }, work);
    return reports;
}

}  // namespace blanko
