/*
 * Starts real child programs through run_process and checks what comes back: both output streams,
 * the exit status and the marks for a stall or cut-off output. An error value stands for a program
 * that did not start; one that fails, is killed or runs out of memory still yields a result. Most
 * commands come from perl(), with limits or environment set on the spec before the run.
 */
#include "system/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/test_support.h"

namespace blanko {
namespace {

using test::TempDir;

// Perl stands in for any program: it is there wherever ExifTool runs.
ProcessSpec perl(std::string script, std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), {"-e", std::move(script)});
    return ProcessSpec{.program = "/usr/bin/perl", .arguments = std::move(arguments)};
}

TEST(Process, arguments_arrive_one_by_one_as_given) {
    // The brackets make the empty argument visible as <>. A shell would have expanded $HOME and *
    // and split "a b". Perl stops looking for its own switches at "a b", so the -x after it goes
    // to the script.
    auto output = run_process(perl(R"(print join("|", map { "<$_>" } @ARGV))",
                                   {"a b", "", "-x", "$HOME", "*", "'\"", "ä;rm"}));
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_EQ(output->standard_output, "<a b>|<>|<-x>|<$HOME>|<*>|<'\">|<ä;rm>");
    EXPECT_EQ(output->exit_status, 0);
}

TEST(Process, standard_input_is_empty_and_the_exit_status_is_returned) {
    // Reading STDIN to its end would wait on an inherited terminal; zero lines show that the end
    // comes at once.
    auto output = run_process(perl("my @lines = <STDIN>; print scalar(@lines); exit 3"));
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_EQ(output->standard_output, "0");
    EXPECT_EQ(output->exit_status, 3);
}

TEST(Process, a_program_ended_by_a_signal_has_no_exit_status) {
    auto output = run_process(perl("kill 'KILL', $$"));
    ASSERT_TRUE(output.has_value()) << output.error();
    // -1 lies outside the 0 to 255 a program can exit with, so a kill cannot be mistaken for a
    // status.
    EXPECT_EQ(output->exit_status, -1);
}

TEST(Process, much_output_on_both_streams_is_collected_without_stalling) {
    // More than a pipe holds, on both streams, written in alternation.
    auto output = run_process(
        perl(R"($| = 1; for (1 .. 40) { print STDERR "e" x 40000; print "o" x 40000 } print "!")"));
    ASSERT_TRUE(output.has_value()) << output.error();
    // 40 rounds of 40000 bytes make 1,600,000 on each stream, and the closing "!" adds one here. A
    // reader that emptied one stream before turning to the other would leave the child blocked on
    // a full pipe.
    EXPECT_EQ(output->standard_output.size(), 1'600'001u);
    EXPECT_EQ(output->standard_error.size(), 1'600'000u);
    EXPECT_TRUE(output->standard_output.ends_with("o!"));
}

TEST(Process, the_environment_is_inherited_and_an_addition_replaces_an_inherited_value) {
    ::setenv("BLANKO_PROCESS_TEST_KEPT", "geerbt", 1);
    ::setenv("BLANKO_PROCESS_TEST_SET", "alt", 1);
    auto command = perl(R"(print "$ENV{BLANKO_PROCESS_TEST_KEPT}|$ENV{BLANKO_PROCESS_TEST_SET}")");
    command.environment = {{"BLANKO_PROCESS_TEST_SET", "neu"}};
    auto output = run_process(command);
    ::unsetenv("BLANKO_PROCESS_TEST_KEPT");
    ::unsetenv("BLANKO_PROCESS_TEST_SET");
    // Checked only after the variables are unset, because a failing ASSERT leaves the test at once
    // and later tests would inherit them.
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_EQ(output->standard_output, "geerbt|neu");
}

TEST(Process, a_program_that_cannot_start_is_said_in_words_with_the_systems_error_text) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/nonexistent/blanko-tool",
         "Programm nicht gefunden (No such file or directory (os error 2))"},
        {"blanko-no-such-tool", "Programm nicht gefunden (No such file or directory (os error 2))"},
        {"/usr/bin",
         "Programm nicht ausführbar: keine Berechtigung (Permission denied (os error 13))"},
    };
    for (const auto& [program, message] : cases) {
        auto started = run_process(ProcessSpec{.program = program});
        ASSERT_FALSE(started.has_value()) << program;
        EXPECT_EQ(started.error(), message);
    }
    // A bare name is looked up in PATH.
    auto found = run_process(ProcessSpec{.program = "perl", .arguments = {"-e", "print 7"}});
    ASSERT_TRUE(found.has_value()) << found.error();
    EXPECT_EQ(found->standard_output, "7");
}

TEST(Process, a_child_starts_in_the_given_folder_within_its_memory_bound) {
    TempDir dir;
    // The string would take 400 MiB against a bound of 256, so the "!" is never printed. Its size
    // comes in as an argument so that Perl cannot build the string while compiling, before the
    // folder is printed.
    auto output = run_process(ProcessSpec{
        .program = "/usr/bin/perl",
        .arguments =
            {"-e",
             R"($| = 1; use Cwd; print getcwd(), "|"; my $x = "a" x ($ARGV[0] << 20); print "!")",
             "400"},
        .working_directory = dir.path().string(),
        .memory_limit = std::size_t{256} << 20});
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_EQ(output->standard_output, dir.path().string() + "|");
    EXPECT_NE(output->standard_error.find("Out of memory"), std::string::npos);
    EXPECT_NE(output->exit_status, 0);
}

TEST(Process, output_past_its_limit_ends_the_child_and_is_marked_cut_short) {
    auto output = run_process(ProcessSpec{.program = "/usr/bin/perl",
                                          .arguments = {"-e", "print 'x' x 1000 while 1"},
                                          .output_limit = 100000});
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_TRUE(output->output_cut_short);
    EXPECT_EQ(output->standard_output.size(), 100000u);
}

// A killed application leaves no tool running: the child gets the
// parent-death signal.
TEST(Process, a_tool_dies_with_the_process_that_started_it) {
    TempDir dir;
    std::string pid_file = dir / "pid";
    pid_t application = ::fork();
    ASSERT_GE(application, 0);
    // The forked copy has to leave through _exit; returning would run the rest of this test and
    // the tests after it a second time.
    if (application == 0) {
        (void)run_process(perl(R"(open(my $f, ">", "$ARGV[0].new"); print $f $$; close $f;
                                 rename("$ARGV[0].new", $ARGV[0]); sleep 60)",
                               {pid_file}));
        ::_exit(0);
    }
    std::string tool_pid;
    // At most 200 waits of 25 ms, five seconds. The script writes its pid under another name and
    // renames the finished file, so a pid is never read half written.
    for (int i = 0; i < 200 && tool_pid.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        tool_pid = test::read_file(pid_file);
    }
    ASSERT_FALSE(tool_pid.empty());
    ::kill(application, SIGKILL);
    ::waitpid(application, nullptr, 0);
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        // Gone, or a zombie waiting for whoever adopted it.
        std::string state = test::read_file("/proc/" + tool_pid + "/stat");
        // The state letter follows the program's name in parentheses, hence the search for ") Z ".
        gone = state.empty() || state.find(") Z ") != std::string::npos;
    }
    EXPECT_TRUE(gone) << "the tool " << tool_pid << " outlived the application";
}

TEST(Process, a_text_holding_a_nul_byte_is_refused_before_anything_starts) {
    // Read as a C string this would end at the NUL and name /etc/hostname, a different text from
    // the one given.
    std::string cut = std::string("/etc/hostname") + '\0' + "x";
    for (auto command : {perl("print 1", {cut}), ProcessSpec{.program = cut},
                         ProcessSpec{.program = "/usr/bin/perl", .environment = {{"A", cut}}}}) {
        auto output = run_process(command);
        ASSERT_FALSE(output.has_value());
        EXPECT_EQ(output.error(), "Der Text enthält ein Nullzeichen");
    }
}

TEST(Process, a_program_that_makes_no_progress_is_killed_after_the_stall_limit) {
    // Closed outputs must not be taken for the program's end, and processor time alone does not
    // count as progress.
    const std::pair<std::string_view, std::string> cases[] = {
        {"silent", "print 'begun'; $| = 1; sleep 60"},
        {"outputs closed", "close STDOUT; close STDERR; sleep 60"},
        {"busy without reading or writing", "$| = 1; print 'x'; 1 while 1"},
    };
    for (const auto& [what, script] : cases) {
        auto command = perl(script);
        command.stall_limit = std::chrono::milliseconds(150);
        auto output = run_process(command);
        ASSERT_TRUE(output.has_value()) << output.error();
        EXPECT_TRUE(output->stalled) << what;
        EXPECT_EQ(output->exit_status, -1) << what;
    }
}

TEST(Process, time_spent_stopped_by_a_signal_is_not_taken_for_a_stall) {
    // The program stops itself for longer than the limit; a signal from
    // outside (here a second program) lets it go on.
    auto command = perl(
        "$| = 1; print 'vor'; if (fork() == 0) { select(undef, undef, undef, 0.6);"
        " kill 'CONT', getppid(); exit 0 } kill 'STOP', $$; print ' nach'");
    // The stop lasts about 0.6 seconds, three times the limit. "vor" is flushed before the fork;
    // otherwise the second program would hold a copy in its buffer and print it again on exit.
    command.stall_limit = std::chrono::milliseconds(200);
    auto output = run_process(command);
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_FALSE(output->stalled);
    EXPECT_EQ(output->standard_output, "vor nach");
}

TEST(Process, output_or_reading_counts_as_progress_however_long_the_program_runs) {
    const std::pair<std::string_view, std::string> cases[] = {
        {"output", "$| = 1; for (1 .. 12) { print '.'; select(undef, undef, undef, 0.05) }"},
        {"reading",
         "open(my $f, '<', '/dev/zero'); my $b; for (1 .. 12) { sysread($f, $b, 4096);"
         " select(undef, undef, undef, 0.05) } print 'read'"},
    };
    for (const auto& [what, script] : cases) {
        auto command = perl(script);
        // Twelve pauses of 50 ms add up to 600 ms, past the limit, while each one stays far below
        // it. The reading case prints only at the end, so until then its reads alone must count.
        command.stall_limit = std::chrono::milliseconds(500);
        auto output = run_process(command);
        ASSERT_TRUE(output.has_value()) << output.error();
        EXPECT_FALSE(output->stalled) << what;
        EXPECT_EQ(output->exit_status, 0) << what;
    }
}

TEST(Process, a_path_beginning_with_a_dash_becomes_relative_to_the_current_folder) {
    EXPECT_EQ(path_argument("-all=.jpg"), "./-all=.jpg");
    // U+2212 is the minus sign, three bytes in UTF-8, so looking for an ASCII dash alone would
    // miss it.
    EXPECT_EQ(path_argument("\u2212all=.jpg"), "./\u2212all=.jpg");
    EXPECT_EQ(path_argument("/tmp/-x.jpg"), "/tmp/-x.jpg");
    EXPECT_EQ(path_argument("a-b.jpg"), "a-b.jpg");
    // Empty stays empty, since "./" would name the current folder.
    EXPECT_EQ(path_argument(""), "");
}

}  // namespace
}  // namespace blanko
