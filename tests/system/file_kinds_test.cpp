// How the extension and the file name are read off a path.
#include "system/file_kinds.h"

#include <gtest/gtest.h>

namespace blanko {
namespace {

TEST(FileKinds, the_extension_is_what_follows_the_last_dot_of_the_name) {
    // The case is kept here; lowering it is left to lower_extension.
    EXPECT_EQ(file_extension("/a/Vertrag.PDF"), "PDF");
    EXPECT_EQ(file_extension("/a/Bericht.final.docx"), "docx");
    // A dot at the start of the name marks a hidden file and no extension, and a dot in a folder's
    // name does not count either.
    EXPECT_EQ(file_extension("/a/.profile"), std::nullopt);
    EXPECT_EQ(file_extension("/a.b/Notizen"), std::nullopt);
    EXPECT_EQ(file_extension("Notizen"), std::nullopt);
}

TEST(FileKinds, the_lower_cased_extension_is_lowered_in_full_unicode) {
    EXPECT_EQ(lower_extension("/a/Foto.JPG"), "jpg");
    EXPECT_EQ(lower_extension("/a/Lied.FLAC"), "flac");
    EXPECT_EQ(lower_extension("/a/Datei.ÄÖÜ"), "äöü");
    // A byte that is not UTF-8 becomes U+FFFD, while the letters around it are still lowered.
    EXPECT_EQ(lower_extension("/a/Bild \xFF.J\xFFG"), "j\uFFFDg");
    EXPECT_EQ(lower_extension("/a/.profile"), std::nullopt);
}

TEST(FileKinds, base_name_is_the_last_name_of_a_path_or_the_whole_path_without_one) {
    // Trailing slashes and "." parts are skipped, so "a/./" gives "a". A path that ends in ".."
    // has no last name and comes back whole, as "a/.." does.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/media/daten/Fotos/Strand.jpg", "Strand.jpg"},
        {"Strand.jpg", "Strand.jpg"},
        {"a/b/", "b"},
        {"a/b//", "b"},
        {"/a//b", "b"},
        {"a/.", "a"},
        {"a/./", "a"},
        {"./a", "a"},
        {"a/..", "a/.."},
        {"a/../b", "b"},
        {"..", ".."},
        {".", "."},
        {"/.", "/."},
        {"/", "/"},
        {"//", "//"},
        {"", ""},
        {".hidden", ".hidden"},
        {"/x/Bild \xFF.jpg", "Bild \uFFFD.jpg"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(base_name(path), name) << path;
}

}  // namespace
}  // namespace blanko
