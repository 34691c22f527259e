// Cleaning as a careful user and as an attacker would try it: whatever
// happens, the user's file is either cleaned whole or left byte for byte,
// the result says which, and nothing of ours stays behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "reading/reading.h"
#include "removal/pipeline.h"
#include "support/media_fixtures.h"
#include "support/test_support.h"
#include "system/file_lock.h"

// POSIX leaves this declaration to the program. posix_spawn takes the environment as an argument,
// and start_cleaning passes on its own.
extern char** environ;

namespace blanko {
namespace {

using test::folder_entries;
using test::make_docx;
using test::make_jpeg;
using test::make_pdf;
using test::read_file;
using test::real_tools;
using test::run_ok;
using test::TempDir;
using test::write_file;

// Compared letter for letter with the start of the error text, so a change of the wording in the
// program has to be made here too.
constexpr std::string_view kNotCleaned = "Nicht bereinigt, die Datei ist unverändert: ";

// EXIF keeps the latitude without a sign and the hemisphere in a tag of its own, hence the pair.
const std::vector<std::string> kPhotoTags{"-GPSLatitude=48.137", "-GPSLatitudeRef=N",
                                          "-Artist=Max Mustermann"};

// A wrong number of results is only noted by EXPECT_EQ and does not stop the run; at(0) then
// throws on an empty list instead of reading past its end.
CleanResult clean(const std::string& path, WorkOnCopy copy = WorkOnCopy::No) {
    auto results = clean_files(AppHandle{}, {path}, PreserveMtime::No, copy);
    EXPECT_EQ(results.size(), 1u);
    return results.at(0);
}

// The file holds no private entry that ExifTool can find, and ExifTool reads
// it without an error.
void expect_cleaned(const std::string& path) {
    // ASSERT_TRUE leaves only this helper, not the calling test, which goes on after the failure
    // has been recorded.
    auto tags = read_tags(real_tools(), path);
    ASSERT_TRUE(tags.has_value()) << path << ": " << tags.error();
    EXPECT_TRUE(tags->private_items.empty()) << path;
    // ExifTool can report a damaged file as an entry among the tags, so a successful read_tags
    // alone does not prove that the file was readable.
    for (const auto& item : tags->technical_items)
        EXPECT_FALSE(item.group == "ExifTool" && item.tag == "Error") << path << ": " << item.value;
}

// Keeps the front part and overwrites the file itself: with 0.7, a file of 1000 bytes keeps its
// first 700. The path comes back unchanged so that the call can wrap a fixture's maker.
std::string truncated(const std::string& path, double fraction) {
    std::string bytes = read_file(path);
    write_file(path, bytes.substr(0, static_cast<std::size_t>(bytes.size() * fraction)));
    return path;
}

// qpdf takes the user password, the owner password and the key length in this order. A non-empty
// user password is what makes the file impossible to open without it. The plain version is deleted
// so that only the encrypted file stays in the folder.
std::string encrypted_pdf(const TempDir& dir, std::string_view name, std::string user_password) {
    std::string plain = make_pdf(dir, "plain.pdf");
    std::string path = dir / name;
    run_ok("/usr/bin/qpdf", {"--encrypt", user_password, "Eigentümer", "256", "--", plain, path});
    std::filesystem::remove(plain);
    return path;
}

struct UncleanableFile {
    const char* what;
    // Builds the file in the given folder and returns its path, whose file name the test then uses
    // for its own copies.
    std::function<std::string(const TempDir&)> make;
    std::string reason;  // what follows "Nicht bereinigt, die Datei ist unverändert: "
};

TEST(Safety, files_that_cannot_be_cleaned_safely_stay_byte_for_byte_with_their_reason) {
    const std::vector<UncleanableFile> cases{
        {"a PDF that opens only with a password",
         [](const TempDir& dir) { return encrypted_pdf(dir, "Kontoauszug.pdf", "geheim"); },
         "das PDF ist mit einem Passwort geschützt und lässt sich ohne dieses nicht öffnen"},
        {"a PDF cut off after its first kilobyte",
         [](const TempDir& dir) { return truncated(make_pdf(dir, "Vertrag.pdf", 3), 0.1); },
         "das PDF ist beschädigt oder unvollständig (qpdf: "},
        {"an empty PDF",
         [](const TempDir& dir) {
             write_file(dir / "Leer.pdf", "");
             return dir / "Leer.pdf";
         },
         "die Datei ist leer"},
        {"a PowerPoint package cut off with its author still inside",
         [](const TempDir& dir) {
             // A ZIP package has its central directory at the end. Cutting off the last 30 percent
             // loses it, although entries near the front are still there as bytes.
             std::string path = make_docx(dir, "Folien.pptx");
             return truncated(path, 0.7);
         },
         "das Dokument ist kein lesbares ZIP-Paket"},
    };
    // The fixture is built once per case, and its bytes are written into a fresh folder for each
    // mode, so the second mode cannot see traces of the first.
    for (const auto& uncleanable : cases) {
        TempDir fixtures;
        std::string fixture = uncleanable.make(fixtures);
        std::string before = read_file(fixture);
        for (auto copy : {WorkOnCopy::No, WorkOnCopy::Yes}) {
            SCOPED_TRACE(std::string(uncleanable.what) +
                         (copy == WorkOnCopy::Yes ? ", on a copy" : ", in place"));
            TempDir dir;
            std::string path = dir / std::filesystem::path(fixture).filename().string();
            write_file(path, before);
            // Taken after the file is written and before the cleaning, so any further name found
            // afterwards was left by the cleaning.
            auto names = folder_entries(dir.path());

            auto result = clean(path, copy);
            EXPECT_FALSE(result.ok);
            ASSERT_TRUE(result.error.has_value());
            // Only the beginning is compared, because for a damaged PDF qpdf's own words follow
            // the opening bracket.
            EXPECT_TRUE(result.error->starts_with(std::string(kNotCleaned) + uncleanable.reason))
                << *result.error;
            EXPECT_EQ(read_file(path), before);
            // No temporary file, and no "_clean" copy that is not clean.
            EXPECT_EQ(folder_entries(dir.path()), names);
        }
    }
}

// A small file system of its own that the test can fill, or nothing when
// the test may not mount one.
class SmallFileSystem {
public:
    // Mounting can fail even for the superuser, for instance inside a container. mounted_ then
    // stays false, and the test that asked for the disk skips itself instead of filling the real
    // file system.
    explicit SmallFileSystem(const TempDir& dir) : path_(dir / "klein") {
        std::filesystem::create_directory(path_);
        mounted_ = ::geteuid() == 0 &&
                   ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=4m,mode=0755") == 0;
    }
    // MNT_DETACH takes the mount out of the tree even if something still uses it. The object has
    // to go before the TempDir it lies in, which holds when it is declared after that TempDir,
    // since locals are destroyed in reverse order.
    ~SmallFileSystem() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

    // Writes until nothing more fits.
    void fill() {
        // Whole blocks of 4096 bytes first, then single bytes for what is left where a block no
        // longer fits. The file stays behind on purpose: deleting it would free the space again,
        // so the test's final listing has to name it.
        int file = ::open((*this / "Füllung").c_str(), O_WRONLY | O_CREAT, 0600);
        std::string block(4096, 'x');
        while (::write(file, block.data(), block.size()) > 0) {
        }
        while (::write(file, block.data(), 1) > 0) {
        }
        ::close(file);
    }

private:
    std::string path_;
    bool mounted_ = false;
};

TEST(Safety, a_full_file_system_leaves_every_kind_of_file_intact) {
    TempDir dir;
    SmallFileSystem disk(dir);
    if (!disk.mounted()) GTEST_SKIP() << "a small file system needs the superuser";
    TempDir fixtures;
    const std::vector<std::string> tags{"-metadata", "artist=Max Mustermann"};
    std::vector<std::string> paths{
        make_jpeg(fixtures, "Foto.jpg", kPhotoTags),
        make_pdf(fixtures, "Vertrag.pdf", 2),
        make_docx(fixtures, "Brief.docx"),
        test::make_audio(fixtures, "Lied.mp3", tags),
        test::make_video(fixtures, "Film.mkv", {"-metadata", "title=Max", "-c:v", "mpeg4"}),
        test::make_video(fixtures, "Clip.mp4", {"-metadata", "title=Max", "-c:v", "mpeg4"}),
    };
    write_file(fixtures / "Seite.html",
               "<html><head><meta name=\"author\" content=\"Max\"></head><body>x</body></html>");
    paths.push_back(fixtures / "Seite.html");
    // The fixtures are built elsewhere and copied over while there is still room. Each path is
    // replaced by its place on the small disk, so the loops below work on the copies and not on
    // the fixtures.
    for (auto& path : paths) {
        std::string moved = disk / std::filesystem::path(path).filename().string();
        std::filesystem::copy_file(path, moved);
        path = moved;
    }
    // Has to come after the copying, which needs the space, and before the first cleaning, which
    // must find none.
    disk.fill();
    for (const auto& path : paths) {
        for (auto copy : {WorkOnCopy::No, WorkOnCopy::Yes}) {
            SCOPED_TRACE(path + (copy == WorkOnCopy::Yes ? ", on a copy" : ", in place"));
            std::string before = read_file(path);
            auto result = clean(path, copy);
            EXPECT_FALSE(result.ok);
            ASSERT_TRUE(result.error.has_value());
            EXPECT_NE(result.error->find("kein Speicherplatz mehr frei"), std::string::npos)
                << *result.error;
            // Two openings are allowed, because on a copy the space may already be missing for the
            // copy itself, before any cleaning starts.
            EXPECT_TRUE(result.error->starts_with(kNotCleaned) ||
                        result.error->starts_with("Kopie fehlgeschlagen: "))
                << *result.error;
            // The name of the private working folder means nothing to the user and must not show
            // up in the message.
            EXPECT_EQ(result.error->find(".blanko-"), std::string::npos) << *result.error;
            EXPECT_EQ(read_file(path), before);
        }
    }
    // Checked once after all the runs: a temporary file or a "_clean" copy from any of them would
    // stand in this list. The empty name gives the disk's own folder.
    EXPECT_EQ(folder_entries(disk / ""),
              (std::vector<std::string>{"Brief.docx", "Clip.mp4", "Film.mkv", "Foto.jpg", "Füllung",
                                        "Lied.mp3", "Seite.html", "Vertrag.pdf"}));
}

// Tests compare whole folder listings with these three names, so a kind added here has to be added
// to those lists as well.
std::vector<std::string> three_kinds(const TempDir& dir) {
    return {make_jpeg(dir, "Foto.jpg", kPhotoTags), make_pdf(dir, "Vertrag.pdf", 2),
            make_docx(dir, "Brief.docx")};
}

TEST(Safety, two_cleanings_of_one_file_at_once_lose_nothing) {
    TempDir dir;
    for (const auto& path : three_kinds(dir)) {
        SCOPED_TRACE(path);
        // Two programs, as with two windows or the window and blanko-cli.
        std::vector<std::expected<ProcessOutput, std::string>> outputs(2);
        // The two output slots exist before the threads start, and each thread writes only to its
        // own. The vector does not grow meanwhile, so the references stay valid.
        std::vector<std::thread> runs;
        for (auto& output : outputs)
            runs.emplace_back([&] {
                output = run_process({.program = BLANKO_CLI, .arguments = {"clean", path}});
            });
        // Both threads have to end before the outputs are read, and a std::thread destroyed
        // without being joined would end the whole program.
        for (auto& run : runs) run.join();
        // The run that comes second has to succeed too: finding the file in use, or already
        // cleaned, is no failure here.
        for (const auto& output : outputs) {
            ASSERT_TRUE(output.has_value());
            EXPECT_EQ(output->exit_status, 0) << output->standard_output;
        }
        expect_cleaned(path);
    }
    EXPECT_EQ(folder_entries(dir.path()),
              (std::vector<std::string>{"Brief.docx", "Foto.jpg", "Vertrag.pdf"}));
}

TEST(Safety, a_second_cleaning_that_waits_too_long_says_that_the_file_is_busy) {
    TempDir dir;
    std::string path = make_jpeg(dir, "Foto.jpg", kPhotoTags);
    // The lock lives as long as this object, which is to the end of the test. The second request
    // comes from the same process, so the lock has to shut out a second holder there as well, not
    // just another program.
    auto held = FileLock::acquire(path);
    ASSERT_TRUE(held.has_value());
    // A limit of 200 milliseconds replaces the usual waiting time, so the test need not sit that
    // out.
    auto second = FileLock::acquire(path, std::chrono::milliseconds(200));
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(failure_message(second.error()),
              "Die Datei wird gerade von einem anderen Blanko-Vorgang bereinigt; bitte später "
              "noch einmal versuchen");
}

TEST(Safety, leftovers_and_links_planted_at_every_temporary_name_are_never_followed) {
    for (auto copy : {WorkOnCopy::No, WorkOnCopy::Yes}) {
        TempDir dir;
        std::string victim = dir / "fremd.txt";
        write_file(victim, "eine Datei, die der Nutzer schreiben darf");
        // Gives the permission bits a known value, so that a chmod that went through one of the
        // links would show at the end, even if the content had stayed the same.
        ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
        std::filesystem::create_directory(dir / "fremder-ordner");
        write_file(dir / "fremder-ordner/inhalt.txt", "bleibt");
        for (const auto& path : three_kinds(dir)) {
            SCOPED_TRACE(path + (copy == WorkOnCopy::Yes ? ", on a copy" : ", in place"));
            auto name = std::filesystem::path(path).filename().string();
            // The fixed names of earlier versions and ExifTool's own, a stale
            // private folder, one that is a link to a folder, and the copy's name.
            for (std::string_view suffix : {".bloffice-tmp", ".blgs-tmp", "_exiftool_tmp"})
                std::filesystem::create_symlink(victim, path + std::string(suffix));
            // For "Foto.jpg" this makes ".Foto.jpg.blanko-abcdef", a folder that looks like the
            // leftover of an interrupted run.
            std::filesystem::create_directory(dir / ("." + name + ".blanko-abcdef"));
            write_file(dir / ("." + name + ".blanko-abcdef/exiftool.jpg"), "halb");
            std::filesystem::create_directory_symlink(dir / "fremder-ordner",
                                                      dir / ("." + name + ".blanko-ghijkl"));
            auto stem = std::filesystem::path(path).stem().string();
            auto extension = std::filesystem::path(path).extension().string();
            // The name a copy would normally get is taken by a link. Writing through it would
            // overwrite the other file, whose content is compared after the loop.
            std::filesystem::create_symlink(victim, dir / (stem + "_clean" + extension));

            auto result = clean(path, copy);
            EXPECT_TRUE(result.ok) << result.error.value_or("");
            expect_cleaned(result.output.value_or(path));
            // Removed by the test because it only blocks the copy's name. If the copy ended up
            // under this very name, the next line finds nothing to remove, which
            // std::filesystem::remove does not treat as an error.
            std::filesystem::remove(dir / (stem + "_clean" + extension));
            if (result.output) std::filesystem::remove(*result.output);
        }
        EXPECT_EQ(read_file(victim), "eine Datei, die der Nutzer schreiben darf");
        EXPECT_EQ(test::read_file(dir / "fremder-ordner/inhalt.txt"), "bleibt");
        EXPECT_EQ(permission_bits(victim), 0600u);
        // The test itself removed only the "_clean" link and the copy. The links with the three
        // suffixes, the stale folder and the link to the folder must therefore have been cleared
        // by the cleaning, while the folder behind that link is still there.
        EXPECT_EQ(folder_entries(dir.path()),
                  (std::vector<std::string>{"Brief.docx", "Foto.jpg", "Vertrag.pdf", "fremd.txt",
                                            "fremder-ordner"}));
    }
}

TEST(Safety, a_link_to_a_photo_has_the_photo_cleaned_and_stays_a_link) {
    TempDir dir;
    std::filesystem::create_directory(dir / "Fotos");
    std::string photo = make_jpeg(dir, "Fotos/Urlaub.jpg", kPhotoTags);
    std::string link = dir / "Verknüpfung.jpg";
    // The target is relative to the link's own folder. It is compared as text further down, so a
    // link rewritten with an absolute path would fail the test.
    std::filesystem::create_symlink("Fotos/Urlaub.jpg", link);

    // The copy comes first, while the photo still holds its tags. After a cleaning in place there
    // would be nothing left for this half to prove.
    auto copied = clean(link, WorkOnCopy::Yes);
    EXPECT_TRUE(copied.ok) << copied.error.value_or("");
    EXPECT_EQ(copied.output, dir / "Verknüpfung_clean.jpg");
    expect_cleaned(dir / "Verknüpfung_clean.jpg");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "Verknüpfung_clean.jpg"));

    auto result = clean(link);
    EXPECT_TRUE(result.ok) << result.error.value_or("");
    // The result speaks of the path the user gave, not of the photo it leads to.
    EXPECT_EQ(result.path, link);
    EXPECT_EQ(result.name, "Verknüpfung.jpg");
    EXPECT_EQ(result.output, std::nullopt);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), "Fotos/Urlaub.jpg");
    expect_cleaned(photo);
    // The photo lies in another folder than the link, so leftovers have to be looked for there
    // too.
    EXPECT_EQ(folder_entries(dir / "Fotos"), std::vector<std::string>{"Urlaub.jpg"});
}

TEST(Safety, owner_group_and_permission_bits_are_kept_when_the_run_may_set_them) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser may give a file away";
    for (auto copy : {WorkOnCopy::No, WorkOnCopy::Yes}) {
        TempDir dir;
        for (const auto& path : three_kinds(dir)) {
            SCOPED_TRACE(path + (copy == WorkOnCopy::Yes ? ", on a copy" : ", in place"));
            // Owner and group get different numbers, so that a mix-up of the two would be noticed.
            ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
            ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
            auto result = clean(path, copy);
            ASSERT_TRUE(result.ok) << result.error.value_or("");
            struct stat info;
            ASSERT_EQ(::stat(result.output.value_or(path).c_str(), &info), 0);
            EXPECT_EQ(info.st_uid, 4321u);
            EXPECT_EQ(info.st_gid, 4322u);
            // st_mode also holds the file type, and the mask keeps only the permission bits with
            // setuid, setgid and sticky.
            EXPECT_EQ(info.st_mode & 07777, 0640u);
        }
    }
}

TEST(Safety, what_is_not_a_regular_file_is_refused_at_once) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "x.jpg").c_str(), 0600), 0);
    int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{.sun_family = AF_UNIX};
    std::string socket_path = dir / "s.jpg";
    // Copies one byte less than the field holds. The designated initializer has zeroed the rest of
    // the structure, so the path ends with a zero whatever its length.
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::string photo = make_jpeg(dir, "Foto.jpg", kPhotoTags);
    // The last path holds a zero byte after the name of a real photo. A C call stops reading there
    // and would reach Foto.jpg, so such a path has to be refused before it gets that far.
    const std::vector<std::pair<std::string, std::string>> cases{
        {dir / "x.jpg", "keine gewöhnliche Datei, sondern eine benannte Pipe (FIFO)"},
        {"/dev/zero", "keine gewöhnliche Datei, sondern ein Zeichengerät"},
        {socket_path, "keine gewöhnliche Datei, sondern ein Socket"},
        {dir / "Ordner.jpg", "keine gewöhnliche Datei, sondern ein Ordner"},
        {photo + std::string(1, '\0') + ".jpg",
         "Der Pfad enthält ein Nullzeichen und kann keine Datei bezeichnen"},
    };
    std::filesystem::create_directory(dir / "Ordner.jpg");
    // Listed only after the folder and the photo exist, so the comparison at the end shows nothing
    // but what the refused cleanings added.
    auto names = folder_entries(dir.path());
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        // Opening a FIFO for reading normally waits for a writer, and /dev/zero never ends, so
        // without a look at the file type first these cases could hang instead of failing.
        EXPECT_EQ(clean(path).error, "Metadaten nicht lesbar: " + reason);
        EXPECT_EQ(clean(path, WorkOnCopy::Yes).error, "Kopie fehlgeschlagen: " + reason);
    }
    EXPECT_EQ(folder_entries(dir.path()), names);
    ::close(listening);
}

// blanko-cli started without waiting for it, its output dropped.
pid_t start_cleaning(const std::string& path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // posix_spawn wants pointers to writable characters. They point into these strings, which
    // therefore have to stay alive and unchanged until the call, and the list has to end with a
    // null pointer.
    std::vector<std::string> texts{BLANKO_CLI, "clean", path};
    std::vector<char*> argv;
    for (auto& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ::posix_spawn(&pid, BLANKO_CLI, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The caller has to collect the process with waitpid, or it stays behind as a zombie.
    return pid;
}

// The processes whose command line names something in `folder`.
std::vector<std::string> processes_using(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        // Under /proc only the entries made of digits alone are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // The arguments in cmdline are separated by zero bytes. std::string keeps them, so the
        // search reaches every argument and not just the program's name.
        std::string command_line = read_file(entry.path() / "cmdline");
        // In stat the state follows the program's name in brackets, so ") Z " marks a zombie: it
        // has ended and can no longer touch a file.
        std::string state = read_file(entry.path() / "stat");
        if (command_line.find(folder) != std::string::npos &&
            state.find(") Z ") == std::string::npos)
            found.push_back(name + ": " + command_line);
    }
    return found;
}

// Six seconds at 25 pictures a second make 150 frames, at a high quality setting. Tests that want
// the shared fixture instead call test::make_video with its namespace.
std::string make_video(const TempDir& dir) {
    std::string path = dir / "Film.mp4";
    run_ok("/usr/bin/ffmpeg",
           {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=1280x720:rate=25", "-t", "6", "-c:v",
            "mpeg4", "-q:v", "1", "-metadata", "artist=Max Mustermann", path});
    return path;
}

std::string make_large_docx(const TempDir& dir) {
    std::string path = make_docx(dir, "Bericht.docx");
    // 24 << 20 is 25,165,824 bytes. The fixed seed gives the same noise in every run.
    std::string noise(24 << 20, '\0');
    std::mt19937 random(7);
    for (auto& byte : noise) byte = static_cast<char>(random());
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), 0, &error);
    // The last argument 0 tells libzip not to free the buffer. It is read only when zip_close
    // writes the archive, so noise has to live until then.
    zip_int64_t index = zip_file_add(archive, "word/media/bild.bin",
                                     zip_source_buffer(archive, noise.data(), noise.size(), 0), 0);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    EXPECT_EQ(zip_close(archive), 0);
    return path;
}

TEST(Safety, a_kill_at_any_moment_leaves_the_file_old_or_cleaned_and_nothing_after_the_next_run) {
    TempDir fixtures;
    const std::vector<std::string> originals{make_pdf(fixtures, "Vertrag.pdf", 120),
                                             make_video(fixtures), make_large_docx(fixtures)};
    // The moments differ from one run of the test to the next; the trace names the delay, so a
    // failure can be tried again with the same timing.
    std::mt19937 random(std::random_device{}());
    for (const auto& original : originals) {
        const std::string bytes = read_file(original);
        const auto name = std::filesystem::path(original).filename().string();
        // 0 stands for a file without pages and switches the page count off further down.
        const int pages = name.ends_with(".pdf") ? test::pdf_pages(original) : 0;
        TempDir dir;
        const std::string path = dir / name;
        // One whole run tells how long the cleaning takes.
        write_file(path, bytes);
        auto started = std::chrono::steady_clock::now();
        int status = 0;
        ::waitpid(start_cleaning(path), &status, 0);
        // Measured on this machine and for this file, because the points of the kills are shares
        // of this time.
        auto whole = std::chrono::steady_clock::now() - started;
        ASSERT_EQ(WEXITSTATUS(status), 0) << name;
        for (int attempt = 0; attempt < 3; ++attempt) {
            write_file(path, bytes);
            // Spread over the run: early, middle, late, each at a random point.
            std::uniform_real_distribution<double> within(attempt / 3.0, (attempt + 1) / 3.0);
            // If the whole run takes 900 ms, attempt 0 is killed between 0 and 300 ms, attempt 1
            // between 300 and 600, and attempt 2 between 600 and 900.
            auto delay =
                std::chrono::duration_cast<std::chrono::microseconds>(whole * within(random));
            SCOPED_TRACE(name + " killed after " + std::to_string(delay.count() / 1000) + " ms");
            pid_t cleaning = start_cleaning(path);
            std::this_thread::sleep_for(delay);
            ::kill(cleaning, SIGKILL);
            ::waitpid(cleaning, nullptr, 0);

            // SIGKILL ends only the one process, and tools it started may run on for a moment.
            // They get up to 100 times 20 ms, about two seconds, to go away, since a later write
            // of theirs would disturb the checks.
            std::vector<std::string> left;
            for (int i = 0; i < 100; ++i) {
                left = processes_using(dir.path().string());
                if (left.empty()) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // left.front() is evaluated only when the check fails, so an empty list is never asked
            // for its first element.
            EXPECT_TRUE(left.empty()) << left.front();
            // Unchanged bytes are fine, as the kill came before the result was in place. Any
            // difference means the file has to be the complete result, with as many pages as
            // before in a PDF.
            if (read_file(path) != bytes) {
                expect_cleaned(path);
                if (pages > 0) {
                    EXPECT_EQ(test::pdf_pages(path), pages);
                }
            }
            ::waitpid(start_cleaning(path), &status, 0);
            EXPECT_EQ(WEXITSTATUS(status), 0);
            expect_cleaned(path);
            // Whatever the killed run left beside the file has to be cleared by the run after it,
            // and not only by a run that ended normally.
            EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{name});
        }
    }
}

// Whether a private folder beside the file holds the journal of a write
// into the file itself that a killed run left.
bool journal_left(const TempDir& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename().string().find(".blanko-") != std::string::npos &&
            std::filesystem::exists(entry.path() / "journal"))
            return true;
    // Without a journal the file has to be either old or cleaned, which the caller then checks.
    return false;
}

TEST(Safety, a_kill_while_a_file_with_other_names_is_written_is_finished_by_the_next_run) {
    TempDir fixtures;
    const std::string bytes = read_file(make_video(fixtures));
    TempDir dir;
    const std::string path = dir / "Film.mp4";
    const std::string other = dir / "Film-Verweis.mp4";
    write_file(path, bytes);
    // A hard link gives one file two names. Replacing the file by a rename would leave the second
    // name with the old, uncleaned content.
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    struct stat linked;
    ASSERT_EQ(::stat(path.c_str(), &linked), 0);
    auto started = std::chrono::steady_clock::now();
    int status = 0;
    ::waitpid(start_cleaning(path), &status, 0);
    auto whole = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Written into the same file, so that both names stay one file.
        write_file(path, bytes);
        // Late in the run, where the result is written into the file.
        std::uniform_real_distribution<double> within(0.6 + attempt * 0.1, 0.7 + attempt * 0.15);
        // The windows are 0.6 to 0.7, 0.7 to 0.85 and 0.8 to 1.0 of the whole run: with 1000 ms,
        // attempt 1 is killed between 700 and 850 ms.
        auto delay = std::chrono::duration_cast<std::chrono::microseconds>(whole * within(random));
        SCOPED_TRACE("killed after " + std::to_string(delay.count() / 1000) + " ms");
        pid_t cleaning = start_cleaning(path);
        std::this_thread::sleep_for(delay);
        ::kill(cleaning, SIGKILL);
        ::waitpid(cleaning, nullptr, 0);
        // Waits as long as the test before does, but processes still there afterwards are not
        // counted as a failure here.
        for (int i = 0; i < 100 && !processes_using(dir.path().string()).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Old, cleaned, or half written with the journal that finishes it.
        if (read_file(path) != bytes && !journal_left(dir)) expect_cleaned(path);
        ::waitpid(start_cleaning(path), &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        // Read through the name that was not given to the cleaning, which shows that the result
        // reached the shared file.
        expect_cleaned(other);
        EXPECT_EQ(read_file(other), read_file(path));
        struct stat now;
        ASSERT_EQ(::stat(other.c_str(), &now), 0);
        // The inode number from before the first cleaning must still be there, so neither the
        // killed run nor the one that finished its work put a new file in place.
        EXPECT_EQ(now.st_ino, linked.st_ino);
        EXPECT_EQ(folder_entries(dir.path()),
                  (std::vector<std::string>{"Film-Verweis.mp4", "Film.mp4"}));
    }
}

// A DOCX whose core.xml inflates from a megabyte to a gigabyte, written by
// hand so that the gigabyte never has to be held: one entry, deflated.
std::string make_inflating_docx(const TempDir& dir) {
    std::string path = dir / "Bombe.docx";
    std::ofstream out(path, std::ios::binary);
    const std::string name = "docProps/core.xml";
    const std::string head =
        R"(<?xml version="1.0"?><cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:creator>Max</dc:creator><dc:description>)";
    const std::string tail = "</dc:description></cp:coreProperties>";
    // Writes the lowest byte first, as ZIP wants its numbers: little(20, 2) puts out 14 00 in
    // hexadecimal.
    auto little = [&](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    // The local header and the central directory's entry share their middle part. The central one
    // has one more version field in front and further fields between the lengths and the name.
    auto header = [&](std::uint32_t signature, bool central, std::uint32_t crc,
                      std::uint32_t compressed, std::uint32_t size) {
        little(signature, 4);
        if (central) little(20, 2);
        little(20, 2), little(0, 2), little(8, 2), little(0, 2), little(0x21, 2);
        little(crc, 4), little(compressed, 4), little(size, 4);
        little(name.size(), 2), little(0, 2);
        if (central) little(0, 2), little(0, 2), little(0, 2), little(0, 4), little(0, 4);
        out << name;
    };
    header(0x04034b50, false, 0, 0, 0);  // sizes follow once known: rewritten below
    z_stream stream{};
    // The negative window size makes zlib write bare deflate data without its own header and
    // checksum, as a ZIP entry needs it. Level 1 is the fastest.
    deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // One mebibyte that is fed 1024 times, so the memory needed here stays at about that size
    // while the entry grows to 1 GiB plus head and tail, which still fits into 32 bits.
    std::string chunk(1 << 20, 'A'), buffer(1 << 16, '\0');
    std::uint32_t crc = 0, size = 0, compressed = 0;
    // The checksum and size are taken from the plain data, and compressed counts what was really
    // written. Once deflate leaves room in the buffer it has nothing more to hand out for this
    // input, so the loop ends.
    auto feed = [&](const std::string& data, int flush) {
        crc = static_cast<std::uint32_t>(
            crc32(crc, reinterpret_cast<const Bytef*>(data.data()), data.size()));
        size += static_cast<std::uint32_t>(data.size());
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        stream.avail_in = static_cast<uInt>(data.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, flush);
            auto produced = buffer.size() - stream.avail_out;
            out.write(buffer.data(), static_cast<std::streamsize>(produced));
            compressed += static_cast<std::uint32_t>(produced);
        } while (stream.avail_out == 0);
    };
    feed(head, Z_NO_FLUSH);
    for (int i = 0; i < 1024; ++i) feed(chunk, Z_NO_FLUSH);
    feed(tail, Z_FINISH);
    deflateEnd(&stream);
    // The position right after the compressed data, which the end record has to name as the start
    // of the central directory.
    auto central_start = static_cast<std::uint32_t>(out.tellp());
    header(0x02014b50, true, crc, compressed, size);
    auto central_size = static_cast<std::uint32_t>(out.tellp()) - central_start;
    little(0x06054b50, 4), little(0, 2), little(0, 2), little(1, 2), little(1, 2);
    little(central_size, 4), little(central_start, 4), little(0, 2);
    // Byte 14 is where the checksum starts in the local header: 4 bytes of signature and five
    // fields of 2. The central directory is already written, so only the three zeros put down at
    // first are replaced.
    out.seekp(14);
    little(crc, 4), little(compressed, 4), little(size, 4);
    // The stream is closed when the function returns, which writes out what it still buffers
    // before the caller opens the file.
    return path;
}

TEST(Safety, a_property_part_inflating_to_a_gigabyte_costs_neither_gigabytes_nor_a_huge_answer) {
    TempDir dir;
    std::string bomb = make_inflating_docx(dir);
    // A precondition of the test: the file has to be small on disk, so that its size alone gives
    // no hint of what it inflates to.
    ASSERT_LT(std::filesystem::file_size(bomb), 8u << 20);
    auto reports = read_metadata(AppHandle{}, {bomb}, road_knowledge());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_LT(to_json(reports).size(), 1u << 20);
    EXPECT_EQ(reports[0].error,
              "Metadaten nicht lesbar: ExifTool brauchte mehr Arbeitsspeicher als erlaubt (die "
              "Datei ist ungewöhnlich groß oder bösartig gebaut)");
    rusage children{};
    ::getrusage(RUSAGE_CHILDREN, &children);
    // Linux counts ru_maxrss in kilobytes, so the limit is 1 GiB. The value belongs to the largest
    // single child waited for and is not a sum, and it includes children from tests run earlier in
    // the same process.
    EXPECT_LT(children.ru_maxrss, 1L << 20) << "kilobytes at most in any tool so far";
}

}  // namespace
}  // namespace blanko
