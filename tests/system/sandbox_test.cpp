#include "system/sandbox.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <memory>

#include "support/test_support.h"
#include "system/exiftool_session.h"
#include "system/process.h"

namespace blanko {
namespace {

using test::read_file;
using test::real_tools;
using test::TempDir;
using test::write_file;

#define SKIP_WITHOUT_LANDLOCK() \
    if (landlock_version() < 1) GTEST_SKIP() << "this system offers no Landlock"

// A folder as the pipeline lays it out: the user's file and, beside it, a
// secret of another file, and the private folder a tool writes into.
struct Layout {
    TempDir dir;
    std::string file = dir / "Foto.jpg";
    std::string secret = dir / "geheim.txt";
    std::string private_folder = dir / ".Foto.jpg.blanko-test";
    std::shared_ptr<const Sandbox> sandbox;

    Layout() {
        write_file(file, "Inhalt des Fotos");
        write_file(secret, "Kennwort 1234");
        std::filesystem::create_directory(private_folder);
        sandbox = std::make_shared<const Sandbox>(
            Sandbox{.read_only = {file}, .read_write = {private_folder}});
    }
};

// Perl stands in for a tool that a hostile file has taken over: it tries
// each thing and says what worked.
ProcessSpec attempt(const std::string& script, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-e", script});
    return ProcessSpec{.program = "/usr/bin/perl", .arguments = std::move(arguments)};
}

constexpr std::string_view kTries = R"(
    my ($file, $secret, $folder, $beside, $elsewhere) = @ARGV;
    sub can_read { open(my $f, '<', $_[0]) or return 0; my $line = <$f>; return defined $line }
    sub can_write { open(my $f, '>', $_[0]) or return 0; print $f "x"; close $f or return 0; 1 }
    print "file:", can_read($file), "\n";
    print "secret:", can_read($secret), "\n";
    print "folder:", can_write("$folder/result"), "\n";
    print "beside:", can_write($beside), "\n";
    print "elsewhere:", can_write($elsewhere), "\n";
    print "overwrite:", can_write($file), "\n";
    print "list:", (opendir(my $d, $beside =~ s{/[^/]*$}{}r) ? 1 : 0), "\n";
)";

TEST(Sandbox, a_tool_reads_its_file_and_writes_its_private_folder_and_nothing_else) {
    SKIP_WITHOUT_LANDLOCK();
    Layout layout;
    TempDir other;
    const std::vector<std::string> arguments{layout.file, layout.secret, layout.private_folder,
                                             layout.dir / "daneben.txt", other / "anderswo.txt"};
    ProcessSpec process = attempt(std::string(kTries), arguments);
    process.sandbox = layout.sandbox;
    auto output = run_process(process);
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_EQ(output->standard_output,
              "file:1\nsecret:0\nfolder:1\nbeside:0\nelsewhere:0\noverwrite:0\nlist:0\n")
        << output->standard_error;
    EXPECT_FALSE(std::filesystem::exists(layout.dir / "daneben.txt"));
    EXPECT_FALSE(std::filesystem::exists(other / "anderswo.txt"));
    EXPECT_EQ(read_file(layout.file), "Inhalt des Fotos");

    // The same tries without a sandbox all succeed: the rules made the difference.
    auto free = run_process(attempt(std::string(kTries), arguments));
    ASSERT_TRUE(free.has_value()) << free.error();
    EXPECT_EQ(free->standard_output,
              "file:1\nsecret:1\nfolder:1\nbeside:1\nelsewhere:1\noverwrite:1\nlist:1\n");
}

TEST(Sandbox, a_tool_reaches_no_network) {
    SKIP_WITHOUT_LANDLOCK();
    if (landlock_version() < 4) GTEST_SKIP() << "this system's Landlock has no network rules";
    // A port on this machine that listens, so that only the sandbox can refuse.
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string port = std::to_string(ntohs(address.sin_port));

    Layout layout;
    ProcessSpec process = attempt(R"(
        use IO::Socket::INET;
        print IO::Socket::INET->new(PeerAddr => '127.0.0.1', PeerPort => $ARGV[0]) ? 1 : 0;
    )",
                                  {port});
    auto free = run_process(process);
    process.sandbox = layout.sandbox;
    auto confined = run_process(process);
    ::close(listener);
    ASSERT_TRUE(free.has_value() && confined.has_value());
    EXPECT_EQ(free->standard_output, "1");
    EXPECT_EQ(confined->standard_output, "0") << confined->standard_error;
}

// ExifTool, told by a file's cleaning to write its result elsewhere, cannot;
// into the private folder it can, and the result is the same as without.
TEST(Sandbox, exiftool_writes_only_into_the_private_folder) {
    SKIP_WITHOUT_LANDLOCK();
    Layout layout;
    test::make_jpeg(layout.dir, "Foto.jpg", {"-Artist=Max Mustermann"});
    for (const auto& [output, allowed] : std::vector<std::pair<std::string, bool>>{
             {layout.dir / "Kopie.jpg", false}, {layout.private_folder + "/exiftool.jpg", true}}) {
        ProcessSpec exiftool = real_tools().exiftool();
        exiftool.arguments.insert(exiftool.arguments.end(), {"-all=", "-o", output, layout.file});
        exiftool.sandbox = layout.sandbox;
        auto finished = run_process(exiftool);
        ASSERT_TRUE(finished.has_value()) << finished.error();
        EXPECT_EQ(finished->exit_status == 0, allowed)
            << output << ": " << finished->standard_error;
        EXPECT_EQ(std::filesystem::exists(output), allowed) << output;
    }
}

// A warm ExifTool of a call that only reads reads the call's files; one of
// another folder is closed to it, and it writes nowhere. A reading that
// names other rules of its own (a part a road unpacked) runs on its own.
TEST(Sandbox, a_reading_session_reads_only_the_files_of_its_call) {
    SKIP_WITHOUT_LANDLOCK();
    Layout layout;
    test::make_jpeg(layout.dir, "Foto.jpg", {"-Artist=Max Mustermann"});
    TempDir other;
    std::string outside = test::make_jpeg(other, "Fremd.jpg", {"-Artist=Erika Musterfrau"});
    auto reading = std::make_shared<const Sandbox>(Sandbox{.read_only = {layout.file}});
    SessionRunner runner(real_tools().exiftool(), start_exiftool_session, run_process, reading);

    auto read = [&](const std::string& path, const std::string& allowed) {
        ProcessSpec exiftool = real_tools().exiftool();
        exiftool.arguments.insert(exiftool.arguments.end(), {"-j", "-Artist", path});
        exiftool.sandbox = std::make_shared<const Sandbox>(Sandbox{.read_only = {allowed}});
        auto output = runner.run(exiftool);
        return output ? output->standard_output : output.error();
    };
    EXPECT_NE(read(layout.file, layout.file).find("Max Mustermann"), std::string::npos);
    EXPECT_EQ(read(outside, layout.file).find("Erika Musterfrau"), std::string::npos);
    EXPECT_NE(read(outside, other.path().string()).find("Erika Musterfrau"), std::string::npos);
    runner.close();
}

TEST(Sandbox, a_tool_over_its_processor_time_is_ended_and_marked) {
    ProcessSpec spin{.program = "/usr/bin/perl",
                     .arguments = {"-e", "1 while 1"},
                     .cpu_limit = std::chrono::seconds(1)};
    auto output = run_process(spin);
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_TRUE(output->over_cpu_limit);
    EXPECT_FALSE(output->stalled);
    EXPECT_EQ(output->exit_status, -1);
    // A small file's share is a minute; a large one's grows with its size.
    EXPECT_EQ(processor_time_share("/nonexistent"), std::chrono::minutes(1));
}

}  // namespace
}  // namespace blanko
