// Why a file could not be cleaned: a kind that code decides on, and a reason
// that people read. The German sentence is made from the two in one place,
// failure_message, so every failure reaches the user in the same voice.
#pragma once

#include <expected>
#include <string>

namespace blanko {

enum class FailureKind {
    // A step could not clean the file, which is exactly as it was.
    NotCleaned,
    // The same, and a full disk explains it.
    DiskFull,
    // Another cleaning of the same file runs and did not finish in time.
    Busy,
    // Another program holds the file's lock, and did not give it back in time.
    LockedElsewhere,
    // The file cannot be opened or is no regular file.
    Unreadable,
    // The tag reader gave no report; its own message is the whole text.
    ReadFailed,
    // The cleaned copy could not be made or given its name.
    CopyFailed,
    // ExifTool could not be started for the removal.
    RemovalNotStartable,
    // The file was deleted, or another took its name, while it was cleaned.
    Deleted,
    Replaced,
    // The result was being written into the file itself (a file with more
    // than one name) and stopped halfway; the next cleaning finishes it.
    HalfWritten,
};

struct Failure {
    FailureKind kind = FailureKind::NotCleaned;
    std::string reason;  // German, or a tool's own words after German ones
    // The system's error number where a system call failed, else 0.
    int error_number = 0;
};

template <typename T>
using Result = std::expected<T, Failure>;

inline Failure not_cleaned(std::string reason) {
    return Failure{.kind = FailureKind::NotCleaned, .reason = std::move(reason)};
}

// A system call's failure while the file was being cleaned: the file is as
// it was, and a full disk is named as such.
Failure system_failure(int error_number);

// The same failure as the cleaned copy's: "Kopie fehlgeschlagen: …".
Failure copy_failed(Failure failure);

// The German text a person reads.
std::string failure_message(const Failure& failure);

}  // namespace blanko
