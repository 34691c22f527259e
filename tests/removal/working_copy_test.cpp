// The working copy: the "_clean" copy's name, the copy into the private
// folder, and how a finished copy takes its name.
#include "removal/working_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "support/test_support.h"

namespace blanko {
namespace {

using test::folder_entries;
using test::read_file;
using test::TempDir;
using test::write_file;

// One row of the table below: copy_name(input, number) must give exactly `expected`.
struct CopyNameCase {
    std::string input;
    int number;
    std::string expected;
};

// Only a dot inside the last path component splits the name, and not one at its start:
// "/Akten.2024/Notizen" and ".profile" both get the suffix at their very end. kFirstCopyNumber
// gives a bare "_clean"; 2 and 3 add "_2" and "_3" after it, still before the extension.
TEST(WorkingCopy, copy_names_split_the_file_name_at_its_last_dot) {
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

// The steps build on each other: every new entry takes the name that the previous call reported as
// free. A folder blocks a name just as a file does.
TEST(WorkingCopy, the_first_free_name_skips_taken_names_and_counts_a_dangling_link_as_free) {
    TempDir dir;
    std::string input = dir / "Foto.jpg";
    write_file(input, "jpeg");
    EXPECT_EQ(first_free_copy_number(input), kFirstCopyNumber);
    write_file(dir / "Foto_clean.jpg", "taken");
    EXPECT_EQ(first_free_copy_number(input), 2);
    std::filesystem::create_directory(dir / "Foto_clean_2.jpg");
    EXPECT_EQ(first_free_copy_number(input), 3);
    // The link's target doesn't exist, so the number stays 3 although the folder now has an entry
    // of that name. The choice is therefore only a first guess, and publish_copy must cope with a
    // name that turns out to be occupied.
    std::filesystem::create_symlink(dir / "nowhere", dir / "Foto_clean_3.jpg");
    EXPECT_EQ(first_free_copy_number(input), 3);
}

// A finished copy as the pipeline leaves it in its private folder.
std::string finished_copy(const TempDir& dir, std::string_view contents) {
    // The folder sits beside the input, inside the same TempDir. Its name is fixed, so a test can
    // have one finished copy at a time.
    std::filesystem::create_directory(dir / ".Foto.jpg.blanko-abcdef");
    std::string finished = dir / ".Foto.jpg.blanko-abcdef/copy.jpg";
    write_file(finished, contents);
    return finished;
}

TEST(WorkingCopy, a_name_taken_after_it_was_chosen_is_never_overwritten) {
    TempDir dir;
    std::string input = dir / "Foto.jpg";
    write_file(input, "the photo");
    // Must run before the rival file is written: `chosen` is then kFirstCopyNumber, and
    // publish_copy has to find out by itself that this name is gone and move on to 2.
    int chosen = first_free_copy_number(input);
    // Appears between choosing the name and placing the copy.
    write_file(dir / "Foto_clean.jpg", "somebody else's file");

    auto copy = publish_copy(finished_copy(dir, "the photo"), input, chosen);
    ASSERT_TRUE(copy.has_value()) << copy.error();
    EXPECT_EQ(*copy, dir / "Foto_clean_2.jpg");
    EXPECT_EQ(read_file(*copy), "the photo");
    EXPECT_EQ(read_file(dir / "Foto_clean.jpg"), "somebody else's file");
}

TEST(WorkingCopy, a_dangling_link_at_the_chosen_name_is_neither_replaced_nor_written_through) {
    TempDir dir;
    std::string input = dir / "Foto.jpg";
    write_file(input, "the photo");
    std::filesystem::create_symlink(dir / "elsewhere.jpg", dir / "Foto_clean.jpg");
    // The two calls among the arguments may run in either order. That is harmless, because
    // finished_copy touches only the hidden folder and first_free_copy_number looks only at
    // "_clean" names.
    auto copy = publish_copy(finished_copy(dir, "the photo"), input, first_free_copy_number(input));
    ASSERT_TRUE(copy.has_value()) << copy.error();
    EXPECT_EQ(*copy, dir / "Foto_clean_2.jpg");
    // The link must survive as a link, and its target must still be missing: had the copy been
    // written through it, elsewhere.jpg would now exist.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "Foto_clean.jpg"));
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere.jpg"));
}

// The copy is the road's to edit, and private to its owner until the
// replacement gives the result the original's permission bits: a read-only
// file can be edited, and nobody else reads the copy meanwhile.
TEST(WorkingCopy, a_copy_keeps_contents_and_extended_attributes_and_is_private_until_committed) {
    TempDir dir;
    std::string input = dir / "Scan.tiff";
    std::string contents(300000, '\0');
    // The bytes run through all 256 values before repeating, zero included; at i = 37, for
    // example, 259 is cut to 3. A copy that stops at a zero byte or treats the contents as text
    // would differ.
    for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i * 7);
    write_file(input, contents);
    // Group-readable on purpose: the 0600 expected below then shows that the copy doesn't take
    // over the original's bits.
    ASSERT_EQ(::chmod(input.c_str(), 0640), 0);
    // Some file systems refuse user attributes. The attribute check is then skipped, while
    // contents and permissions are still tested. 7 is the length of "Scanner" without its
    // terminator.
    bool has_attribute = ::setxattr(input.c_str(), "user.blanko.quelle", "Scanner", 7, 0) == 0;

    std::string copy = dir / "copy.tiff";
    auto made = copy_into(input, copy);
    ASSERT_TRUE(made.has_value()) << made.error();
    EXPECT_EQ(read_file(copy), contents);
    EXPECT_EQ(permission_bits(copy), 0600u);
    if (has_attribute) {
        // getxattr writes the 7 bytes without a terminator; the zeroed buffer supplies the one
        // that EXPECT_STREQ needs.
        char value[16] = {};
        EXPECT_EQ(::getxattr(copy.c_str(), "user.blanko.quelle", value, sizeof value), 7);
        EXPECT_STREQ(value, "Scanner");
    }
}

TEST(WorkingCopy, a_failed_copy_gives_the_reason_and_never_follows_a_link_at_the_destination) {
    TempDir dir;
    auto missing = copy_into(dir / "fehlt.jpg", dir / "copy.jpg");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().reason,
              "Datei nicht gefunden (No such file or directory (os error 2))");

    write_file(dir / "Foto.jpg", "the photo");
    write_file(dir / "other.jpg", "somebody else's file");
    // The link's target exists here, so opening the destination the ordinary way would succeed and
    // overwrite other.jpg. The copy must fail instead, and the target's contents must stay as they
    // were.
    std::filesystem::create_symlink(dir / "other.jpg", dir / "copy.jpg");
    EXPECT_FALSE(copy_into(dir / "Foto.jpg", dir / "copy.jpg").has_value());
    EXPECT_EQ(read_file(dir / "other.jpg"), "somebody else's file");
}

}  // namespace
}  // namespace blanko
