#include "removal/exiftool_step.h"

#include <sys/stat.h>
#include <unistd.h>

#include "system/file_kinds.h"
#include "system/text.h"
#include "texts.h"

namespace blanko {

namespace {

// ExifTool's own message of a failed write: its last line on standard error.
std::string exiftool_message(const ProcessOutput& output) {
    std::string text = lossy_utf8(output.standard_error);
    auto trimmed = trim_white_space(text);
    auto start = trimmed.find_last_of('\n');
    return std::string(start == std::string_view::npos ? trimmed : trimmed.substr(start + 1));
}

// ExifTool's answer for a kind of file it can read but not write.
bool cannot_write_this_kind(std::string_view exiftool_message) {
    return exiftool_message.starts_with("Can't write ");
}

}  // namespace

std::vector<std::string> removal_arguments(const std::vector<std::string>& extra) {
    // No "-overwrite_original": ExifTool writes a new file with "-o", which
    // the caller adds after these.
    std::vector<std::string> arguments{"-all=", "-api", "largefilesupport=1"};
    // Without its profile a wide-gamut photo shows washed out; the profile
    // describes the colours, nobody's data.
    arguments.push_back("--ICC_Profile:all");
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    // Copied back from the file as it was, in the same run: without its
    // orientation a portrait photo lies on its side, without its gamma a PNG
    // shows lighter or darker.
    arguments.insert(arguments.end(), {"-tagsFromFile", "@", "-Orientation", "-PNG:Gamma"});
    return arguments;
}

ProcessSpec exiftool_removal(const Tools& tools, const std::string& input,
                             const std::string& output, const std::vector<std::string>& extra) {
    ProcessSpec process = tools.exiftool();
    std::string output_argument = output;
    // Only a folder whose name holds "%" needs the detour through the working
    // folder; every other removal can run in a warm ExifTool, which has one
    // working folder for all its executions.
    if (output.find('%') != std::string::npos) {
        auto parts = split_path(output);
        process.working_directory = std::string(parts.folder);
        if (process.working_directory.size() > 1 && process.working_directory.ends_with('/'))
            process.working_directory.pop_back();
        output_argument = output.substr(parts.folder.size());
    }
    auto arguments = removal_arguments(extra);
    process.arguments.insert(process.arguments.end(), arguments.begin(), arguments.end());
    process.arguments.insert(process.arguments.end(), {"-o", path_argument(output_argument)});
    process.arguments.push_back(path_argument(input));
    return process;
}

Result<void> exiftool_step(RoadWork& work, const Road& road) {
    std::string output = work.file.new_file("exiftool");
    // ExifTool writes WebP, but refuses "-o" into a name ending in ".webp"
    // ("Can't write RIFF files"); without the extension it keeps the input's kind.
    if (lower_extension(output) == "webp") output.erase(output.size() - 5);
    std::vector<std::string> extra;
    if (road.exiftool_arguments) extra = road.exiftool_arguments(work);
    auto finished = work.run(exiftool_removal(work.tools, work.file.path(), output, extra));
    if (!finished) {
        if (road.exiftool == ExiftoolStep::Ignored) return {};
        return std::unexpected(
            Failure{.kind = FailureKind::RemovalNotStartable, .reason = finished.error()});
    }
    struct stat info;
    bool written = ::lstat(output.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    if (finished->exit_status == 0 && written) {
        work.file.take(output);
        return {};
    }
    ::unlink(output.c_str());
    // Nothing to write: the count afterwards lists what is left, as it
    // always did, when ExifTool cannot write files of this kind or when a
    // file without private entries defeats it. After a road's own step
    // ExifTool only follows up, and a file it cannot write is what that step
    // made of it.
    std::string message = exiftool_message(*finished);
    if (road.exiftool != ExiftoolStep::Required || cannot_write_this_kind(message) ||
        work.before.private_items.empty())
        return {};
    return std::unexpected(
        not_cleaned(texts::with_tool_message(texts::EXIFTOOL_WRITE_FAILED, "ExifTool", message)));
}

}  // namespace blanko
