// Copying a file's data: each way, the clone, the kernel's copy and reading
// and writing, gives the same bytes.
#include "system/file_copy.h"

#include <gtest/gtest.h>

#include "removal/working_copy.h"
#include "support/test_support.h"

namespace blanko {
namespace {

using test::folder_entries;
using test::read_file;
using test::TempDir;
using test::write_file;

// The file-system calls with those the test names failing with the error given.
FileOperations failing(bool clone, bool copy_range, int fchmod_error = 0) {
    // Starts from the real calls, so whatever is not replaced works on real files.
    FileOperations files = system_file_operations();
    // The comma sets errno first and then returns -1, as a refused system call does.
    if (clone) files.clone = [](int, int) { return errno = EOPNOTSUPP, -1; };
    if (copy_range)
        files.copy_range = [](int, int, std::size_t) -> ssize_t { return errno = EXDEV, -1; };
    if (fchmod_error)
        files.fchmod = [fchmod_error](int, mode_t) { return errno = fchmod_error, -1; };
    return files;
}

TEST(FileCopy, each_way_of_copying_gives_the_same_bytes_when_the_faster_ones_are_refused) {
    TempDir dir;
    std::string contents;
    // The values repeat after 251 bytes, a prime, so a block of a power of two copied to the wrong
    // place changes the contents: the bytes run 0, 138, 25 and so on.
    for (std::size_t i = 0; i < 300000; ++i) contents.push_back(static_cast<char>(i * 7919 % 251));
    write_file(dir / "Foto.jpg", contents);
    for (bool copy_range_refused : {false, true}) {
        SCOPED_TRACE(copy_range_refused ? "read and write" : "copy_file_range");
        std::string copy = dir / (copy_range_refused ? "copy-1.jpg" : "copy-2.jpg");
        // The clone is refused in both passes; the second also refuses copy_file_range, which
        // leaves reading and writing.
        auto made = copy_into(dir / "Foto.jpg", copy, failing(true, copy_range_refused));
        ASSERT_TRUE(made.has_value()) << made.error();
        EXPECT_EQ(read_file(copy), contents);
    }
}

TEST(FileCopy, a_copy_whose_permission_bits_cannot_be_set_is_removed_with_the_systems_reason) {
    TempDir dir;
    write_file(dir / "Foto.jpg", "jpeg");
    auto copy = copy_into(dir / "Foto.jpg", dir / "copy.jpg", failing(false, false, EPERM));
    ASSERT_FALSE(copy.has_value());
    EXPECT_EQ(copy.error().reason, "keine Berechtigung (Operation not permitted (os error 1))");
    // The copy's data could be written before the refusal, so its absence shows that it was
    // cleaned up.
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Foto.jpg"});
}

}  // namespace
}  // namespace blanko
