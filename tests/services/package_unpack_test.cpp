/*
 * Builds small tar.gz packages, well-formed or hostile, and checks what unpack_package makes of
 * them. A test describes a package as a list of entries; write_package turns the list into an
 * archive, and the fixture's `unpack` extracts it into `target` and returns the error text, empty
 * on success. The folder `outside` lies next to `target` and must stay empty, which shows that no
 * entry got out. The last test skips the fixture's `unpack` and damages the finished archive's
 * bytes instead.
 */
#include "services/package_unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_support.h"
#include "texts.h"

namespace blanko {
namespace {

namespace fs = std::filesystem;
using test::folder_entries;
using test::read_file;
using test::TempDir;
using test::write_file;

// The defaults describe an ordinary file with 0644, so a test names only the fields that differ.
// The fields must be given in this order, as designated initialisers require.
struct Entry {
    std::string name;
    mode_t type = AE_IFREG;
    std::string contents;  // a file's bytes, a link's target
    mode_t permissions = 0644;
    bool hard_link = false;  // then `contents` names the entry it links to
};

// A tar.gz written entry by entry with libarchive, so that a test can hold
// what no honest packer writes.
void write_package(const fs::path& path, const std::vector<Entry>& entries) {
    archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    // A failed assertion leaves only this function, which has to return void for that; the calling
    // test carries on with whatever archive is there.
    ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK);
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, e.permissions);
        // Asked before the type, because a hard link entry keeps the default AE_IFREG and would
        // otherwise be written as a file holding the target's name. Only a real file gets a size,
        // which the header must state before any data follows.
        if (e.hard_link)
            archive_entry_set_hardlink(entry, e.contents.c_str());
        else if (e.type == AE_IFLNK)
            archive_entry_set_symlink(entry, e.contents.c_str());
        else if (e.type == AE_IFREG)
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.contents.size()));
        ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << e.name;
        if (e.type == AE_IFREG && !e.hard_link)
            archive_write_data(writer, e.contents.data(), e.contents.size());
        archive_entry_free(entry);
    }
    // Closing writes the archive's end and the last compressed bytes; before that the file isn't
    // complete.
    archive_write_close(writer);
    archive_write_free(writer);
}

// `target` and `outside` are siblings, so "../outside/evil" seen from `target` names a place that
// really exists. An escape would then succeed and be noticed, not fail for want of a folder.
class PackageUnpack : public ::testing::Test {
protected:
    PackageUnpack() {
        fs::create_directories(target);
        fs::create_directories(outside);
    }

    std::string unpack(const std::vector<Entry>& entries) {
        write_package(package, entries);
        auto unpacked = unpack_package(package, target);
        return unpacked ? "" : unpacked.error();
    }

    TempDir dir;
    fs::path package = dir.path() / "package.tar.gz";
    fs::path target = dir.path() / "target";
    fs::path outside = dir.path() / "outside";
};

// lstat looks at the entry itself, never at a link's target. The mask 07777 keeps the set-user-ID,
// set-group-ID and sticky bits, so one that slipped through shows up in the comparison.
mode_t permission_bits_of(const fs::path& path) {
    struct stat info;
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST_F(PackageUnpack, a_tree_of_folders_files_and_inner_links_is_unpacked_as_it_was_packed) {
    ASSERT_EQ(unpack({
                  {.name = "./", .type = AE_IFDIR, .permissions = 0755},
                  {.name = "./bin/", .type = AE_IFDIR, .permissions = 0755},
                  {.name = "./bin/blanko", .contents = "program", .permissions = 0755},
                  // Nobody else may write a program; no set-user-ID either.
                  {.name = "./bin/blanko-cli", .contents = "cli", .permissions = 04777},
                  {.name = "./bin/start", .type = AE_IFLNK, .contents = "blanko"},
                  // A folder that only the entries inside it introduce.
                  {.name = "share/blanko/bundle.json", .contents = "{}"},
              }),
              "");
    EXPECT_EQ(read_file(target / "bin/blanko"), "program");
    EXPECT_EQ(read_file(target / "share/blanko/bundle.json"), "{}");
    // The link's text is kept as packed, relative to its own folder, so the tree can be moved.
    EXPECT_EQ(fs::read_symlink(target / "bin/start"), "blanko");
    EXPECT_EQ(permission_bits_of(target / "bin/blanko") & 0111, 0111u);
    // Packed as 04777: the set-user-ID bit (04000) and the write bits for group and others (0022)
    // are dropped, which leaves 0755.
    EXPECT_EQ(permission_bits_of(target / "bin/blanko-cli"), 0755u);
    // Nothing may be left beside the target either, such as a temporary folder from the unpacking.
    EXPECT_EQ(folder_entries(dir.path()),
              (std::vector<std::string>{"outside", "package.tar.gz", "target"}));
}

TEST_F(PackageUnpack, entries_that_could_reach_outside_the_target_are_refused) {
    const std::string escape = (outside / "evil").string();
    struct Case {
        std::vector<Entry> entries;
        std::string error;
    };
    // Each error names the entry that was refused: in cases with several entries that is the last
    // one, and those before it are acceptable by themselves. In "bin/../../outside/evil" the first
    // ".." only cancels "bin"; the second would leave the target.
    const std::vector<Case> cases{
        {{{.name = escape, .contents = "x"}},
         texts::package_entry_refused(escape, texts::ENTRY_ABSOLUTE)},
        {{{.name = "../outside/evil", .contents = "x"}},
         texts::package_entry_refused("../outside/evil", texts::ENTRY_PARENT)},
        {{{.name = "bin/../../outside/evil", .contents = "x"}},
         texts::package_entry_refused("bin/../../outside/evil", texts::ENTRY_PARENT)},
        {{{.name = "tools", .type = AE_IFLNK, .contents = outside.string()}},
         texts::package_entry_refused("tools", texts::ENTRY_LINK_OUTSIDE)},
        {{{.name = "up", .type = AE_IFLNK, .contents = "../outside"}},
         texts::package_entry_refused("up", texts::ENTRY_LINK_OUTSIDE)},
        // A link inside the tree is no way through: nothing is written via a link.
        {{{.name = "share", .type = AE_IFDIR},
          {.name = "via", .type = AE_IFLNK, .contents = "share"},
          {.name = "via/evil", .contents = "x"}},
         texts::package_entry_refused("via/evil", texts::ENTRY_THROUGH_LINK)},
        // A hard link would share the bytes of any file on the volume.
        {{{.name = "passwd", .contents = "/etc/passwd", .hard_link = true}},
         texts::package_entry_refused("passwd", texts::ENTRY_KIND)},
        {{{.name = "pipe", .type = AE_IFIFO}},
         texts::package_entry_refused("pipe", texts::ENTRY_KIND)},
        // A second entry of a name never replaces the first (or a link there).
        {{{.name = "bin/blanko", .contents = "one"}, {.name = "bin/blanko", .contents = "two"}},
         texts::package_entry_refused("bin/blanko", texts::ENTRY_TWICE)},
        {{{.name = "start", .type = AE_IFLNK, .contents = "blanko"},
          {.name = "start", .contents = "two"}},
         texts::package_entry_refused("start", texts::ENTRY_TWICE)},
    };
    for (const auto& c : cases) {
        // Each case starts with an empty target. Otherwise something left by an earlier case, such
        // as "bin/blanko", could bring on a refusal for a name used twice and hide the one
        // expected.
        fs::remove_all(target);
        fs::create_directories(target);
        EXPECT_EQ(unpack(c.entries), c.error);
        // Checked besides the error, because an entry could be written first and refused
        // afterwards.
        EXPECT_TRUE(folder_entries(outside).empty()) << c.error;
    }
}

TEST_F(PackageUnpack, a_package_that_is_no_tar_gz_or_is_cut_short_is_unreadable) {
    write_package(package, {{.name = "bin/blanko", .contents = std::string(100000, 'x')}});
    // Read once before the loop, which overwrites the package: the second round needs the bytes of
    // the intact archive to cut them in half.
    std::string bytes = read_file(package);
    for (const std::string& contents :
         {std::string("<html>kein Paket</html>"), bytes.substr(0, bytes.size() / 2)}) {
        write_file(package, contents);
        auto unpacked = unpack_package(package, target);
        ASSERT_FALSE(unpacked.has_value());
        // With an empty detail the text is just the fixed beginning of the message, so the test
        // doesn't depend on the wording of the detail after it.
        EXPECT_TRUE(unpacked.error().starts_with(texts::package_unreadable("")))
            << unpacked.error();
    }
}

}  // namespace
}  // namespace blanko
