// The per-file cleaning pipeline clean_one.
#include "removal/pipeline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "reading/origin.h"
#include "reading/reading.h"
#include "reading/report_cache.h"
#include "removal/exiftool_step.h"
#include "removal/road.h"
#include "removal/shared_reading.h"
#include "removal/working_copy.h"
#include "removal/working_file.h"
#include "system/child_process.h"
#include "system/expected.h"
#include "system/file_kinds.h"
#include "system/file_lock.h"
#include "system/platform.h"
#include "system/regular_file.h"
#include "system/replacement.h"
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

// Temporary files that Blanko 1 put beside the file under fixed names, and
// ExifTool's own when it rewrote in place; an interrupted run left them, and
// none of them is in use while we hold the file's lock. Only the names are
// removed, never what a link there points to.
void remove_fixed_name_leftovers(const std::string& file) {
    for (std::string_view suffix : {".bloffice-tmp", ".blgs-tmp", "_exiftool_tmp"}) {
        std::string leftover = file + std::string(suffix);
        struct stat info;
        if (::lstat(leftover.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
            ::unlink(leftover.c_str());
    }
}

const MetaItem* exiftool_error(const TagLists& lists) {
    auto found = std::ranges::find_if(lists.technical_items, [](const MetaItem& item) {
        return item.group == "ExifTool" && item.tag == "Error";
    });
    return found == lists.technical_items.end() ? nullptr : &*found;
}

// The runner with every tool it starts held to `sandbox`, unless the step
// that starts it names rules of its own.
ProcessRunner confined_to(const ProcessRunner& run, std::shared_ptr<const Sandbox> sandbox) {
    return [run, sandbox = std::move(sandbox)](const ProcessSpec& process) {
        ProcessSpec confined = process;
        if (!confined.sandbox) confined.sandbox = sandbox;
        return run(confined);
    };
}

Failure read_failed(std::string message) {
    return Failure{.kind = FailureKind::ReadFailed, .reason = std::move(message)};
}

// The road's steps on the working file, the check around them.
Result<void> take_road(const Road& road, RoadWork& work) {
    std::optional<std::string> measured;
    if (road.check.measure) measured = BLANKO_TRY(road.check.measure(work, work.file.path()));
    // Nothing may change that cannot be checked: without the check's tool
    // the road's own steps stand aside, and ExifTool alone follows.
    const bool own_steps = !road.check.measure || measured;
    if (measured) work.measured = *measured;
    if (own_steps && road.own_step) BLANKO_TRY(road.own_step(work));
    if (road.exiftool != ExiftoolStep::Skipped && !work.exiftool_not_needed)
        BLANKO_TRY(exiftool_step(work, road));
    if (own_steps && road.after_exiftool) BLANKO_TRY(road.after_exiftool(work));
    if (measured && work.file.changed())
        BLANKO_TRY(road.check.compare(work, *measured, work.file.path()));
    return {};
}

// ExifTool reads the result, which gives the count afterwards. It must read
// it as well as it read the file: a result it cannot make sense of would be
// counted as clean.
Result<TagLists> read_result(const RoadWork& work, const Road& road, SharedReading* shared) {
    // Read through the call's folder by the call's warm session where there
    // is one, else in the private folder.
    const std::optional<PlacedResult> placed =
        shared ? shared->place(work.file.path()) : std::nullopt;
    const std::string& path = placed ? placed->path() : work.file.path();
    const ProcessRunner run =
        placed ? confined_to(work.run, shared->reading_of_placed()) : work.run;
    auto after = read_tags(work.tools, path, run);
    if (!after) return std::unexpected(not_cleaned(std::string(texts::UNREADABLE_AFTER_CLEANING)));
    if (road.hidden_entries)
        add_private_entries(*after, road.hidden_entries(work.tools, path, run, *after));
    const MetaItem* error = exiftool_error(*after);
    if (road.read_back == ReadBack::MustRead && error && !exiftool_error(work.before))
        return std::unexpected(not_cleaned(
            texts::with_tool_message(texts::UNREADABLE_AFTER_CLEANING, "ExifTool", error->value)));
    return std::move(*after);
}

// A tool's message may name a file of the private folder, by its whole path
// or relative to it ("file:/…/.Lied.mp3.blanko-x1Y2z3/remux.mp3: Invalid
// argument"); the person sees the name of the file they chose instead,
// never a hidden working path.
std::string without_private_paths(std::string reason, const std::string& folder,
                                  const std::string& shown) {
    // The folder's own name: a tool that ran inside it may give paths relative to it.
    const std::string folder_name = folder.substr(folder.rfind('/') + 1);
    constexpr std::string_view kBeforePath = " '\"(\t\n";
    constexpr std::string_view kAfterPath = " '\"),;:\t\n";
    for (auto at = reason.find(folder_name); at != std::string::npos;
         at = reason.find(folder_name, at)) {
        std::size_t begin = at;
        while (begin > 0 && kBeforePath.find(reason[begin - 1]) == std::string_view::npos) --begin;
        std::size_t end = reason.find_first_of(kAfterPath, at + folder_name.size());
        if (end == std::string::npos) end = reason.size();
        reason.replace(begin, end - begin, shown);
        at = begin + shown.size();
    }
    return reason;
}

struct Cleaning {
    const Tools& tools;
    const std::string& path;  // as the user gave it
    const std::string& file;  // the regular file it leads to
    std::optional<timespec> saved_time;
    WorkOnCopy work_on_copy;
    const ProcessRunner& run;
    const FileOperations& files;
    // Why the first tool that was ended (it hung, or spent more than its
    // share of processor time) had to be, as the runner saw it.
    const std::optional<std::string>& tool_ended;
    // What the tools may touch: the file, and the private folder once there is one.
    std::shared_ptr<const Sandbox>& sandbox;
    // What read_metadata read of files, while they are unchanged.
    const ReportCache* known;
    // Where the call's warm sessions read; none: the file's own session reads.
    SharedReading* shared;
};

// The file as it is before cleaning: as read_metadata read it, if it has
// not changed since, or else as ExifTool and the road read it now.
Result<TagLists> reading_before(const Cleaning& cleaning, const Road& road) {
    if (cleaning.known)
        if (auto kept = cleaning.known->find(cleaning.path)) return std::move(*kept);
    // Reading writes nothing, so the call's session may serve it.
    const ProcessRunner run =
        cleaning.shared ? confined_to(cleaning.run, cleaning.shared->reading_of(cleaning.file))
                        : cleaning.run;
    TagLists before = BLANKO_TRY_OR(read_tags(cleaning.tools, cleaning.file, run), read_failed);
    if (road.hidden_entries)
        add_private_entries(before,
                            road.hidden_entries(cleaning.tools, cleaning.file, run, before));
    return before;
}

// The pipeline once the file is known to be a regular file, is locked and
// has its private folder.
Result<CleanOutcome> clean_in(const Cleaning& cleaning, Replacement& replacement) {
    const bool on_copy = cleaning.work_on_copy == WorkOnCopy::Yes;
    const int copy_number = on_copy ? first_free_copy_number(cleaning.path) : kFirstCopyNumber;

    // Chosen by the name the user gave, which a link's target may not share.
    const Road& road = road_for(cleaning.path);
    TagLists before = BLANKO_TRY(reading_before(cleaning, road));
    WorkingFile working(replacement, cleaning.file, cleaning.files);
    RoadWork work{.tools = cleaning.tools,
                  .run = cleaning.run,
                  .kind = kind_for(road, cleaning.path),
                  .before = before,
                  .file = working};
    BLANKO_TRY(take_road(road, work));
    // A file the road leaves alone keeps what it had.
    TagLists after =
        working.changed() ? BLANKO_TRY(read_result(work, road, cleaning.shared)) : before;
    // A road may carry on without a step whose tool hung, but a file whose
    // cleaning needed minutes of patience and a kill is better left as it was.
    if (cleaning.tool_ended) return std::unexpected(not_cleaned(*cleaning.tool_ended));

    // A file whose contents needed no change but whose origin the file
    // system keeps beside it is put in its own place without it; and a copy
    // is made even of a file that needed no change.
    if (!working.changed() && !origin_entries(cleaning.file).empty()) {
        if (on_copy)
            BLANKO_TRY_OR(working.editable(), copy_failed);
        else
            BLANKO_TRY(working.editable());
        after = BLANKO_TRY(read_result(work, road, cleaning.shared));
    }
    if (on_copy) BLANKO_TRY_OR(working.editable(), copy_failed);
    // Set before the result takes the file's place, so that nobody ever sees
    // the cleaned file with the time of the cleaning.
    if (cleaning.saved_time && working.changed())
        restore_modification_time(working.path(), *cleaning.saved_time);

    std::string output_path = cleaning.path;
    if (on_copy) {
        BLANKO_TRY_OR(replacement.finish(working.path()), copy_failed);
        output_path = BLANKO_TRY(publish_copy(working.path(), cleaning.path, copy_number));
    } else if (working.changed()) {
        BLANKO_TRY(replacement.commit(working.path()));
    } else {
        // Nothing was written, but a file that went away meanwhile was not
        // cleaned either.
        BLANKO_TRY(replacement.still_in_place());
    }
    platform::clear_hidden_flag(output_path);

    std::uint64_t count_before = before.private_items.size();
    std::uint64_t count_after = after.private_items.size();
    return CleanOutcome{
        .remaining = std::move(after.private_items),
        // More entries afterwards than before counts as nothing removed.
        .removed = count_before > count_after ? count_before - count_after : 0,
        .output_path = std::move(output_path),
    };
}

Result<CleanOutcome> clean_locked(const Cleaning& cleaning, std::string& private_folder) {
    const bool on_copy = cleaning.work_on_copy == WorkOnCopy::Yes;
    const auto first_step_failed = [&](Failure failure) {
        return on_copy ? copy_failed(std::move(failure)) : failure;
    };
    // A copy is made and cleaned in a private folder beside the path it is
    // named after, and appears under its name only when it is finished.
    auto replacement = BLANKO_TRY_OR(
        Replacement::begin(cleaning.file, cleaning.files, on_copy ? cleaning.path : std::string()),
        first_step_failed);
    private_folder = replacement.folder();
    cleaning.sandbox = std::make_shared<const Sandbox>(
        Sandbox{.read_only = cleaning.tools.readable_with({cleaning.file}),
                .read_write = {private_folder}});
    auto outcome = clean_in(cleaning, replacement);
    // A tool that could not read the file, or a check that failed, may only
    // show that the file was deleted or replaced while it was being cleaned;
    // the person is told that instead.
    if (!outcome && outcome.error().kind != FailureKind::HalfWritten) {
        if (auto in_place = replacement.still_in_place(); !in_place)
            if (in_place.error().kind == FailureKind::Deleted ||
                in_place.error().kind == FailureKind::Replaced)
                return std::unexpected(in_place.error());
    }
    return outcome;
}

// The same failure as the person reads it: a full disk named where it
// explains the failure, no path of the private folder.
std::string message_of(Failure failure, const Cleaning& cleaning,
                       const std::string& private_folder) {
    if (failure.kind == FailureKind::NotCleaned) {
        struct stat info;
        std::uint64_t size = ::stat(cleaning.file.c_str(), &info) == 0 ? info.st_size : 0;
        if (lacks_free_space(std::string(split_path(cleaning.file).folder), size))
            failure.kind = FailureKind::DiskFull;
    }
    if (!private_folder.empty())
        failure.reason = without_private_paths(std::move(failure.reason), private_folder,
                                               base_name(cleaning.path));
    return failure_message(failure);
}

}  // namespace

Result<std::string> clean_inner_file(const Tools& tools, const ProcessRunner& run,
                                     const std::string& path, int depth) {
    const Road& road = road_for(path);
    auto replacement = BLANKO_TRY(Replacement::begin(path));
    TagLists before = BLANKO_TRY_OR(read_tags(tools, path, run), read_failed);
    if (road.hidden_entries)
        add_private_entries(before, road.hidden_entries(tools, path, run, before));
    WorkingFile working(replacement, path);
    RoadWork work{.tools = tools,
                  .run = run,
                  .kind = kind_for(road, path),
                  .before = before,
                  .file = working,
                  .depth = depth};
    BLANKO_TRY(take_road(road, work));
    if (working.changed()) BLANKO_TRY(read_result(work, road, nullptr));
    return BLANKO_TRY_OR(read_whole_file(working.path()), not_cleaned);
}

std::expected<CleanOutcome, std::string> clean_one(
    const Tools& tools, const std::string& path, PreserveMtime preserve_mtime,
    WorkOnCopy work_on_copy, const ProcessRunner& run, const FileOperations& files,
    const ReportCache* known, SharedReading* shared) {
    // The first step that touches the file is the copy, or else the first
    // reading; a path that leads to no regular file fails there, at once, and
    // with the beginning of that step's message.
    const FailureKind first_step =
        work_on_copy == WorkOnCopy::Yes ? FailureKind::CopyFailed : FailureKind::Unreadable;
    auto file = resolve_regular_file(path);
    if (!file)
        return std::unexpected(failure_message({.kind = first_step, .reason = file.error()}));

    // Taken before anything is touched, so the copy gets the original's time too.
    std::optional<timespec> saved_time;
    if (preserve_mtime == PreserveMtime::Yes) saved_time = modification_time(*file);

    auto lock = FileLock::acquire(*file);
    if (!lock) {
        Failure failure = lock.error();
        if (failure.kind != FailureKind::Busy && failure.kind != FailureKind::LockedElsewhere)
            failure.kind = first_step;
        return std::unexpected(failure_message(failure));
    }
    // Whatever an interrupted run left is not in use while we hold the lock;
    // a write into the file that it was killed in is finished first.
    auto stale_removed = remove_stale_replacements(*file, files);
    if (stale_removed && work_on_copy == WorkOnCopy::Yes)
        stale_removed = remove_stale_replacements(path, files);
    if (!stale_removed) return std::unexpected(failure_message(stale_removed.error()));
    remove_fixed_name_leftovers(*file);

    // Every tool sees only the file (and the private folder, once there is
    // one) and may spend only a fair share of processor time on it.
    auto sandbox =
        std::make_shared<const Sandbox>(Sandbox{.read_only = tools.readable_with({*file})});
    const std::chrono::seconds cpu_limit = processor_time_share(*file);
    // A tool that hangs or spins is ended by the process code; the first that
    // was says more than the message its road made of the failure.
    std::optional<std::string> tool_ended;
    const ProcessRunner watched = [&](const ProcessSpec& process) {
        ProcessSpec confined = process;
        if (!confined.sandbox) confined.sandbox = sandbox;
        if (confined.cpu_limit.count() == 0) confined.cpu_limit = cpu_limit;
        auto output = run(confined);
        if (output && output->stalled && !tool_ended)
            tool_ended = texts::tool_stalled(tool_name(process));
        if (output && output->over_cpu_limit && !tool_ended)
            tool_ended = texts::tool_over_time(tool_name(process));
        return output;
    };
    const Cleaning cleaning{.tools = tools,
                            .path = path,
                            .file = *file,
                            .saved_time = saved_time,
                            .work_on_copy = work_on_copy,
                            .run = watched,
                            .files = files,
                            .tool_ended = tool_ended,
                            .sandbox = sandbox,
                            .known = known,
                            .shared = shared};
    std::string private_folder;
    auto outcome = clean_locked(cleaning, private_folder);
    if (tool_ended) return std::unexpected(failure_message(not_cleaned(*tool_ended)));
    if (!outcome)
        return std::unexpected(message_of(std::move(outcome.error()), cleaning, private_folder));
    return std::move(*outcome);
}

}  // namespace blanko
