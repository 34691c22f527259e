#include "system/process.h"

#include "system/child_process.h"

namespace blanko {

std::string path_argument(std::string_view path) {
    // ExifTool takes a leading U+2212 MINUS SIGN for a dash as well.
    if (path.starts_with('-') || path.starts_with("\xE2\x88\x92")) return "./" + std::string(path);
    return std::string(path);
}

std::expected<ProcessOutput, std::string> run_process(const ProcessSpec& process) {
    auto child = ChildProcess::start(process, ChildProcess::Input::Empty);
    if (!child) return std::unexpected(child.error());
    ProcessOutput output;
    switch (child->read(output, {}, process.stall_limit, process.output_limit)) {
    case ChildProcess::Reading::Stalled: output.stalled = true; return output;
    case ChildProcess::Reading::CutShort: output.output_cut_short = true; return output;
    case ChildProcess::Reading::Done:
    case ChildProcess::Reading::Ended: break;
    }
    auto status = child->wait(process.stall_limit);
    if (!status) output.stalled = true;
    output.exit_status = status.value_or(-1);
    return output;
}

}  // namespace blanko
