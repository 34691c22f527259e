/*
 * Checks how a tool's result takes the place of a user's file. Replacement::begin makes a private
 * folder beside the target, path_for names files in it, commit puts one of them in place, and the
 * end of the object's life clears the folder away, which is why the tests close an inner block
 * before they list what is left. A file with a second name is written into instead, and a write
 * that broke off is left for remove_stale_replacements to finish. FileOperations lets a test swap
 * the system calls to bring about such a break.
 */
#include "system/replacement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/test_support.h"
#include "texts.h"

namespace blanko {
namespace {

using test::folder_entries;
using test::read_file;
using test::TempDir;
using test::write_file;

TEST(Replacement, a_committed_result_takes_the_files_place_and_its_permission_bits) {
    TempDir dir;
    auto target = dir / "Bericht.pdf";
    write_file(target, "alt");
    ::chmod(target.c_str(), 0640);
    {
        auto replacement = Replacement::begin(target);
        ASSERT_TRUE(replacement.has_value()) << replacement.error();
        auto result = replacement->path_for("gs");
        // The name given is only the stem; the ending comes from the target, so "gs" for
        // Bericht.pdf becomes gs.pdf.
        EXPECT_TRUE(result.ends_with("/gs.pdf")) << result;
        write_file(result, "neu");
        ASSERT_TRUE(replacement->commit(result).has_value());
    }
    EXPECT_EQ(read_file(target), "neu");
    struct stat info;
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Bericht.pdf"});
}

TEST(Replacement, an_abandoned_or_failed_replacement_leaves_the_file_and_no_trace) {
    TempDir dir;
    auto target = dir / "Bericht.pdf";
    write_file(target, "alt");
    {
        auto replacement = Replacement::begin(target);
        ASSERT_TRUE(replacement.has_value());
        write_file(replacement->path_for("half"), "halb");
        // A result that is not there, or a link planted in its place, is refused.
        EXPECT_FALSE(replacement->commit(replacement->path_for("missing")).has_value());
        // The link points back at the target: moved into place, it would leave a name that leads
        // only to itself.
        std::filesystem::create_symlink(target, replacement->path_for("link"));
        EXPECT_FALSE(replacement->commit(replacement->path_for("link")).has_value());
    }
    EXPECT_EQ(read_file(target), "alt");
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Bericht.pdf"});
}

TEST(Replacement, the_private_folder_has_an_unpredictable_name_and_stale_ones_can_be_removed) {
    TempDir dir;
    auto target = dir / "Foto.jpg";
    write_file(target, "x");
    {
        auto first = Replacement::begin(target);
        auto second = Replacement::begin(target);
        ASSERT_TRUE(first && second);
        EXPECT_NE(first->folder(), second->folder());
        EXPECT_TRUE(first->folder().starts_with(dir / ".Foto.jpg.blanko-")) << first->folder();
    }
    // As an interrupted run would leave it: the folder outlives its owner.
    std::filesystem::create_directory(dir / ".Foto.jpg.blanko-abcdef");
    // With a file inside, the folder can only go if its content is removed too.
    write_file(dir / ".Foto.jpg.blanko-abcdef/step.jpg", "y");
    EXPECT_TRUE(remove_stale_replacements(target).has_value());
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Foto.jpg"});
}

ino_t inode_of(const std::string& path) {
    // lstat does not follow links, so a symbolic link put at the name would show up as another
    // inode.
    struct stat info;
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

TEST(Replacement, a_file_with_another_name_gets_the_result_written_into_it) {
    TempDir dir;
    auto target = dir / "Foto.jpg";
    auto other = dir / "Kopie.jpg";
    // Longer than "neu", so a write that did not shorten the file would leave the old tail behind.
    write_file(target, "alter, längerer Inhalt mit privaten Daten");
    ASSERT_EQ(::link(target.c_str(), other.c_str()), 0);
    const ino_t inode = inode_of(target);
    {
        auto replacement = Replacement::begin(target);
        ASSERT_TRUE(replacement.has_value());
        auto result = replacement->path_for("exiftool");
        write_file(result, "neu");
        ASSERT_TRUE(replacement->commit(result).has_value());
    }
    EXPECT_EQ(read_file(target), "neu");
    EXPECT_EQ(read_file(other), "neu");
    // Moving the result over the name would give it a new inode and leave the old data readable
    // under Kopie.jpg.
    EXPECT_EQ(inode_of(target), inode);
    EXPECT_EQ(inode_of(other), inode);
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"Foto.jpg", "Kopie.jpg"}));
}

// The system's calls, with copying into the user's file stopping after a
// few bytes: as a run killed while writing, or a failing disk, leaves it.
FileOperations failing_while_writing_into(ino_t user_file) {
    FileOperations files = system_file_operations();
    // The code under test opens descriptors of its own, so the file is known by its inode. Only
    // the number is compared, which is enough while the files involved lie on one file system.
    auto is_user_file = [user_file](int descriptor) {
        struct stat info;
        return ::fstat(descriptor, &info) == 0 && info.st_ino == user_file;
    };
    // A clone brings the whole content over in one step, so for the user's file it is refused as
    // unsupported, which leaves copy_range to do the work. The capture holds the real call, taken
    // before the member is overwritten.
    files.clone = [is_user_file, clone = files.clone](int target, int source) {
        if (is_user_file(target)) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return clone(target, source);
    };
    files.copy_range = [is_user_file, copy = files.copy_range](int source, int target,
                                                               std::size_t length) -> ssize_t {
        if (!is_user_file(target)) return copy(source, target, length);
        // Seeking by 0 only asks for the position. The first call finds 0 and copies at most 4
        // bytes; the next finds 4 and fails with EIO. This needs a copy call that moves the
        // target's own position.
        if (::lseek(target, 0, SEEK_CUR) > 0) {
            errno = EIO;
            return -1;
        }
        return copy(source, target, 4);
    };
    return files;
}

TEST(Replacement, a_write_into_the_file_that_stopped_halfway_is_finished_by_the_next_run) {
    TempDir dir;
    auto target = dir / "Lied.mp3";
    auto other = dir / "Lied-zweiter-Name.mp3";
    const std::string cleaned = "bereinigter Inhalt, etwas länger als der alte";
    write_file(target, "alter Inhalt");
    ASSERT_EQ(::link(target.c_str(), other.c_str()), 0);
    const ino_t inode = inode_of(target);
    const FileOperations failing = failing_while_writing_into(inode);
    {
        auto replacement = Replacement::begin(target, failing);
        ASSERT_TRUE(replacement.has_value());
        auto result = replacement->path_for("audio");
        write_file(result, cleaned);
        auto committed = replacement->commit(result);
        ASSERT_FALSE(committed.has_value());
        EXPECT_EQ(committed.error().kind, FailureKind::HalfWritten);
        EXPECT_TRUE(failure_message(committed.error()).starts_with(texts::HALF_WRITTEN));
    }
    // Neither old nor new: the journal and the result stay beside the file.
    EXPECT_EQ(read_file(target), "berer Inhalt");
    // The 4 bytes "bere" lie over "alte", and "r Inhalt" is still the old text. Beside the two
    // names one more entry remains, with what the next run needs.
    EXPECT_EQ(folder_entries(dir.path()).size(), 3u);
    // A run that cannot write yet keeps them for the one after.
    auto stopped_again = remove_stale_replacements(target, failing);
    // The retry runs into the same error. Had it cleared up here, the whole result would be lost
    // while the file is still mixed.
    ASSERT_FALSE(stopped_again.has_value());
    EXPECT_EQ(stopped_again.error().kind, FailureKind::HalfWritten);
    EXPECT_EQ(folder_entries(dir.path()).size(), 3u);

    ASSERT_TRUE(remove_stale_replacements(target).has_value());
    EXPECT_EQ(read_file(target), cleaned);
    EXPECT_EQ(read_file(other), cleaned);
    EXPECT_EQ(inode_of(other), inode);
    // '-' sorts before '.', hence this order.
    EXPECT_EQ(folder_entries(dir.path()),
              (std::vector<std::string>{"Lied-zweiter-Name.mp3", "Lied.mp3"}));
}

TEST(Replacement, an_interrupted_write_is_not_finished_into_another_file_at_the_name) {
    TempDir dir;
    auto target = dir / "Lied.mp3";
    write_file(target, "alter Inhalt");
    // The second name makes commit write into the file, where the failing calls take hold.
    ASSERT_EQ(::link(target.c_str(), (dir / "b.mp3").c_str()), 0);
    const FileOperations failing = failing_while_writing_into(inode_of(target));
    {
        auto replacement = Replacement::begin(target, failing);
        ASSERT_TRUE(replacement.has_value());
        auto result = replacement->path_for("audio");
        write_file(result, "neu und bereinigt");
        ASSERT_FALSE(replacement->commit(result).has_value());
    }
    // The person saved another file under the name before the next run.
    std::filesystem::remove(target);
    // b.mp3 keeps the old inode in use, so the new file cannot be given the same number and pass
    // for the old one.
    write_file(target, "ein anderes Lied");
    ASSERT_TRUE(remove_stale_replacements(target).has_value());
    EXPECT_EQ(read_file(target), "ein anderes Lied");
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"Lied.mp3", "b.mp3"}));
}

TEST(Replacement, a_file_deleted_or_replaced_meanwhile_is_said_so_and_nothing_takes_its_name) {
    for (bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "deleted");
        TempDir dir;
        auto target = dir / "Bericht.pdf";
        write_file(target, "alt");
        {
            auto replacement = Replacement::begin(target);
            ASSERT_TRUE(replacement.has_value());
            auto result = replacement->path_for("gs");
            write_file(result, "neu");
            std::filesystem::remove(target);
            if (replaced) write_file(target, "eine andere Datei");
            // Both rounds expect a failure here, so error() is read directly. commit below refuses
            // with the same kind, so a caller that skips this question is still stopped.
            EXPECT_EQ(replacement->still_in_place().error().kind,
                      replaced ? FailureKind::Replaced : FailureKind::Deleted);
            auto committed = replacement->commit(result);
            ASSERT_FALSE(committed.has_value());
            EXPECT_EQ(committed.error().kind,
                      replaced ? FailureKind::Replaced : FailureKind::Deleted);
        }
        if (replaced) {
            EXPECT_EQ(read_file(target), "eine andere Datei");
            EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Bericht.pdf"});
        } else {
            // Deleted stays deleted: the result does not bring the name back.
            EXPECT_TRUE(folder_entries(dir.path()).empty());
        }
    }
}

}  // namespace
}  // namespace blanko
