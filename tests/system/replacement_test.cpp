#include "system/replacement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_support.h"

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
    write_file(dir / ".Foto.jpg.blanko-abcdef/step.jpg", "y");
    remove_stale_replacements(target);
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Foto.jpg"});
}

}  // namespace
}  // namespace blanko
