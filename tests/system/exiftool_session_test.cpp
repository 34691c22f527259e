#include "system/exiftool_session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "reading/reading.h"
#include "reading/tag_reader.h"
#include "removal/exiftool_step.h"
#include "support/test_support.h"

namespace blanko {
namespace {

namespace fs = std::filesystem;
using test::make_docx;
using test::make_jpeg;
using test::make_pdf;
using test::read_file;
using test::real_tools;
using test::run_ok;
using test::TempDir;
using test::write_file;

// Runs the test's body in `folder`, so that relative paths reach ExifTool as
// the command line of blanko-cli would give them.
class InFolder {
public:
    // The current folder belongs to the whole process, so the old one is remembered here and put
    // back by the destructor, also when an ASSERT leaves the test early.
    explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~InFolder() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

// A WAV file of silence, written by hand: no test tool makes audio.
void write_wav(const fs::path& path) {
    // Writes a number with its lowest byte first, as RIFF wants it: le(8000, 4) is 0x1F40 and
    // gives the bytes 40 1F 00 00.
    auto le = [](std::uint32_t value, int bytes) {
        std::string text;
        for (int i = 0; i < bytes; ++i)
            text.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        return text;
    };
    std::string samples(800, '\0');
    // The RIFF size counts what follows it: 4 bytes for "WAVE", 8 + 16 for the format chunk, 8 for
    // the data header, together 36, plus 800 bytes of samples, so 836. The format is PCM, one
    // channel, 8000 samples a second of 16 bits, hence 16000 bytes a second and 2 bytes a sample.
    write_file(path, "RIFF" + le(36 + samples.size(), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) +
                         le(1, 2) + le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2) + "data" +
                         le(samples.size(), 4) + samples);
}

// Files of every kind the tests can make, under names that test the argument
// stream, some relative to the current folder, and paths that lead nowhere.
std::vector<std::string> varied_files(const TempDir& dir) {
    const std::vector<std::string> photo_tags{"-Artist=Erika Mustermann", "-GPSLatitude=48.1",
                                              "-XMP-dc:Description=Urlaub am Meer"};
    std::vector<std::string> paths{
        make_jpeg(dir, "Foto.jpg", photo_tags),
        make_pdf(dir, "Vertrag.pdf"),
        make_docx(dir, "Bericht.docx"),
    };
    // ImageMagick chooses the format from the name's ending, so one command makes four kinds of
    // file.
    for (std::string name : {"Bild.png", "Scan.tiff", "Animation.gif", "Web.webp"}) {
        run_ok("/usr/bin/convert", {"-size", "8x8", "xc:#c03080", dir / name});
        run_ok("/usr/bin/exiftool",
               {"-q", "-q", "-overwrite_original", "-XMP-dc:Creator=Erika", dir / name});
        paths.push_back(dir / name);
    }
    run_ok("/usr/bin/convert", {"-size", "8x8", "xc:#c03080", dir / "Grafik.bmp"});
    write_wav(dir.path() / "Ton.wav");
    write_file(dir.path() / "Seite.html",
               "<html><head><title>Geheim</title><meta name=\"author\" content=\"Erika\">"
               "</head><body>x</body></html>");
    write_file(dir.path() / "Notiz.txt", "hallo\n");
    write_file(dir.path() / "leer.jpg", "");
    // Starts like a JPEG with an Exif segment, but the next two bytes, a space and "n", are read
    // as the segment's length: 0x206E, or 8302 bytes, in a file of 22.
    write_file(dir.path() / "kaputt.jpg", "\xFF\xD8\xFF\xE1 not really a JPEG");
    paths.insert(paths.end(), {dir / "Grafik.bmp", dir / "Ton.wav", dir / "Seite.html",
                               dir / "Notiz.txt", dir / "leer.jpg", dir / "kaputt.jpg"});

    // Odd names: each holds a copy of the photo.
    // Odd names, each holding a copy of the photo; those whose start matters
    // are read relative to the current folder as well.
    const std::pair<std::string, bool> odd_names[] = {
        {"Foto mit Leerzeichen.jpg", false},
        {"Straße à la carte.jpg", false},
        {"-all=.jpg", true},
        {"\u2212execute1.jpg", true},
        {"#kommentar.jpg", true},
        {" führendes Leerzeichen.jpg", true},
        {"nachgestelltes Leerzeichen.jpg ", false},
        {"Zeilen\numbruch.jpg", false},
        {"Wagen\rrücklauf.jpg", false},
        {"ungültig \xFF\xFE.jpg", false},
        {"-Title = x.jpg", false},
    };
    for (const auto& [name, also_relative] : odd_names) {
        fs::copy_file(paths.front(), dir.path() / name);
        paths.push_back(dir / name);
        // The bare name leads to the copy only once the caller has made this folder the current
        // one. It puts the odd character at the very start of the path, where "-all=" could pass
        // for an option and "#" for a comment.
        if (also_relative) paths.push_back(name);
    }
    fs::create_symlink(dir / "verschwunden.jpg", dir.path() / "Verweis ins Leere.jpg");
    // Four paths without a readable file behind them: a missing name, a link to nothing, the empty
    // path and a folder. Their error messages have to agree as well.
    paths.insert(paths.end(), {dir / "fehlt.jpg", dir / "Verweis ins Leere.jpg", "", "/"});
    // Root may read a file whatever its permission bits, so the locked file would test nothing
    // there.
    if (::geteuid() != 0) {
        write_file(dir.path() / "gesperrt.jpg", "x");
        ::chmod((dir / "gesperrt.jpg").c_str(), 0);
        paths.push_back(dir / "gesperrt.jpg");
    }
    return paths;
}

// Turns either outcome into one string, so that a single EXPECT_EQ compares errors as well as
// entries. Each list goes into a report of its own, which leaves the report's other fields at
// their defaults.
std::string records_of(const std::expected<TagLists, std::string>& lists) {
    if (!lists) return "error: " + lists.error();
    return "private: " + to_json(FileReport{.private_items = lists->private_items}) +
           " technical: " + to_json(FileReport{.technical_items = lists->technical_items});
}

// The report without the file's access time, which the reading itself moves on.
std::string without_access_time(std::string report) {
    auto at = report.find("\"System:FileAccessDate\"");
    // Cuts from the key up to the line's end and leaves the line break. A report without the key,
    // such as one for a missing file, stays as it is.
    if (at != std::string::npos) report.erase(at, report.find('\n', at) - at);
    return report;
}

TEST(ExiftoolSession, every_file_reads_exactly_as_with_a_process_of_its_own) {
    TempDir dir;
    auto paths = varied_files(dir);
    InFolder in_folder(dir.path());
    const Tools tools = real_tools();
    {
        // The block ends the session before the check for leftover children below.
        SessionRunner session(tools.exiftool());
        for (const auto& path : paths) {
            SCOPED_TRACE("path: " + path);
            // The whole process output, and the records made of it.
            ProcessSpec reading = tools.exiftool();
            // One and the same ProcessSpec is run both ways, so a difference can come only from
            // the session. The path goes last, after the options.
            reading.arguments.insert(reading.arguments.end(),
                                     {"-j", "-G1", "-a", "-api", "largefilesupport=1"});
            reading.arguments.push_back(path_argument(path));
            // The two readings happen one after the other, so the second may see a later access
            // time; that is why the outputs are compared without it.
            auto alone = run_process(reading);
            auto warm = session.run(reading);
            ASSERT_TRUE(alone.has_value()) << alone.error();
            ASSERT_TRUE(warm.has_value()) << warm.error();
            EXPECT_EQ(without_access_time(warm->standard_output),
                      without_access_time(alone->standard_output));
            EXPECT_EQ(warm->standard_error, alone->standard_error);
            EXPECT_EQ(warm->exit_status, alone->exit_status);
            // The tag reader in a session makes the records it makes with processes.
            EXPECT_EQ(records_of(read_tags(tools, path, session.runner())),
                      records_of(read_tags(tools, path, run_process)));
        }
    }
    // The session was closed and waited for: no child of ours is left.
    int status = 0;
    // With WNOHANG, waitpid gives 0 for a child still running and its id for one that ended but
    // was not waited for. Only -1 with ECHILD means that there is no child in either state.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(ExiftoolSession, removal_in_a_session_writes_the_same_bytes_as_a_process_of_its_own) {
    TempDir dir;
    std::vector<std::string> originals{
        make_jpeg(dir, "Foto.jpg", {"-Artist=Erika", "-GPSLatitude=48.1", "-Make=Beispiel"}),
        make_pdf(dir, "Vertrag.pdf"),
    };
    // A name with a line break cannot travel in the argument stream, which holds one argument a
    // line, so this original covers the way around the session.
    fs::copy_file(originals.front(), dir.path() / "Zeilen\numbruch.jpg");
    originals.push_back(dir / "Zeilen\numbruch.jpg");
    const Tools tools = real_tools();
    SessionRunner session(tools.exiftool());
    for (const auto& original : originals) {
        SCOPED_TRACE(original);
        fs::create_directory(dir.path() / "alone");
        fs::create_directory(dir.path() / "warm");
        // Both targets keep the original's file name and differ in the folder, so neither run can
        // find or overwrite the other's result.
        std::string alone = (dir.path() / "alone" / fs::path(original).filename()).string();
        std::string warm = (dir.path() / "warm" / fs::path(original).filename()).string();
        fs::remove(alone);
        fs::remove(warm);
        ASSERT_TRUE(run_process(exiftool_removal(tools, original, alone)).has_value());
        ASSERT_TRUE(session.run(exiftool_removal(tools, original, warm)).has_value());
        // Without this check, two copies from which nothing was removed would pass the comparison
        // below.
        EXPECT_NE(read_file(alone), read_file(original));
        EXPECT_EQ(read_file(warm), read_file(alone));
    }
}

TEST(ExiftoolSession, the_argument_stream_carries_only_what_it_gives_back_unchanged) {
    // True means that the argument arrives unchanged when sent as one line. Line breaks would
    // split it, and white space at its start or around the first "=" would be lost: "-Title=x = y"
    // is carried, "-Title= x" is not. A leading "#" would make it a comment. The words that steer
    // the session are refused in either case and with a number, while "-executed.jpg" is an
    // ordinary argument. The length 9 keeps the part after the null byte, where a plain literal
    // would end.
    const std::pair<std::string_view, bool> cases[] = {
        {"/Fotos/Urlaub am Meer.jpg", true},
        {"./-all=.jpg", true},
        {"/x/\xFF\xFE.jpg", true},  // not UTF-8: passed on as bytes
        {"-api", true},
        {"largefilesupport=1", true},
        {"-all=", true},
        {"-XMP-dc:all=", true},
        {"-Title=Zwei Worte", true},
        {"-Title=x = y", true},
        {"", false},
        {"Zeilen\numbruch.jpg", false},
        {"Wagen\rrücklauf.jpg", false},
        {std::string_view("null\0byte", 9), false},
        {" führend.jpg", false},
        {"\tführend.jpg", false},
        {"nachgestellt.jpg ", false},
        {"#kommentar.jpg", false},
        {"-Title = x", false},
        {"-Title= x", false},
        {"-Title+= x", false},
        {"-execute", false},
        {"-EXECUTE12", false},
        {"\xE2\x88\x92"
         "execute3",
         false},
        {"-stay_open", false},
        {"-common_args", false},
        {"-@", false},
        {"-executed.jpg", true},
    };
    for (const auto& [argument, carried] : cases)
        EXPECT_EQ(carried_by_argument_stream(argument), carried) << argument;
}

// An ExifTool that speaks the session protocol in a few lines of Perl: it
// answers every execution with a report naming its path, dies on a path
// holding "stirbt", hangs on one holding "haengt", and notes every start and
// a regular close in a log.
Tools scripted_exiftool(const TempDir& dir) {
    // Supplies the bin/qpdf marker that makes the folder count as a tool directory; the script is
    // then put where ExifTool is looked for.
    auto tools = test::empty_tool_dir(dir.path() / "tools");
    auto script = *tools.tool_dir / "exiftool" / "bin" / "exiftool";
    fs::create_directories(script.parent_path());
    fs::create_directories(*tools.tool_dir / "exiftool" / "lib" / "perl5");
    // The script collects one argument a line until "-execute" with a number, and takes the last
    // one as the path. The line after "-echo4" is the end mark for standard error, in which
    // ${status} is replaced by 0; "{ready" with the same number ends standard output. "stirbt"
    // exits with 3 in the middle of its answer, "nach-der-marke" after the first mark but before
    // the second. "closed" is logged only for "-stay_open" followed by "False", so a killed or
    // dying script leaves just its "start".
    write_file(script, R"PERL(
open(my $log, '>>', $ENV{SESSION_LOG}) or die; $log->autoflush(1); print $log "start\n";
$| = 1; my @args; my $echo;
while (my $line = <STDIN>) {
    chomp $line;
    if ($line eq 'False' && @args && $args[-1] eq '-stay_open') { print $log "closed\n"; exit 0 }
    if ($line =~ /^-execute(\d+)$/) {
        my $n = $1; my $path = $args[-1];
        if ($path =~ /stirbt/) { print "[{\"halb"; exit 3 }
        if ($path =~ /nach-der-marke/) { $echo =~ s/\$\{status\}/0/; print STDERR "$echo\n"; exit 0 }
        if ($path =~ /haengt/) { sleep 60 }
        print "[{\"SourceFile\":\"$path\",\"IFD0:Artist\":\"Erika\"}]\n";
        $echo =~ s/\$\{status\}/0/; print STDERR "$echo\n"; print "{ready$n}\n";
        @args = (); next;
    }
    if (@args && $args[-1] eq '-echo4') { pop @args; $echo = $line; next }
    push @args, $line;
}
)PERL");
    return tools;
}

std::vector<std::string> log_lines(const TempDir& dir) {
    std::vector<std::string> lines;
    // One line for each event, in the order in which the script's processes wrote them; a log that
    // was not written gives an empty list.
    std::istringstream log(read_file(dir.path() / "session.log"));
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
}

TEST(ExiftoolSession, a_session_that_dies_costs_only_that_file_and_the_next_gets_a_fresh_one) {
    TempDir dir;
    ::setenv("SESSION_LOG", (dir / "session.log").c_str(), 1);
    // SESSION_LOG has to be set before a session starts: the script takes it from its environment
    // and dies when it cannot open the log.
    Tools tools = scripted_exiftool(dir);
    {
        // The files exist, so a failed reading below stems from the script's behaviour and not
        // from a missing file.
        for (const char* name : {"a.jpg", "stirbt.jpg", "nach-der-marke.jpg", "b.jpg"})
            write_file(dir.path() / name, "x");
        SessionRunner session(tools.exiftool());
        auto run = session.runner();
        // Path and name are empty because records_of fills in nothing but the entries. The
        // script's "IFD0:Artist" comes back split into group and tag.
        EXPECT_EQ(records_of(read_tags(tools, dir / "a.jpg", run)),
                  R"(private: {"path":"","name":"","private":[{"group":"IFD0","tag":"Artist",)"
                  R"("value":"Erika"}],"technical":[],"error":null} technical: {"path":"",)"
                  R"("name":"","private":[],"technical":[],"error":null})");
        // The script leaves half a JSON text behind, which must become an error and not a partial
        // list.
        auto died = read_tags(tools, dir / "stirbt.jpg", run);
        ASSERT_FALSE(died.has_value());
        EXPECT_TRUE(died.error().starts_with("Metadaten nicht lesbar: ")) << died.error();
        // Ended right after the end mark of its messages: the mark is the
        // session's own, never ExifTool's words in a message.
        auto ended = read_tags(tools, dir / "nach-der-marke.jpg", run);
        ASSERT_FALSE(ended.has_value());
        EXPECT_EQ(ended.error().find("{ready"), std::string::npos) << ended.error();
        EXPECT_TRUE(read_tags(tools, dir / "b.jpg", run).has_value());
    }
    ::unsetenv("SESSION_LOG");
    // The first session reads a.jpg and dies on stirbt.jpg, the second dies on nach-der-marke.jpg,
    // the third reads b.jpg and is closed with the block: three starts, one close.
    EXPECT_EQ(log_lines(dir), (std::vector<std::string>{"start", "start", "start", "closed"}));
}

TEST(ExiftoolSession, an_execution_that_stalls_is_killed_with_its_session_and_marked_stalled) {
    TempDir dir;
    ::setenv("SESSION_LOG", (dir / "session.log").c_str(), 1);
    Tools tools = scripted_exiftool(dir);
    {
        SessionRunner session(tools.exiftool());
        auto reading = [&](std::string path) {
            ProcessSpec process = tools.exiftool();
            process.arguments.insert(process.arguments.end(), {"-j", path});
            // The script sleeps for 60 seconds on "haengt", far beyond these 150 milliseconds,
            // while its ordinary answer should fit well within them.
            process.stall_limit = std::chrono::milliseconds(150);
            return session.run(process);
        };
        auto hung = reading("/haengt.jpg");
        // A stall is not reported as an error: the run returns an output with a flag, which
        // callers have to look at.
        ASSERT_TRUE(hung.has_value()) << hung.error();
        EXPECT_TRUE(hung->stalled);
        auto next = reading("/b.jpg");
        ASSERT_TRUE(next.has_value()) << next.error();
        EXPECT_FALSE(next->stalled);
        EXPECT_TRUE(next->standard_output.starts_with(R"([{"SourceFile":"/b.jpg")"));
    }
    ::unsetenv("SESSION_LOG");
    // The first session was killed and could not log its close; the second answered /b.jpg and was
    // closed regularly.
    EXPECT_EQ(log_lines(dir), (std::vector<std::string>{"start", "start", "closed"}));
}

TEST(ExiftoolSession, an_exiftool_that_cannot_start_fails_every_run_with_the_systems_text) {
    const ProcessSpec missing{.program = "/nonexistent/exiftool"};
    SessionRunner session(missing);
    // The second path shows that a failed start is reported again on the next run, with the same
    // text.
    for (const char* path : {"/a.jpg", "/b.jpg"}) {
        ProcessSpec reading = missing;
        reading.arguments = {"-j", path};
        auto output = session.run(reading);
        ASSERT_FALSE(output.has_value());
        EXPECT_EQ(output.error(),
                  "Programm nicht gefunden (No such file or directory (os error 2))");
    }
}

TEST(ExiftoolSession, an_answer_past_the_output_limit_ends_the_session_and_is_marked_cut_short) {
    TempDir dir;
    auto photo = make_jpeg(dir, "Foto.jpg", {"-Artist=Erika"});
    const Tools tools = real_tools();
    SessionRunner session(tools.exiftool());
    // The limit belongs to the single run and not to the session. The call with 0 below expects
    // the whole answer, so 0 stands for no limit.
    auto reading = [&](std::size_t output_limit) {
        ProcessSpec process = tools.exiftool();
        process.arguments.insert(process.arguments.end(), {"-j", photo});
        process.output_limit = output_limit;
        return session.run(process);
    };
    auto cut = reading(100);
    ASSERT_TRUE(cut.has_value()) << cut.error();
    EXPECT_TRUE(cut->output_cut_short);
    // What came before the cut is kept, exactly up to the limit.
    EXPECT_EQ(cut->standard_output.size(), 100u);
    // The next run gets a fresh session and the whole answer.
    auto whole = reading(0);
    ASSERT_TRUE(whole.has_value()) << whole.error();
    EXPECT_FALSE(whole->output_cut_short);
    EXPECT_NE(whole->standard_output.find("\"Erika\""), std::string::npos);
}

TEST(ExiftoolSession, other_programs_run_as_processes_of_their_own) {
    std::vector<std::string> started;
    // Both ways of starting something are replaced by recorders, so no program runs. The session
    // starter also refuses, which shows whether a failed start falls back to a process.
    SessionRunner session(
        ProcessSpec{.program = "/usr/bin/perl", .arguments = {"/tools/exiftool"}},
        [&](const ProcessSpec&) -> std::expected<std::unique_ptr<ExiftoolSession>, std::string> {
            started.push_back("session");
            return std::unexpected("keine Sitzung im Test");
        },
        [&](const ProcessSpec& process) -> std::expected<ProcessOutput, std::string> {
            // front() needs at least one argument, which each of the runs below has.
            started.push_back(process.program + " " + process.arguments.front());
            return ProcessOutput{.exit_status = 0};
        });
    (void)session.run(ProcessSpec{.program = "/usr/bin/gs", .arguments = {"-q"}});
    (void)session.run(ProcessSpec{.program = "/usr/bin/perl", .arguments = {"-e", "1"}});
    (void)session.run(
        ProcessSpec{.program = "/usr/bin/perl", .arguments = {"/tools/exiftool", "-j", "/a.jpg"}});
    (void)session.run(ProcessSpec{.program = "/usr/bin/perl",
                                  .arguments = {"/tools/exiftool", "-j", "/Zeilen\numbruch.jpg"}});
    // Four runs, four entries. Perl counts as ExifTool only with the script as its first argument,
    // so "-e" gets a process. The reading of /a.jpg asks for a session and, when refused, starts
    // no process instead. The path with a line break goes straight to a process.
    EXPECT_EQ(started, (std::vector<std::string>{"/usr/bin/gs -q", "/usr/bin/perl -e", "session",
                                                 "/usr/bin/perl /tools/exiftool"}));
}

}  // namespace
}  // namespace blanko
