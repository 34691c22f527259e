/*
 * An errno becomes a kind plus a reason where a system call fails, and the pair becomes one German
 * sentence when it is shown. In between, a caller may relabel the kind; reason and error number
 * stay, so the cause remains readable in the final text.
 */
#include "system/failure.h"

#include <cerrno>

#include "system/file_system.h"
#include "texts.h"

namespace blanko {

Failure system_failure(int error_number) {
    bool disk_full = error_number == ENOSPC || error_number == EDQUOT;
    return Failure{.kind = disk_full ? FailureKind::DiskFull : FailureKind::NotCleaned,
                   .reason = file_error_text(error_number),
                   .error_number = error_number};
}

Failure copy_failed(Failure failure) {
    // Even a DiskFull failure loses its kind here; the full disk then shows only through the kept
    // reason.
    failure.kind = FailureKind::CopyFailed;
    return failure;
}

std::string failure_message(const Failure& failure) {
    switch (failure.kind) {
    case FailureKind::NotCleaned: return texts::not_cleaned(failure.reason);
    case FailureKind::DiskFull:
        // A system call's own text names the full disk already.
        if (failure.error_number != 0) return texts::not_cleaned(failure.reason);
        // With error number 0 the reason did not come from a system call, so the full disk is
        // added to it.
        return texts::not_cleaned(texts::disk_full_and(failure.reason));
    case FailureKind::Busy: return std::string(texts::FILE_BUSY);
    case FailureKind::LockedElsewhere: return std::string(texts::FILE_LOCKED_ELSEWHERE);
    case FailureKind::Unreadable: return std::string(texts::UNREADABLE) + failure.reason;
    case FailureKind::ReadFailed: return failure.reason;
    case FailureKind::CopyFailed: return std::string(texts::COPY_FAILED) + failure.reason;
    case FailureKind::RemovalNotStartable:
        return std::string(texts::EXIFTOOL_REMOVAL_FAILED) + failure.reason;
    case FailureKind::Deleted: return std::string(texts::FILE_DELETED_MEANWHILE);
    case FailureKind::Replaced: return std::string(texts::FILE_REPLACED_MEANWHILE);
    case FailureKind::HalfWritten: return std::string(texts::HALF_WRITTEN) + failure.reason;
    }
    return failure.reason;
}

}  // namespace blanko
