/*
 * Checks which files a list of chosen paths expands to, and what is reported when their metadata
 * is read. The walk tests build a small tree in a temporary folder and compare the paths they get
 * back, order included, with a list written out by hand. The reading tests call read_metadata,
 * which expands its paths in the same way and answers with one report per file, in the order of
 * the walk. Most let ExifTool run; those about failures replace its output or the session it runs
 * in, so that dying, hanging or not starting can be had at will.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "reading/tag_reader.h"
#include "removal/removal.h"
#include "removal/road.h"
#include "support/test_support.h"
#include "system/file_kinds.h"

namespace blanko {
namespace {

using test::TempDir;
using test::write_file;
namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

// The walk with the kinds that the table of roads takes.
Paths expand(const Paths& paths) {
    return expand_paths(paths, taken_from_folders);
}

// Empty files are enough: the walk looks at names and kinds only.
void touch(const TempDir& dir, std::initializer_list<std::string_view> relative_paths) {
    for (auto relative : relative_paths) {
        fs::path path = dir.path() / relative;
        // The parent is made first, so "sub/c.heic" needs no separate step for sub. For a plain
        // name the parent is the temporary folder itself, which is already there, and the call
        // changes nothing.
        fs::create_directories(path.parent_path());
        write_file(path, "");
    }
}

// Only the last extension counts: "Bild" has none, "Bild." an empty one and "Bild.jpg.bak" the
// wrong one, so all three are left out. A hidden folder hides what lies below it, even a supported
// e.pdf under sub/.d. In byte order capitals come first: 'A' (41), 'B' (42), then 'b' (62). The
// empty folder adds nothing, and "f.Docx" is taken with its spelling kept.
TEST(FolderWalk, a_folder_gives_its_supported_files_in_byte_order_without_hidden_ones) {
    TempDir dir;
    touch(dir, {"b.jpg", "A.PNG", "notes.txt", ".hidden.jpg", "sub/c.heic", ".git/x.jpg",
                "Bild.JPEG", "Bild", "Bild.", "Bild.jpg.bak", "sub/.d/e.pdf", "sub/f.Docx"});
    fs::create_directory(dir.path() / "empty");
    EXPECT_EQ(expand({dir.path().string()}), (Paths{dir / "A.PNG", dir / "Bild.JPEG", dir / "b.jpg",
                                                    dir / "sub/c.heic", dir / "sub/f.Docx"}));
}

// Sorting the names within each folder and going down as they come would give another order: "sub"
// is a prefix of "sub-x.jpg" and would come before it. Compared as whole paths, the slash after
// "sub" takes part too, and "sub/a.jpg" lands behind "sub.jpg".
TEST(FolderWalk, a_file_beside_a_folder_of_the_same_stem_sorts_by_bytes_of_the_whole_path) {
    TempDir dir;
    // '-' (2D) < '.' (2E) < '/' (2F) < 'Z' < 'a' < 'é' (C3 A9)
    touch(dir, {"sub.jpg", "sub/a.jpg", "sub-x.jpg", "subZ.jpg", "é.jpg", "z.jpg"});
    EXPECT_EQ(expand({dir.path().string()}),
              (Paths{dir / "sub-x.jpg", dir / "sub.jpg", dir / "sub/a.jpg", dir / "subZ.jpg",
                     dir / "z.jpg", dir / "é.jpg"}));
}

// The table of roads itself supplies the extensions, so a kind added there is tested without a
// change here. Each kind gives two files with different stems, one in the table's spelling and one
// in capitals. An extension listed twice would make the same two files again, and the count at the
// end would no longer fit.
TEST(FolderWalk, every_supported_extension_is_taken_after_full_lower_casing) {
    TempDir dir;
    std::size_t kinds = 0;
    for (const Road* road : roads()) {
        for (const FileKind& kind : road->kinds) {
            std::string upper(kind.extension);
            // std::toupper is defined only for values of unsigned char and EOF, hence the cast
            // before the call.
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            touch(dir, {"x." + std::string(kind.extension), "y." + upper});
            ++kinds;
        }
    }
    // Near misses that must not raise the count: "jpe" is only the beginning of "jpeg", so a
    // comparison by prefix would show here.
    touch(dir, {"z.jpe", "z.mpeg", "z.txt", "z.zip"});
    EXPECT_EQ(expand({dir.path().string()}).size(), 2 * kinds);
}

// Order comes from the arguments first and from sorting only within one folder. Because b was
// named before its folder, the folder adds just a.jpg. The missing path and the empty one drop out
// without an error.
TEST(FolderWalk, paths_are_taken_once_in_the_place_of_their_first_appearance) {
    TempDir dir;
    touch(dir, {"folder/a.jpg", "folder/b.jpg", "notes.txt"});
    std::string folder = dir / "folder";
    std::string b = dir / "folder/b.jpg";
    std::string notes = dir / "notes.txt";
    // Named directly, any kind of file counts; named twice, it counts once;
    // named before the folder that holds it, it keeps its place.
    EXPECT_EQ(expand({notes, b, notes, folder, dir / "missing.jpg", "", b}),
              (Paths{notes, b, dir / "folder/a.jpg"}));
    // Texts are compared as they are: "folder/" gives the same texts (no
    // doubled slash), "folder/." other ones.
    EXPECT_EQ(expand({folder, b, folder + "/", folder + "/."}),
              (Paths{dir / "folder/a.jpg", b, folder + "/./a.jpg", folder + "/./b.jpg"}));
    EXPECT_TRUE(expand({}).empty());
}

// A named link needs no extension of its own: "direct-link" is taken because it leads to a regular
// file. The results keep the path through the link instead of the resolved one, so everything
// under real-link is listed as real-link/... The dangling link is dropped both when it is named
// and when the walk meets it.
TEST(FolderWalk, links_are_followed_and_keep_their_own_paths) {
    TempDir dir;
    touch(dir, {"real/a.jpg", "real/photo.jpg"});
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "real-link");
    // A relative target is resolved from the folder that holds the link, so "photo.jpg" means
    // real/photo.jpg.
    fs::create_symlink("photo.jpg", dir.path() / "real" / "photo-link.jpg");
    fs::create_symlink(dir.path() / "real" / "nowhere.jpg", dir.path() / "real" / "dangling.jpg");
    fs::create_symlink(dir.path() / "real" / "photo.jpg", dir.path() / "direct-link");
    EXPECT_EQ(expand({dir / "direct-link", dir / "real-link", dir / "real/dangling.jpg"}),
              (Paths{dir / "direct-link", dir / "real-link/a.jpg", dir / "real-link/photo-link.jpg",
                     dir / "real-link/photo.jpg"}));
}

// What counts is where a link ends after every link on its way is resolved, not how its text
// looks. If "up" were followed, the walk would leave the chosen folder and the temporary one and
// list whatever lies beside them.
TEST(FolderWalk, a_link_inside_a_named_folder_is_followed_only_while_its_target_stays_inside) {
    TempDir dir;
    touch(dir, {"chosen/own.jpg", "chosen/inner/deep.jpg", "elsewhere/secret.jpg",
                "elsewhere/sub/more.jpg", "outside.jpg"});
    const fs::path chosen = dir.path() / "chosen";
    // Out of the folder: up two levels, to a folder elsewhere, to a file elsewhere,
    // and through a link inside that itself leads out.
    fs::create_directory_symlink("../..", chosen / "up");
    fs::create_directory_symlink(dir.path() / "elsewhere", chosen / "other-folder");
    fs::create_symlink(dir.path() / "outside.jpg", chosen / "other-file.jpg");
    // The text of this link stays within chosen. Only resolving other-folder as well shows that it
    // ends in elsewhere.
    fs::create_directory_symlink("../other-folder", chosen / "inner" / "twice");
    // Inside it: followed, relative or absolute.
    fs::create_directory_symlink("inner", chosen / "inner-link");
    fs::create_symlink(chosen / "own.jpg", chosen / "inner" / "own-link.jpg");
    // A loop inside it ends at once.
    fs::create_directory_symlink("..", chosen / "inner" / "loop");
    // The two files in inner appear twice, once under each way in. "inner-link/" sorts before
    // "inner/" because '-' (2D) is less than '/' (2F).
    EXPECT_EQ(expand({chosen.string()}),
              (Paths{dir / "chosen/inner-link/deep.jpg", dir / "chosen/inner-link/own-link.jpg",
                     dir / "chosen/inner/deep.jpg", dir / "chosen/inner/own-link.jpg",
                     dir / "chosen/own.jpg"}));
    // Named directly, a link leads wherever it points, as the person chose it.
    EXPECT_EQ(expand({(chosen / "other-folder").string(), (chosen / "other-file.jpg").string()}),
              (Paths{dir / "chosen/other-folder/secret.jpg",
                     dir / "chosen/other-folder/sub/more.jpg", dir / "chosen/other-file.jpg"}));
}

// The boundary is the folder the named link leads to, not the text of its path. b.jpg resolves to
// real/a.jpg, which does not begin with ".../named", so a comparison with the named text would
// wrongly drop it. c.jpg ends beside real and is left out.
TEST(FolderWalk, a_named_folder_reached_through_a_link_keeps_the_links_inside_its_target) {
    TempDir dir;
    touch(dir, {"real/a.jpg", "outside.jpg"});
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "named");
    fs::create_symlink("a.jpg", dir.path() / "real" / "b.jpg");
    fs::create_symlink("../outside.jpg", dir.path() / "real" / "c.jpg");
    EXPECT_EQ(expand({dir / "named"}), (Paths{dir / "named/a.jpg", dir / "named/b.jpg"}));
}

// Only the folders on the current way down may block a link. With a record of all folders ever
// visited, whichever of alias and sub came second would lose its y.jpg. Inside alias the link "up"
// leads back to a, which is on the way there too, so the walk still ends.
TEST(FolderWalk, a_link_back_to_a_folder_on_the_way_down_is_not_entered_again) {
    TempDir dir;
    touch(dir, {"a/x.jpg", "a/sub/y.jpg"});
    fs::create_directory_symlink(dir.path() / "a", dir.path() / "a" / "loop");
    fs::create_directory_symlink("..", dir.path() / "a" / "sub" / "up");
    // A second way into sub that is no cycle: its files are listed under it too.
    fs::create_directory_symlink(dir.path() / "a" / "sub", dir.path() / "a" / "alias");
    EXPECT_EQ(expand({dir / "a"}),
              (Paths{dir / "a/alias/y.jpg", dir / "a/sub/y.jpg", dir / "a/x.jpg"}));
}

// The bytes must be compared as unsigned: E4 comes after 'b' and 'd', while as a signed char it
// would be negative and sort first. The extension is still recognised, in capitals as well,
// although the stem is no valid text.
TEST(FolderWalk, names_that_are_no_utf8_are_walked_and_listed_by_their_bytes) {
    TempDir dir;
    touch(dir, {"b\xFF.jpg", "d\xFF/e.jpg", "\xE4rger.PNG"});
    EXPECT_EQ(expand({dir.path().string()}),
              (Paths{dir / "b\xFF.jpg", dir / "d\xFF/e.jpg", dir / "\xE4rger.PNG"}));
}

// The pipe carries a supported extension, so only its kind can keep it out, whether it is named or
// met in the folder.
TEST(FolderWalk, what_is_neither_folder_nor_regular_file_is_passed_over) {
    TempDir dir;
    touch(dir, {"a.jpg"});
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
    std::string with_nul = dir / "a.jpg";
    // The NUL is built with a count, since a literal beginning with it would be appended as an
    // empty string. A system call would read this path only up to the NUL and find a.jpg, yet the
    // longer text must not appear in the result.
    with_nul += std::string(1, '\0') + "x";
    EXPECT_EQ(expand({dir / "pipe.jpg", with_nul, dir.path().string()}), (Paths{dir / "a.jpg"}));
}

TEST(FolderWalk, a_folder_that_cannot_be_listed_contributes_nothing) {
    // Permission bits do not stop the superuser, so closed would be listed and the expectation
    // below would fail.
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser lists every folder";
    TempDir dir;
    touch(dir, {"open/a.jpg", "closed/b.jpg"});
    fs::permissions(dir.path() / "closed", fs::perms::none);
    EXPECT_EQ(expand({dir.path().string()}), (Paths{dir / "open/a.jpg"}));
    // The permissions come back because nothing inside closed could be deleted without them. The
    // check above is an EXPECT, so this line is reached even when it fails.
    fs::permissions(dir.path() / "closed", fs::perms::owner_all);
}

TEST(ReadMetadata, reports_each_expanded_file_with_its_name_and_lists) {
    TempDir dir;
    auto photo = test::make_jpeg(dir, "Strand.jpg", {"-Artist=Erika", "-Make=Beispielkamera"});
    write_file(dir.path() / "notes.txt", "hallo welt\n");
    auto reports =
        read_metadata(AppHandle{}, {dir / "notes.txt", dir / "missing.jpg", dir.path().string()},
                      road_knowledge());
    // Four paths could be expected and two remain: missing.jpg gives no report, and notes.txt,
    // though it lies in the folder, was named directly and is not repeated. The ASSERT guards the
    // indexes below.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].path, dir / "notes.txt");
    EXPECT_EQ(reports[0].name, "notes.txt");
    EXPECT_TRUE(reports[0].private_items.empty());
    EXPECT_FALSE(reports[0].technical_items.empty());
    EXPECT_FALSE(reports[0].error.has_value());

    EXPECT_EQ(reports[1].path, photo);
    EXPECT_EQ(reports[1].name, "Strand.jpg");
    ASSERT_EQ(reports[1].private_items.size(), 2u);
    // Comparing the JSON text fixes the names and the order of the keys as well as the values.
    EXPECT_EQ(to_json(reports[1].private_items[0]),
              R"({"group":"IFD0","tag":"Artist","value":"Erika"})");
    EXPECT_EQ(to_json(reports[1].private_items[1]),
              R"({"group":"IFD0","tag":"Make","value":"Beispielkamera"})");
    EXPECT_FALSE(reports[1].error.has_value());
}

TEST(ReadMetadata, a_file_that_cannot_be_read_carries_the_message_and_two_empty_lists) {
    TempDir dir;
    touch(dir, {"files/a.jpg", "files/b.pdf"});
    // The tool directory below the resource directory is found as "tools".
    auto canned = test::tools_with_canned_exiftool(dir, "[]");
    fs::create_directory_symlink(*canned.tool_dir, dir.path() / "tools");
    auto reports =
        read_metadata(AppHandle{.resource_dir = dir.path()}, {dir / "files"}, road_knowledge());
    ASSERT_EQ(reports.size(), 2u);
    // The whole text is compared, so both lists must be there as empty arrays; leaving them out
    // would fail.
    EXPECT_EQ(to_json(reports), R"([{"path":")" + dir / "files/a.jpg" +
                                    R"(","name":"a.jpg","private":[],"technical":[],)"
                                    R"("error":"Keine Metadaten gelesen"},{"path":")" +
                                    dir / "files/b.pdf" +
                                    R"(","name":"b.pdf","private":[],"technical":[],)"
                                    R"("error":"Keine Metadaten gelesen"}])");
}

TEST(ReadMetadata, files_read_on_several_threads_answer_in_order_exactly_as_on_one) {
    TempDir dir;
    auto photo = test::make_jpeg(dir, "Foto-0.jpg", {"-Artist=Erika", "-Make=Beispielkamera"});
    // One digit per number keeps byte order and counting order the same; "Foto-10" would sort
    // before "Foto-2".
    for (int i = 1; i < 9; ++i) fs::copy_file(photo, dir / ("Foto-" + std::to_string(i) + ".jpg"));
    write_file(dir.path() / "kaputt.jpg", "kein Bild");
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    // Ten files, nine photos and one broken one, are shared among three workers. The callback
    // appends to a plain vector without a lock, so it relies on progress calls that do not
    // overlap.
    auto parallel = read_metadata(
        AppHandle{}, {dir.path().string()}, road_knowledge(),
        FileWork{.progress = [&](std::size_t done,
                                 std::size_t total) { progress.emplace_back(done, total); },
                 .workers = 3});
    auto serial =
        read_metadata(AppHandle{}, {dir.path().string()}, road_knowledge(), FileWork{.workers = 1});
    ASSERT_EQ(parallel.size(), 10u);
    // The single-threaded run is the yardstick. Equal JSON means that neither order nor content
    // depends on which worker finished first, for the broken file too.
    EXPECT_EQ(to_json(parallel), to_json(serial));
    EXPECT_EQ(parallel.front().name, "Foto-0.jpg");
    EXPECT_EQ(parallel.back().name, "kaputt.jpg");
    // Progress begins at nothing done, never goes back, and ends with all.
    ASSERT_FALSE(progress.empty());
    using Count = std::pair<std::size_t, std::size_t>;
    EXPECT_EQ(progress.front(), Count(0, 10));
    EXPECT_EQ(progress.back(), Count(10, 10));
    // Pairs compare by the done count first, then by the total. Repeated equal steps would pass; a
    // step back would not.
    EXPECT_TRUE(std::ranges::is_sorted(progress));
}

// A session for faults the real ExifTool does not make on demand: it dies on
// a path holding "stirbt" and hangs on one holding "haengt"; any other file
// holds one private entry.
class FaultySession final : public ExiftoolSession {
public:
    ProcessOutput execute(const std::vector<std::string>& arguments, std::chrono::milliseconds,
                          std::size_t, std::chrono::seconds) override {
        // The reading is expected to pass the file's path as the last argument, which is how this
        // session knows what to do.
        const std::string& path = arguments.back();
        if (path.find("stirbt") != std::string::npos) {
            ended_ = true;
            // The output breaks off inside a key, as when a process dies while writing. Such a
            // half report must end as an error of this file.
            return ProcessOutput{.exit_status = -1, .standard_output = "[{\"IFD0:Ar"};
        }
        if (path.find("haengt") != std::string::npos) {
            ended_ = true;
            // The stall is reported at once instead of waited for, so the test does not have to
            // sit out the limit it was given.
            return ProcessOutput{.stalled = true};
        }
        return ProcessOutput{.exit_status = 0, .standard_output = R"([{"IFD0:Artist":"Erika"}])"};
    }
    bool ended() const override { return ended_; }

private:
    // Set by a fault and never cleared: a session that has ended stays so, and the next file needs
    // a new one.
    bool ended_ = false;
};

// With one worker the files run in order: the first session reads a and dies on b, the second
// reads c and hangs on d, the third reads e. More workers would bring sessions of their own, and
// the count of three would not be certain.
TEST(ReadMetadata, a_session_that_dies_or_hangs_costs_only_that_file) {
    TempDir dir;
    touch(dir, {"a.jpg", "b-stirbt.jpg", "c.jpg", "d-haengt.jpg", "e.jpg"});
    // Atomic because the starter may be called from a worker's thread while this variable belongs
    // to the test's.
    std::atomic<int> started = 0;
    auto reports = read_metadata(
        AppHandle{}, {dir.path().string()}, road_knowledge(),
        FileWork{.workers = 1, .start_session = [&](const ProcessSpec&) {
                     ++started;
                     return std::expected<std::unique_ptr<ExiftoolSession>, std::string>(
                         std::make_unique<FaultySession>());
                 }});
    ASSERT_EQ(reports.size(), 5u);
    for (std::size_t i : {0u, 2u, 4u}) {
        EXPECT_FALSE(reports[i].error.has_value()) << reports[i].name;
        EXPECT_EQ(reports[i].private_items.size(), 1u) << reports[i].name;
    }
    ASSERT_TRUE(reports[1].error.has_value());
    EXPECT_TRUE(reports[1].error->starts_with("Metadaten nicht lesbar: ")) << *reports[1].error;
    EXPECT_EQ(reports[3].error,
              "Metadaten nicht lesbar: exiftool reagierte nicht mehr und wurde abgebrochen");
    // One session for the first file, and a fresh one after each fault.
    EXPECT_EQ(started, 3);
}

// Failing to start is not a failure of the whole call: each file still has its report, with the
// same message. The starter gives only the system's text, and the words before it are added by the
// reading.
TEST(ReadMetadata, an_exiftool_that_cannot_start_fails_every_file_with_the_systems_text) {
    TempDir dir;
    touch(dir, {"a.jpg", "b.pdf", "c.docx"});
    auto reports =
        read_metadata(AppHandle{}, {dir.path().string()}, road_knowledge(),
                      FileWork{.start_session = [](const ProcessSpec&) {
                          return std::expected<std::unique_ptr<ExiftoolSession>, std::string>(
                              std::unexpected("Permission denied (os error 13)"));
                      }});
    ASSERT_EQ(reports.size(), 3u);
    for (const auto& report : reports)
        EXPECT_EQ(report.error, "exiftool nicht ausführbar: Permission denied (os error 13)");
}

}  // namespace
}  // namespace blanko
