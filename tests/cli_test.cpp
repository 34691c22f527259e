// blanko-cli as a person or a script uses it: the real program, its exit
// statuses and its German lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

extern char** environ;

namespace blanko {
namespace {

using test::TempDir;

struct CliRun {
    int status;
    std::string out, err;
};

// Waits for the program to end. Its standard error is captured and no terminal, so the progress
// line stays silent and err can be compared exactly.
CliRun cli(const std::vector<std::string>& arguments) {
    auto finished = run_process(ProcessSpec{.program = BLANKO_CLI, .arguments = arguments});
    EXPECT_TRUE(finished.has_value());
    // EXPECT does not leave the function, so the empty result needs its own way out; -1 matches no
    // exit status and fails the caller's comparison.
    if (!finished) return {-1, "", ""};
    return {finished->exit_status, finished->standard_output, finished->standard_error};
}

TEST(Cli, exit_statuses_are_0_on_success_1_on_a_failed_command_and_2_on_a_wrong_call) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;  // standard error, exactly
    };
    // usage_error adds this line. The unknown command `lesen` comes without it, because invoke
    // prints that message itself.
    const std::string hint = "\"blanko-cli --help\" zeigt die Aufrufe.\n";
    // The line between 1 and 2 is whether the command ran: {} is valid JSON and read_metadata
    // itself refuses it, while {paths stops at the parser before a command is run.
    const std::vector<Case> cases{
        {{"invoke", "read_metadata", R"({"paths":[]})"}, 0, ""},
        {{"invoke", "pick_files"}, 1, "Die Dateiauswahl gibt es nur im Programmfenster.\n"},
        {{"invoke", "read_metadata", "{}"},
         1,
         "ungültiges Argument `paths` für Befehl `read_metadata`: der Schlüssel fehlt\n"},
        {{"invoke", "lesen"}, 2, "Befehl `lesen` nicht gefunden\n"},
        {{"invoke", "read_metadata", "{paths"},
         2,
         "blanko-cli: das Argument ist kein gültiges JSON\n" + hint},
        {{"invoke"},
         2,
         "blanko-cli: invoke erwartet BEFEHL und höchstens ein JSON-Argument\n" + hint},
        {{}, 2, "blanko-cli: kein Befehl angegeben\n" + hint},
        {{"putzen"}, 2, "blanko-cli: unbekannter Befehl putzen\n" + hint},
        {{"inspect"}, 2, "blanko-cli: inspect erwartet mindestens einen Pfad\n" + hint},
        {{"clean", "--schnell", "a.jpg"}, 2, "blanko-cli: unbekannte Option --schnell\n" + hint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
        auto run = cli(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
    }
    auto help = cli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Aufruf:\n  blanko-cli inspect [--json] PFAD...\n"))
        << help.out;
}

TEST(Cli, inspect_and_clean_speak_german_about_each_file) {
    TempDir dir;
    auto photo =
        test::make_jpeg(dir, "Foto.jpg", {"-Artist=Erika Mustermann", "-Make=Beispielkamera"});

    auto inspected = cli({"inspect", photo});
    EXPECT_EQ(inspected.status, 0);
    EXPECT_NE(inspected.out.find(photo + "\n  Private Metadaten ("), std::string::npos)
        << inspected.out;
    EXPECT_NE(inspected.out.find("    IFD0 · Artist: Erika Mustermann\n"), std::string::npos);
    EXPECT_NE(inspected.out.find("  Technische Einträge: "), std::string::npos);

    // The folder is named, not the photo, so this also goes through the expansion of folders; the
    // copy is made beside the original.
    auto cleaned = cli({"clean", "--copy", dir.path().string()});
    EXPECT_EQ(cleaned.status, 0);
    auto copy = dir / "Foto_clean.jpg";
    EXPECT_NE(cleaned.out.find(photo + "\n  Bereinigte Kopie: " + copy + "\n  "), std::string::npos)
        << cleaned.out;
    EXPECT_NE(cleaned.out.find(" Felder entfernt\n  Keine privaten Metadaten mehr.\n"),
              std::string::npos)
        << cleaned.out;

    // Reads the copy afresh, so the check does not rest on what the cleaning said about its own
    // result.
    auto clean_again = cli({"inspect", copy});
    EXPECT_NE(clean_again.out.find("  Keine privaten Metadaten gefunden.\n"), std::string::npos)
        << clean_again.out;
    // A path named directly that leads to no file is a failed file, said in words.
    auto missing = cli({"clean", (dir / "fehlt.jpg")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, dir / "fehlt.jpg" +
                               "\n  Fehler: Metadaten nicht lesbar: Datei nicht gefunden (No such "
                               "file or directory (os error 2))\n");
    // A folder without files gives an empty list, which is reported but is no failure, unlike the
    // missing file above.
    std::filesystem::create_directory(dir / "leer");
    auto nothing = cli({"clean", (dir / "leer")});
    EXPECT_EQ(nothing.status, 0);
    EXPECT_EQ(nothing.out, "Keine unterstützten Dateien gefunden.\n");
}

// Returns without waiting, so the test can send a signal while the program works; the caller must
// wait for the process. The arguments are taken by value because the program name is put in front
// of them.
pid_t start_cli(std::vector<std::string> arguments) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    arguments.insert(arguments.begin(), BLANKO_CLI);
    // Filled after the insertion, which may move the strings: the pointers lead into arguments and
    // must hold until the program is started. posix_spawn needs the null at the end.
    std::vector<char*> argv;
    for (auto& text : arguments) argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ::posix_spawn(&pid, BLANKO_CLI, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Whether a private folder of Blanko's beside the file holds a file yet:
// then the cleaning is under way, and a copy of the original is in it.
bool private_folder_in_use(const TempDir& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().filename().string().find(".blanko-") == std::string::npos) continue;
        // The folder may vanish between listing and looking. is_empty then returns false, which
        // alone would count as in use, so error is checked after it.
        std::error_code error;
        if (!std::filesystem::is_empty(entry.path(), error) && !error) return true;
    }
    return false;
}

TEST(Cli, a_signal_ends_a_cleaning_after_removing_its_private_folder_and_leaves_the_file) {
    TempDir fixtures;
    const std::string video = fixtures / "Film.mp4";
    // Large enough that the cleaning still runs when the signal comes.
    test::run_ok("/usr/bin/ffmpeg",
                 {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=1280x720:rate=25", "-t", "10",
                  "-c:v", "mpeg4", "-q:v", "1", "-metadata", "artist=Max Mustermann", video});
    // Kept in memory so that each of the six rounds, three signals with and without a copy, starts
    // from a fresh file and compares with the same bytes.
    const std::string bytes = test::read_file(video);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        for (bool on_copy : {false, true}) {
            SCOPED_TRACE(std::string(::strsignal(signal_number)) + (on_copy ? ", copy" : ""));
            TempDir dir;
            const std::string path = dir / "Film.mp4";
            test::write_file(path, bytes);
            std::vector<std::string> arguments{"clean", path};
            if (on_copy) arguments.insert(arguments.begin() + 1, "--copy");
            pid_t cleaning = start_cli(arguments);
            ASSERT_GT(cleaning, 0);
            // Bounds the wait; after a minute the signal is sent anyway and the checks below
            // decide.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!private_folder_in_use(dir) && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ::kill(cleaning, signal_number);
            int status = 0;
            ASSERT_EQ(::waitpid(cleaning, &status, 0), cleaning);
            // The program must end by itself after tidying up; a death by the signal's default
            // action would fail here.
            ASSERT_TRUE(WIFEXITED(status)) << status;
            // The shell's convention: 130 for SIGINT, 143 for SIGTERM and 129 for SIGHUP.
            EXPECT_EQ(WEXITSTATUS(status), 128 + signal_number);
            // Neither the private folder nor a half-made copy may remain, with --copy as without.
            EXPECT_EQ(test::folder_entries(dir.path()), std::vector<std::string>{"Film.mp4"});
            EXPECT_EQ(test::read_file(path), bytes);
        }
    }
}

}  // namespace
}  // namespace blanko
