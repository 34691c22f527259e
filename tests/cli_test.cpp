// blanko-cli as a person or a script uses it: the real program, its exit
// statuses and its German lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace blanko {
namespace {

using test::TempDir;

struct CliRun {
    int status;
    std::string out, err;
};

CliRun cli(const std::vector<std::string>& arguments) {
    auto finished = run_process(ProcessSpec{.program = BLANKO_CLI, .arguments = arguments});
    EXPECT_TRUE(finished.has_value());
    if (!finished) return {-1, "", ""};
    return {finished->exit_status, finished->standard_output, finished->standard_error};
}

TEST(Cli, exit_statuses_are_0_on_success_1_on_a_failed_command_and_2_on_a_wrong_call) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;  // standard error, exactly
    };
    const std::string hint = "\"blanko-cli --help\" zeigt die Aufrufe.\n";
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

    auto cleaned = cli({"clean", "--copy", dir.path().string()});
    EXPECT_EQ(cleaned.status, 0);
    auto copy = dir / "Foto_clean.jpg";
    EXPECT_NE(cleaned.out.find(photo + "\n  Bereinigte Kopie: " + copy + "\n  "), std::string::npos)
        << cleaned.out;
    EXPECT_NE(cleaned.out.find(" Felder entfernt\n  Keine privaten Metadaten mehr.\n"),
              std::string::npos)
        << cleaned.out;

    auto clean_again = cli({"inspect", copy});
    EXPECT_NE(clean_again.out.find("  Keine privaten Metadaten gefunden.\n"), std::string::npos)
        << clean_again.out;
    // A path named directly that leads to no file is a failed file, said in words.
    auto missing = cli({"clean", (dir / "fehlt.jpg")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, dir / "fehlt.jpg" +
                               "\n  Fehler: Metadaten nicht lesbar: Datei nicht gefunden (No such "
                               "file or directory (os error 2))\n");
    std::filesystem::create_directory(dir / "leer");
    auto nothing = cli({"clean", (dir / "leer")});
    EXPECT_EQ(nothing.status, 0);
    EXPECT_EQ(nothing.out, "Keine unterstützten Dateien gefunden.\n");
}

}  // namespace
}  // namespace blanko
