// The per-file cleaning pipeline clean_one.
#include "removal/pipeline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>

#include "inspection/inspection.h"
#include "removal/audio.h"
#include "removal/exiftool_arguments.h"
#include "removal/html.h"
#include "removal/office.h"
#include "removal/pdf.h"
#include "removal/quicktime.h"
#include "removal/video.h"
#include "removal/working_copy.h"
#include "system/child_process.h"
#include "system/expected.h"
#include "system/file_kinds.h"
#include "system/file_lock.h"
#include "system/regular_file.h"
#include "system/replacement.h"
#include "system/text.h"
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
    int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) descriptor = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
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

// Temporary files that earlier versions put beside the file under fixed
// names, and ExifTool's own when it rewrote in place; an interrupted run
// left them, and none of them is in use while we hold the file's lock. Only
// the names are removed, never what a link there points to.
void remove_leftovers_of_earlier_versions(const std::string& file) {
    for (std::string_view suffix : {".bloffice-tmp", ".blgs-tmp", "_exiftool_tmp"}) {
        std::string leftover = file + std::string(suffix);
        struct stat info;
        if (::lstat(leftover.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
            ::unlink(leftover.c_str());
    }
}

bool has_exiftool_error(const TagLists& lists) {
    return std::ranges::any_of(lists.technical_items, [](const MetaItem& item) {
        return item.group == "ExifTool" && item.tag == "Error";
    });
}

// ExifTool's own message of a failed write: its last line on standard error.
std::string exiftool_message(const ProcessOutput& output) {
    std::string text = lossy_utf8(output.standard_error);
    auto trimmed = trim_white_space(text);
    auto start = trimmed.find_last_of('\n');
    return std::string(start == std::string_view::npos ? trimmed : trimmed.substr(start + 1));
}

// The general road: ExifTool writes the file without its metadata into the
// private folder. Nothing to write, when ExifTool cannot write files of this
// kind (the count afterwards then lists what is left, as it always did) or
// when a file without private entries defeats it.
// After a road's own step ExifTool only follows up, and a file it cannot
// write is what that step made of it.
enum class WriteFailure { Fails, Tolerated };

std::expected<std::optional<std::string>, std::string> write_without_metadata(
    const Tools& tools, const std::string& input, const Replacement& replacement,
    const TagLists& before, const ProcessRunner& run,
    WriteFailure on_failure = WriteFailure::Fails) {
    std::string output = replacement.path_for("exiftool");
    // ExifTool writes WebP, but refuses "-o" into a name ending in ".webp"
    // ("Can't write RIFF files"); without the extension it keeps the input's kind.
    if (lower_extension(output) == "webp") output.erase(output.size() - 5);
    auto finished = run(exiftool_removal(tools, input, output, image_directory_count(before)));
    if (!finished)
        return std::unexpected(std::string(texts::EXIFTOOL_REMOVAL_FAILED) + finished.error());
    struct stat info;
    bool written = ::lstat(output.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    if (finished->exit_status == 0 && written) return output;
    ::unlink(output.c_str());
    std::string message = exiftool_message(*finished);
    if (message.starts_with("Can't write ") || before.private_items.empty() ||
        on_failure == WriteFailure::Tolerated)
        return std::nullopt;
    return std::unexpected(texts::not_cleaned(
        texts::with_tool_message(texts::EXIFTOOL_WRITE_FAILED, "ExifTool", message)));
}

// A road's own step and then the general road, both inside the private
// folder: the own step edits a copy there (through a replacement of its own
// nested in the folder), ExifTool then writes from that copy. The user's
// file is replaced once, by the pipeline, or not at all.
using OwnStep = std::function<std::expected<void, std::string>(const std::string& copy)>;
std::expected<std::optional<std::string>, std::string> own_step_then_general_road(
    const OwnStep& own_step, const Tools& tools, const std::string& working_file,
    Replacement& replacement, const TagLists& before, const ProcessRunner& run,
    const FileOperations& files, WriteFailure on_failure = WriteFailure::Tolerated) {
    std::string copy = replacement.path_for("own-step");
    if (auto copied = copy_into(working_file, copy, files); !copied)
        return std::unexpected(texts::not_cleaned(copied.error()));
    // The step's own messages say that the file stays as it was.
    if (auto stepped = own_step(copy); !stepped) return std::unexpected(stepped.error());
    BLANKO_TRY(general, write_without_metadata(tools, copy, replacement, before, run, on_failure));
    if (*general) {
        ::unlink(copy.c_str());
        return general;
    }
    return std::optional<std::string>(copy);
}

// The road for the file's kind: its result in the private folder, or
// nothing when the file stays as it is.
std::expected<std::optional<std::string>, std::string> run_road(
    Road road, const Tools& tools, const std::string& working_file, Replacement& replacement,
    const TagLists& before, const ProcessRunner& run, const FileOperations& files) {
    switch (road) {
    case Road::General:
        return write_without_metadata(tools, working_file, replacement, before, run);
    case Road::Audio:
        return own_step_then_general_road(
            [&](const std::string& copy) { return clean_audio(tools, copy, run); }, tools,
            working_file, replacement, before, run, files);
    case Road::Video:
        return own_step_then_general_road(
            [&](const std::string& copy) { return clean_video(tools, copy, run); }, tools,
            working_file, replacement, before, run, files);
    case Road::QuickTime:
        // ExifTool does the cleaning here; the own step only blanks what it cannot write.
        return own_step_then_general_road(clean_quicktime, tools, working_file, replacement, before,
                                          run, files, WriteFailure::Fails);
    case Road::WebPage:
        return own_step_then_general_road(
            [&](const std::string& copy) { return clean_web_page(copy); }, tools, working_file,
            replacement, before, run, files);
    case Road::Office: {
        BLANKO_TRY(package, write_cleaned_package(working_file, replacement));
        return std::optional<std::string>(std::move(*package));
    }
    case Road::Pdf: {
        BLANKO_TRY(document, write_cleaned_pdf(tools, working_file, replacement, run));
        return std::optional<std::string>(std::move(*document));
    }
    }
    return std::nullopt;
}

// ExifTool must read the result as well as it read the file: a result it
// cannot make sense of would be counted as clean. Gives the result's
// entries, which are the count afterwards.
std::expected<TagLists, std::string> read_result(const Tools& tools, const std::string& result,
                                                 const TagLists& before, Road road,
                                                 const ProcessRunner& run) {
    auto after = read_tags(tools, result, run);
    if (!after) return std::unexpected(texts::not_cleaned(texts::UNREADABLE_AFTER_CLEANING));
    // The audio, video and web-page roads check the sound, the picture and
    // the page themselves; ExifTool may not know a file whose only tags
    // were what told it the file's kind (an AAC stream without its ID3 tag).
    bool checked_by_road = road == Road::Audio || road == Road::Video || road == Road::WebPage;
    if (!checked_by_road && has_exiftool_error(*after) && !has_exiftool_error(before)) {
        auto error = std::ranges::find_if(after->technical_items, [](const MetaItem& item) {
            return item.group == "ExifTool" && item.tag == "Error";
        });
        return std::unexpected(texts::not_cleaned(
            texts::with_tool_message(texts::UNREADABLE_AFTER_CLEANING, "ExifTool", error->value)));
    }
    return after;
}

// A failure that a full disk explains is said to be one.
std::string with_disk_space(std::string message, const std::string& folder_of_file,
                            std::uint64_t size) {
    if (message.starts_with(texts::NOT_CLEANED) &&
        message.find(texts::DISK_FULL) == std::string::npos &&
        lacks_free_space(folder_of_file, size))
        message.insert(texts::NOT_CLEANED.size(), std::string(texts::DISK_FULL) + "; ");
    return message;
}

// The pipeline once the file is known to be a regular file and is locked.
// `stalled_tool` names the first tool that hung and was ended, as the runner
// saw it: a road may carry on without that tool's step, but a file whose
// cleaning needed minutes of patience and a kill is better left as it was.
std::expected<CleanOutcome, std::string> clean_locked(
    const Tools& tools, const std::string& path, const std::string& file,
    std::optional<timespec> saved_time, WorkOnCopy work_on_copy, const ProcessRunner& run,
    const FileOperations& files, const std::optional<std::string>& stalled_tool) {
    const bool on_copy = work_on_copy == WorkOnCopy::Yes;
    // A copy is made and cleaned in a private folder beside the path it is
    // named after, and appears under its name only when it is finished.
    auto replacement = Replacement::begin(file, files, on_copy ? path : std::string());
    if (!replacement)
        return std::unexpected(
            (on_copy ? std::string(texts::COPY_FAILED) : texts::not_cleaned("")) +
            replacement.error());
    std::string working_file = file;
    int copy_number = kFirstCopyNumber;
    if (on_copy) {
        copy_number = first_free_copy_number(path);
        working_file = replacement->path_for("copy");
        if (auto copied = copy_into(file, working_file, files); !copied)
            return std::unexpected(std::string(texts::COPY_FAILED) + copied.error());
    }

    BLANKO_TRY(before, read_tags(tools, working_file, run));
    // Chosen by the name the user gave: a copy in the private folder may have
    // lost an extension of unusual characters.
    const Road road = road_for(path);
    BLANKO_TRY(result, run_road(road, tools, working_file, *replacement, *before, run, files));
    TagLists after = *before;  // a file the road leaves alone keeps what it had
    std::string finished = working_file;
    if (*result) {
        BLANKO_TRY(read, read_result(tools, **result, *before, road, run));
        after = std::move(*read);
        finished = **result;
    }
    if (stalled_tool)
        return std::unexpected(texts::not_cleaned(texts::tool_stalled(*stalled_tool)));
    // Set before the result takes the file's place, so that nobody ever sees
    // the cleaned file with the time of the cleaning.
    if (saved_time && (*result || on_copy)) restore_modification_time(finished, *saved_time);

    std::string output_path = path;
    if (on_copy) {
        if (auto ready = replacement->finish(finished); !ready)
            return std::unexpected(std::string(texts::COPY_FAILED) + ready.error());
        auto published = publish_copy(finished, path, copy_number);
        if (!published) return std::unexpected(std::string(texts::COPY_FAILED) + published.error());
        output_path = std::move(*published);
    } else if (*result) {
        if (auto committed = replacement->commit(finished); !committed)
            return std::unexpected(texts::not_cleaned(committed.error()));
    }
    clear_hidden_flag(on_copy ? output_path : file, run);

    std::uint64_t count_before = before->private_items.size();
    std::uint64_t count_after = after.private_items.size();
    return CleanOutcome{
        .remaining = std::move(after.private_items),
        // More entries afterwards than before counts as nothing removed.
        .removed = count_before > count_after ? count_before - count_after : 0,
        .output_path = std::move(output_path),
    };
}

}  // namespace

Road road_for(std::string_view path) {
    if (is_pdf_file(path)) return Road::Pdf;
    if (is_office_file(path)) return Road::Office;
    if (is_audio_file(path)) return Road::Audio;
    if (is_video_file(path)) return Road::Video;
    if (is_web_page_file(path)) return Road::WebPage;
    if (is_quicktime_file(path)) return Road::QuickTime;
    return Road::General;
}

ProcessSpec exiftool_removal(const Tools& tools, const std::string& input,
                             const std::string& output, int image_directories) {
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
    auto arguments = removal_arguments(input, image_directories);
    process.arguments.insert(process.arguments.end(), arguments.begin(), arguments.end());
    process.arguments.insert(process.arguments.end(), {"-o", path_argument(output_argument)});
    process.arguments.push_back(path_argument(input));
    return process;
}

std::expected<CleanOutcome, std::string> clean_one(const Tools& tools, const std::string& path,
                                                   PreserveMtime preserve_mtime,
                                                   WorkOnCopy work_on_copy,
                                                   const ProcessRunner& run,
                                                   const FileOperations& files) {
    // The first step that touches the file is the copy, or else the first
    // reading; a path that leads to no regular file fails there, at once, and
    // with the beginning of that step's message.
    std::string_view first_step =
        work_on_copy == WorkOnCopy::Yes ? texts::COPY_FAILED : texts::UNREADABLE;
    auto file = resolve_regular_file(path);
    if (!file) return std::unexpected(std::string(first_step) + file.error());

    // Taken before anything is touched, so the copy gets the original's time too.
    std::optional<timespec> saved_time;
    if (preserve_mtime == PreserveMtime::Yes) saved_time = modification_time(*file);

    auto lock = FileLock::acquire(*file);
    if (!lock) {
        if (lock.error() == texts::FILE_BUSY) return std::unexpected(lock.error());
        return std::unexpected(std::string(first_step) + lock.error());
    }
    // Whatever an interrupted run left is not in use while we hold the lock.
    remove_stale_replacements(*file);
    if (work_on_copy == WorkOnCopy::Yes) remove_stale_replacements(path);
    remove_leftovers_of_earlier_versions(*file);

    // A tool that hangs is ended by the process code; the first that did so
    // says more than the message its road made of the failure.
    std::optional<std::string> stalled_tool;
    const ProcessRunner watched = [&](const ProcessSpec& process) {
        auto output = run(process);
        if (output && output->stalled && !stalled_tool) stalled_tool = tool_name(process);
        return output;
    };

    auto outcome =
        clean_locked(tools, path, *file, saved_time, work_on_copy, watched, files, stalled_tool);
    if (!outcome && stalled_tool)
        return std::unexpected(texts::not_cleaned(texts::tool_stalled(*stalled_tool)));
    if (!outcome) {
        struct stat info;
        std::uint64_t size = ::stat(file->c_str(), &info) == 0 ? info.st_size : 0;
        return std::unexpected(with_disk_space(std::move(outcome.error()),
                                               std::string(split_path(*file).folder), size));
    }
    return outcome;
}

}  // namespace blanko
