/*
 * Runs one tool from start to exit and records in its output how the run ended; two helpers for
 * callers make a path fit for a command line and set a processor time limit by file size.
 */
#include "system/process.h"

#include <sys/stat.h>

#include "system/child_process.h"

namespace blanko {

std::string path_argument(std::string_view path) {
    // ExifTool takes a leading U+2212 MINUS SIGN for a dash as well.
    if (path.starts_with('-') || path.starts_with("\xE2\x88\x92")) return "./" + std::string(path);
    return std::string(path);
}

std::chrono::seconds processor_time_share(const std::string& path) {
    constexpr std::chrono::seconds kSmallFile = std::chrono::minutes(1);
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return kSmallFile;
    // The shift counts whole mebibytes: a file of 300.5 MiB gets 60 + 300 = 360 seconds, one below
    // 1 MiB just the minute.
    return kSmallFile + std::chrono::seconds(static_cast<std::uint64_t>(info.st_size) >> 20);
}

std::expected<ProcessOutput, std::string> run_process(const ProcessSpec& process) {
    auto child = ChildProcess::start(process, ChildProcess::Input::Empty);
    if (!child) return std::unexpected(child.error());
    ProcessOutput output;
    // The three early returns skip the wait, so exit_status keeps its default of -1 and the flag
    // alone tells why.
    switch (child->read(output, {}, process.stall_limit, process.output_limit, process.cpu_limit)) {
    case ChildProcess::Reading::Stalled: output.stalled = true; return output;
    case ChildProcess::Reading::OverCpuLimit: output.over_cpu_limit = true; return output;
    case ChildProcess::Reading::CutShort: output.output_cut_short = true; return output;
    case ChildProcess::Reading::Done:
    case ChildProcess::Reading::Ended: break;
    }
    // No status within the limit counts as a stall too.
    auto status = child->wait(process.stall_limit);
    if (!status) output.stalled = true;
    output.exit_status = status.value_or(-1);
    return output;
}

}  // namespace blanko
