#include "system/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "support/test_support.h"
#include "texts.h"

extern char** environ;

namespace blanko {
namespace {

using namespace std::chrono_literals;
using test::TempDir;
using test::write_file;

// What a second cleaning of the file hears after waiting a moment.
std::string busy_message(const std::string& path) {
    auto second = FileLock::acquire(path, 200ms);
    if (second) return "locked";
    return failure_message(second.error());
}

bool flock_is_held(const std::string& path) {
    FileDescriptor probe(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (::flock(probe.get(), LOCK_EX | LOCK_NB) == 0) return false;
    return errno == EWOULDBLOCK;
}

// Another program that holds the file's flock: util-linux's flock command
// running sleep in its own place, so that ending it releases the lock.
class OtherProgramsLock {
public:
    explicit OtherProgramsLock(const std::string& path) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        std::vector<std::string> arguments{"flock", "--exclusive", "--no-fork",
                                           path,    "/bin/sleep",  "60"};
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        int started = posix_spawn(&pid_, "/usr/bin/flock", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(started, 0);
        for (int i = 0; i < 200 && started == 0 && !flock_is_held(path); ++i)
            std::this_thread::sleep_for(25ms);
    }
    ~OtherProgramsLock() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

TEST(FileLock, a_file_that_another_blanko_cleaning_holds_is_said_to_be_cleaned_by_blanko) {
    TempDir dir;
    write_file(dir / "Foto.jpg", "jpeg");
    auto held = FileLock::acquire(dir / "Foto.jpg");
    ASSERT_TRUE(held.has_value()) << held.error();
    EXPECT_EQ(busy_message(dir / "Foto.jpg"), texts::FILE_BUSY);
}

TEST(FileLock, a_file_that_another_program_holds_is_busy_without_naming_blanko) {
    TempDir dir;
    write_file(dir / "Foto.jpg", "jpeg");
    {
        OtherProgramsLock other(dir / "Foto.jpg");
        ASSERT_TRUE(flock_is_held(dir / "Foto.jpg"));
        EXPECT_EQ(busy_message(dir / "Foto.jpg"), texts::FILE_LOCKED_ELSEWHERE);
    }
    // Once the other program has ended, the file is ours.
    EXPECT_EQ(busy_message(dir / "Foto.jpg"), "locked");
}

TEST(FileLock, a_program_that_locks_the_whole_file_as_well_is_not_taken_for_blanko) {
    TempDir dir;
    write_file(dir / "Foto.jpg", "jpeg");
    // Both kinds of byte-range lock over the whole file, beside the flock:
    // what a database or an office program may hold.
    for (int command : {F_SETLK, F_OFD_SETLK}) {
        FileDescriptor other(::open((dir / "Foto.jpg").c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
        struct flock whole {};
        whole.l_type = F_RDLCK;
        whole.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(other.get(), command, &whole), 0);
        EXPECT_EQ(busy_message(dir / "Foto.jpg"), texts::FILE_LOCKED_ELSEWHERE) << command;
    }
}

TEST(FileLock, blankos_mark_goes_with_its_lock) {
    TempDir dir;
    write_file(dir / "Foto.jpg", "jpeg");
    { auto held = FileLock::acquire(dir / "Foto.jpg"); }
    // A program that locks the file after a cleaning has ended does not
    // find the cleaning's mark still there.
    FileDescriptor other(::open((dir / "Foto.jpg").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(busy_message(dir / "Foto.jpg"), texts::FILE_LOCKED_ELSEWHERE);
}

TEST(FileLock, a_file_that_may_only_be_written_is_marked_as_well) {
    TempDir dir;
    write_file(dir / "Foto.jpg", "jpeg");
    ASSERT_EQ(::chmod((dir / "Foto.jpg").c_str(), 0200), 0);
    if (::access((dir / "Foto.jpg").c_str(), R_OK) == 0) GTEST_SKIP() << "run as root";
    auto held = FileLock::acquire(dir / "Foto.jpg");
    ASSERT_TRUE(held.has_value()) << held.error();
    EXPECT_EQ(busy_message(dir / "Foto.jpg"), texts::FILE_BUSY);
}

}  // namespace
}  // namespace blanko
