// The per-file cleaning pipeline clean_one.
#include "removal/pipeline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "inspection/inspection.h"
#include "removal/audio.h"
#include "removal/exiftool_arguments.h"
#include "removal/html.h"
#include "removal/office.h"
#include "removal/pdf.h"
#include "removal/video.h"
#include "removal/working_copy.h"
#include "system/child_process.h"
#include "system/file_kinds.h"
#include "texts.h"

namespace blanko {

namespace {

// The modification time as the system reports it, following links; absent
// when it cannot be read, which only means that it is not restored later.
std::optional<timespec> modification_time(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return info.st_mtim;
}

// Sets the modification time through the open file and leaves the access
// time as it is (UTIME_OMIT). A file the user may not read can still be
// opened for writing, which is all futimens needs. Failures are ignored: the
// kept time is a courtesy, not part of the result.
void restore_modification_time(const std::string& path, timespec saved) {
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) return;
    const std::array<timespec, 2> times{timespec{.tv_sec = 0, .tv_nsec = UTIME_OMIT}, saved};
    ::futimens(descriptor, times.data());
    ::close(descriptor);
}

// Finder's hidden flag; the program does not exist on Linux, and its failure
// to start is ignored like any other outcome of it.
void clear_hidden_flag(const std::string& path, const ProcessRunner& run) {
    (void)run(
        ProcessSpec{.program = "/usr/bin/chflags", .arguments = {"nohidden", path_argument(path)}});
}

std::expected<void, std::string> run_general_road(const Tools& tools,
                                                  const std::string& working_file,
                                                  const TagLists& before,
                                                  const ProcessRunner& run) {
    auto started = run(exiftool_removal(tools, working_file, image_directory_count(before)));
    if (!started)
        return std::unexpected(std::string(texts::EXIFTOOL_REMOVAL_FAILED) + started.error());
    return {};
}

// A road's own step and then the general road. A step that fails has kept
// the file as it was; its message ends the road, and the file is not touched
// further.
std::expected<void, std::string> then_general_road(std::expected<void, std::string> own_step,
                                                   const Tools& tools,
                                                   const std::string& working_file,
                                                   const TagLists& before,
                                                   const ProcessRunner& run) {
    if (!own_step) return own_step;
    return run_general_road(tools, working_file, before, run);
}

std::expected<void, std::string> run_road(const Tools& tools, const std::string& working_file,
                                          const TagLists& before, const ProcessRunner& run,
                                          const FileOperations& files) {
    switch (road_for(working_file)) {
    case Road::General: return run_general_road(tools, working_file, before, run);
    case Road::Office:
        // A failed rewrite leaves the document as it was; the count afterwards
        // shows what is left, so the message itself is not needed.
        (void)clean_office(working_file, files);
        return {};
    case Road::Pdf: run_pdf_road(tools, working_file, run, files); return {};
    case Road::Audio:
        return then_general_road(clean_audio(tools, working_file, run), tools, working_file, before,
                                 run);
    case Road::Video:
        return then_general_road(clean_video(tools, working_file, run), tools, working_file, before,
                                 run);
    case Road::WebPage:
        return then_general_road(clean_web_page(working_file), tools, working_file, before, run);
    }
    return {};
}

}  // namespace

Road road_for(std::string_view path) {
    if (is_pdf_file(path)) return Road::Pdf;
    if (is_office_file(path)) return Road::Office;
    if (is_audio_file(path)) return Road::Audio;
    if (is_video_file(path)) return Road::Video;
    if (is_web_page_file(path)) return Road::WebPage;
    return Road::General;
}

ProcessSpec exiftool_removal(const Tools& tools, const std::string& path, int image_directories) {
    ProcessSpec process = tools.exiftool();
    auto arguments = removal_arguments(path, image_directories);
    process.arguments.insert(process.arguments.end(), arguments.begin(), arguments.end());
    process.arguments.push_back(path_argument(path));
    return process;
}

std::expected<CleanOutcome, std::string> clean_one(const Tools& tools, const std::string& path,
                                                   PreserveMtime preserve_mtime,
                                                   WorkOnCopy work_on_copy,
                                                   const ProcessRunner& run,
                                                   const FileOperations& files) {
    // Taken before anything is touched, so the copy gets the original's time too.
    std::optional<timespec> saved_time;
    if (preserve_mtime == PreserveMtime::Yes) saved_time = modification_time(path);

    // A tool that hangs is ended by the process code; the first that did so
    // ends this file's cleaning with a message after its road.
    std::optional<std::string> stalled_tool;
    const ProcessRunner watched = [&](const ProcessSpec& process) {
        auto output = run(process);
        if (output && output->stalled && !stalled_tool) stalled_tool = tool_name(process);
        return output;
    };

    std::string working_file = path;
    if (work_on_copy == WorkOnCopy::Yes) {
        auto copy = make_working_copy(path, files);
        if (!copy) return std::unexpected(std::string(texts::COPY_FAILED) + copy.error());
        working_file = std::move(*copy);
    }

    auto before = read_tags(tools, working_file, watched);
    if (!before) return std::unexpected(before.error());

    // A tool that hung says more than the message its road made of it.
    auto road = run_road(tools, working_file, *before, watched, files);
    if (stalled_tool) return std::unexpected(texts::tool_stalled(*stalled_tool));
    if (!road) return std::unexpected(road.error());
    clear_hidden_flag(working_file, watched);
    if (saved_time) restore_modification_time(working_file, *saved_time);

    auto after = read_tags(tools, working_file, watched);
    if (!after) return std::unexpected(after.error());
    std::uint64_t count_before = before->private_items.size();
    std::uint64_t count_after = after->private_items.size();
    return CleanOutcome{
        .remaining = std::move(after->private_items),
        // More entries afterwards than before counts as nothing removed.
        .removed = count_before > count_after ? count_before - count_after : 0,
        .output_path = std::move(working_file),
    };
}

}  // namespace blanko
