#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "removal/working_copy.h"
#include "support/test_support.h"
#include "system/file_kinds.h"

namespace blanko {
namespace {

using test::folder_entries;
using test::read_file;
using test::TempDir;
using test::write_file;

struct CopyNameCase {
    std::string input;
    int number;
    std::string expected;
};

TEST(FileCopy, copy_names_split_the_file_name_at_its_last_dot) {
    const std::vector<CopyNameCase> cases{
        {"/Fotos/Foto.JPG", kFirstCopyNumber, "/Fotos/Foto_clean.JPG"},
        {"/Fotos/Foto.JPG", 2, "/Fotos/Foto_clean_2.JPG"},
        {"/Fotos/Foto.JPG", 3, "/Fotos/Foto_clean_3.JPG"},
        {"/Texte/Notizen", kFirstCopyNumber, "/Texte/Notizen_clean"},
        {"/Texte/Notizen", 2, "/Texte/Notizen_clean_2"},
        {"/home/max/.profile", kFirstCopyNumber, "/home/max/.profile_clean"},
        {"/Akten/Bericht.final.PDF", kFirstCopyNumber, "/Akten/Bericht.final_clean.PDF"},
        {"/Akten.2024/Notizen", kFirstCopyNumber, "/Akten.2024/Notizen_clean"},
        {"Foto.jpg", kFirstCopyNumber, "Foto_clean.jpg"},
        {"Foto.jpg", 2, "Foto_clean_2.jpg"},
    };
    for (const auto& [input, number, expected] : cases)
        EXPECT_EQ(copy_name(input, number), expected) << input << " " << number;
}

TEST(FileCopy, extensions_follow_the_same_rule) {
    EXPECT_EQ(file_extension("/a/Vertrag.PDF"), "PDF");
    EXPECT_EQ(file_extension("/a/Bericht.final.docx"), "docx");
    EXPECT_EQ(file_extension("/a/.profile"), std::nullopt);
    EXPECT_EQ(file_extension("/a.b/Notizen"), std::nullopt);
    EXPECT_EQ(file_extension("Notizen"), std::nullopt);
}

TEST(FileCopy, the_first_free_name_skips_taken_names_and_counts_a_dangling_link_as_free) {
    TempDir dir;
    std::string input = dir / "Foto.jpg";
    write_file(input, "jpeg");
    EXPECT_EQ(first_free_copy_number(input), kFirstCopyNumber);
    write_file(dir / "Foto_clean.jpg", "taken");
    EXPECT_EQ(first_free_copy_number(input), 2);
    std::filesystem::create_directory(dir / "Foto_clean_2.jpg");
    EXPECT_EQ(first_free_copy_number(input), 3);
    std::filesystem::create_symlink(dir / "nowhere", dir / "Foto_clean_3.jpg");
    EXPECT_EQ(first_free_copy_number(input), 3);
}

// A finished copy as the pipeline leaves it in its private folder.
std::string finished_copy(const TempDir& dir, std::string_view contents) {
    std::filesystem::create_directory(dir / ".Foto.jpg.blanko-abcdef");
    std::string finished = dir / ".Foto.jpg.blanko-abcdef/copy.jpg";
    write_file(finished, contents);
    return finished;
}

TEST(FileCopy, a_name_taken_after_it_was_chosen_is_never_overwritten) {
    TempDir dir;
    std::string input = dir / "Foto.jpg";
    write_file(input, "the photo");
    int chosen = first_free_copy_number(input);
    // Appears between choosing the name and placing the copy.
    write_file(dir / "Foto_clean.jpg", "somebody else's file");

    auto copy = publish_copy(finished_copy(dir, "the photo"), input, chosen);
    ASSERT_TRUE(copy.has_value()) << copy.error();
    EXPECT_EQ(*copy, dir / "Foto_clean_2.jpg");
    EXPECT_EQ(read_file(*copy), "the photo");
    EXPECT_EQ(read_file(dir / "Foto_clean.jpg"), "somebody else's file");
}

TEST(FileCopy, a_dangling_link_at_the_chosen_name_is_neither_replaced_nor_written_through) {
    TempDir dir;
    std::string input = dir / "Foto.jpg";
    write_file(input, "the photo");
    std::filesystem::create_symlink(dir / "elsewhere.jpg", dir / "Foto_clean.jpg");
    auto copy = publish_copy(finished_copy(dir, "the photo"), input, first_free_copy_number(input));
    ASSERT_TRUE(copy.has_value()) << copy.error();
    EXPECT_EQ(*copy, dir / "Foto_clean_2.jpg");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "Foto_clean.jpg"));
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere.jpg"));
}

TEST(FileCopy, a_copy_keeps_contents_permission_bits_and_extended_attributes) {
    TempDir dir;
    std::string input = dir / "Scan.tiff";
    std::string contents(300000, '\0');
    for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i * 7);
    write_file(input, contents);
    ASSERT_EQ(::chmod(input.c_str(), 0640), 0);
    bool has_attribute = ::setxattr(input.c_str(), "user.blanko.quelle", "Scanner", 7, 0) == 0;

    std::string copy = dir / "copy.tiff";
    auto made = copy_into(input, copy);
    ASSERT_TRUE(made.has_value()) << made.error();
    EXPECT_EQ(read_file(copy), contents);
    EXPECT_EQ(permission_bits(copy), 0640u);
    if (has_attribute) {
        char value[16] = {};
        EXPECT_EQ(::getxattr(copy.c_str(), "user.blanko.quelle", value, sizeof value), 7);
        EXPECT_STREQ(value, "Scanner");
    }
}

TEST(FileCopy, a_failed_copy_gives_the_reason_and_never_follows_a_link_at_the_destination) {
    TempDir dir;
    auto missing = copy_into(dir / "fehlt.jpg", dir / "copy.jpg");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "Datei nicht gefunden (No such file or directory (os error 2))");

    write_file(dir / "Foto.jpg", "the photo");
    write_file(dir / "other.jpg", "somebody else's file");
    std::filesystem::create_symlink(dir / "other.jpg", dir / "copy.jpg");
    EXPECT_FALSE(copy_into(dir / "Foto.jpg", dir / "copy.jpg").has_value());
    EXPECT_EQ(read_file(dir / "other.jpg"), "somebody else's file");
}

}  // namespace
}  // namespace blanko

namespace blanko {
namespace {

// The file-system calls with those the test names failing with the error given.
FileOperations failing(bool clone, bool copy_range, int fchmod_error = 0) {
    FileOperations files = system_file_operations();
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
    for (std::size_t i = 0; i < 300000; ++i) contents.push_back(static_cast<char>(i * 7919 % 251));
    write_file(dir / "Foto.jpg", contents);
    for (bool copy_range_refused : {false, true}) {
        SCOPED_TRACE(copy_range_refused ? "read and write" : "copy_file_range");
        std::string copy = dir / (copy_range_refused ? "copy-1.jpg" : "copy-2.jpg");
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
    EXPECT_EQ(copy.error(), "keine Berechtigung (Operation not permitted (os error 1))");
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Foto.jpg"});
}

}  // namespace
}  // namespace blanko
