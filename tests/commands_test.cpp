/*
 * Checks the backend's commands inside the test process, with no window or CLI around them: JSON
 * arguments go in, and the JSON answer or the German error text is compared. The tests of lookup,
 * refusal and plain answers use empty lists or bad arguments and so need no files. The last test
 * sends real photos through a whole round, listing a folder, handing the listed paths back for
 * reading and cleaning, and then looking at the files themselves. It builds its arguments as text,
 * because file names that are no UTF-8 must survive that trip.
 */
#include "commands.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "reading/reading.h"
#include "support/test_support.h"
#include "system/json_text.h"

namespace blanko {
namespace {

using Json = nlohmann::json;

// Json::parse throws on malformed text, so the arguments must be well-formed JSON. An unknown name
// is recorded as a failure and answered with a placeholder error instead of calling through null.
Answer call(std::string_view name, std::string_view arguments,
            const Services& services = Services{}) {
    const Command* command = find_command(name);
    EXPECT_NE(command, nullptr) << name;
    if (!command) return std::unexpected(std::string("missing"));
    return command->run(Json::parse(arguments), AppHandle{}, services);
}

TEST(Commands, the_five_commands_are_found_by_their_exact_names_and_run_as_listed) {
    const std::pair<std::string_view, Execution> table[] = {
        {"read_metadata", Execution::Serial}, {"clean_files", Execution::Serial},
        {"pick_files", Execution::Task},      {"check_update", Execution::Task},
        {"install_update", Execution::Task},
    };
    for (const auto& [name, execution] : table) {
        const Command* command = find_command(name);
        ASSERT_NE(command, nullptr) << name;
        EXPECT_EQ(command->execution, execution) << name;
    }
    // These differ from a real name by case, by a trailing space or by being the CLI's verb, or
    // are empty: a lookup neither trims nor folds case.
    for (std::string_view unknown : {"Read_Metadata", "read_metadata ", "clean", ""})
        EXPECT_EQ(find_command(unknown), nullptr) << unknown;
    EXPECT_EQ(command_not_found_text("clean"), "Befehl `clean` nicht gefunden");
}

TEST(Commands, bad_arguments_are_refused_with_the_first_problem_in_decoding_order) {
    struct Case {
        std::string_view command, arguments, error;
    };
    // paths is decoded first, then preserveMtime, then workOnCopy. So
    // {"preserveMtime":1,"workOnCopy":true} complains of the missing paths, not of the number, and
    // {"paths":[],"preserveMtime":1} of the number, not of the missing workOnCopy. List elements
    // are counted from 0.
    const Case cases[] = {
        {"read_metadata", "{}",
         "ungültiges Argument `paths` für Befehl `read_metadata`: der Schlüssel fehlt"},
        {"read_metadata", "null",
         "ungültiges Argument `paths` für Befehl `read_metadata`: der Schlüssel fehlt"},
        {"read_metadata", R"({"Paths":[]})",
         "ungültiges Argument `paths` für Befehl `read_metadata`: der Schlüssel fehlt"},
        {"read_metadata", R"({"paths":"/a.jpg"})",
         "ungültiges Argument `paths` für Befehl `read_metadata`: erwartet eine Liste von Texten, "
         "erhalten: ein Text"},
        {"read_metadata", R"({"paths":{}})",
         "ungültiges Argument `paths` für Befehl `read_metadata`: erwartet eine Liste von Texten, "
         "erhalten: ein Objekt"},
        {"read_metadata", R"({"paths":null})",
         "ungültiges Argument `paths` für Befehl `read_metadata`: erwartet eine Liste von Texten, "
         "erhalten: null"},
        {"read_metadata", R"({"paths":["/a.jpg",7]})",
         "ungültiges Argument `paths` für Befehl `read_metadata`: Element 1 ist kein Text, sondern "
         "eine Zahl"},
        {"read_metadata", R"({"paths":[[]]})",
         "ungültiges Argument `paths` für Befehl `read_metadata`: Element 0 ist kein Text, sondern "
         "eine Liste"},
        {"clean_files", R"({"preserveMtime":1,"workOnCopy":true})",
         "ungültiges Argument `paths` für Befehl `clean_files`: der Schlüssel fehlt"},
        {"clean_files", R"({"paths":[],"preserveMtime":1})",
         "ungültiges Argument `preserveMtime` für Befehl `clean_files`: erwartet true oder false, "
         "erhalten: eine Zahl"},
        {"clean_files", R"({"paths":[],"preserveMtime":"ja","workOnCopy":true})",
         "ungültiges Argument `preserveMtime` für Befehl `clean_files`: erwartet true oder false, "
         "erhalten: ein Text"},
        {"clean_files", R"({"paths":[],"preserveMtime":false})",
         "ungültiges Argument `workOnCopy` für Befehl `clean_files`: der Schlüssel fehlt"},
        {"clean_files", R"({"paths":[],"preserveMtime":false,"workOnCopy":[true]})",
         "ungültiges Argument `workOnCopy` für Befehl `clean_files`: erwartet true oder false, "
         "erhalten: eine Liste"},
        {"clean_files", R"({"paths":[true],"preserveMtime":false,"workOnCopy":false})",
         "ungültiges Argument `paths` für Befehl `clean_files`: Element 0 ist kein Text, sondern "
         "ein Wahrheitswert"},
    };
    for (const auto& c : cases) {
        auto answer = call(c.command, c.arguments);
        // error() may be called only on an answer that holds an error, so an accepted call must
        // end the test here.
        ASSERT_FALSE(answer.has_value()) << c.command << " " << c.arguments;
        EXPECT_EQ(answer.error(), c.error) << c.arguments;
    }
}

TEST(Commands, good_arguments_answer_json_and_extra_members_are_ignored) {
    EXPECT_EQ(call("read_metadata", R"({"paths":[],"extra":1})"), "[]");
    EXPECT_EQ(call("clean_files", R"({"paths":[],"preserveMtime":true,"workOnCopy":false,"x":0})"),
              "[]");
    // Takes the place of the window's file dialog. The quote in the second name has to come out
    // escaped, while ü stays as it is.
    Services with_dialog{.pick_files = [] {
        return std::vector<std::string>{"/a/ü.jpg", "/b\"c"};
    }};
    EXPECT_EQ(call("pick_files", "{}", with_dialog), R"(["/a/ü.jpg","/b\"c"])");
    EXPECT_EQ(call("pick_files", "{}"),
              std::unexpected(std::string("Die Dateiauswahl gibt es nur im Programmfenster.")));
}

// The page's side of a call: the paths as it got them, sent back as JSON
// text, which the bridge parses before the command runs.
Answer call_with_paths(std::string_view name, const std::vector<std::string>& paths,
                       std::string_view rest = "") {
    std::string arguments = R"({"paths":[)";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0) arguments += ',';
        append_json_string(arguments, paths[i]);
    }
    // The text after the list comes from rest, which must begin with its own comma when it is not
    // empty.
    arguments += "]" + std::string(rest) + "}";
    const Command* command = find_command(name);
    return command->run(parse_json_text(arguments), AppHandle{}, Services{});
}

TEST(Commands, names_that_are_no_utf8_reach_the_page_and_lead_back_to_their_files) {
    test::TempDir dir;
    // "Grüße.jpg" and "Größe.jpg" as an old Latin-1 archive names them; both
    // read "Gr\uFFFD\uFFFDe.jpg" as text.
    const std::vector<std::string> files{dir /
                                             "Gr\xF6\xDF"
                                             "e.jpg",
                                         dir /
                                             "Gr\xFC\xDF"
                                             "e.jpg"};
    // Both photos are made as x.jpg and renamed, which frees that name for the next one. The name
    // literals above are split before the e because a hex escape would take it in as another
    // digit.
    for (const auto& file : files)
        std::filesystem::rename(test::make_jpeg(dir, "x.jpg", {"-Artist=Max Mustermann"}), file);

    auto listed = call_with_paths("read_metadata", {dir.path().string()});
    ASSERT_TRUE(listed.has_value()) << listed.error();
    auto reports = parse_json_text(*listed);
    ASSERT_EQ(reports.size(), 2u) << *listed;
    EXPECT_NE(listed->find(R"(Gr\udcfc\udcdfe.jpg")"), std::string::npos) << *listed;
    std::vector<std::string> paths;
    for (const auto& report : reports) {
        // The name is for display and the same for both files; only the path tells them apart.
        EXPECT_EQ(report["name"], "Gr\uFFFD\uFFFDe.jpg");
        EXPECT_TRUE(report["error"].is_null()) << report["error"];
        EXPECT_FALSE(report["private"].empty());
        paths.push_back(report["path"].get<std::string>());
    }
    // Holds the raw bytes and the order alike: the name with 0xF6 comes before the one with 0xFC.
    EXPECT_EQ(paths, files);

    // Sent back, each path is read and cleaned as the file it was handed out for.
    auto read_again = call_with_paths("read_metadata", paths);
    ASSERT_TRUE(read_again.has_value());
    EXPECT_EQ(parse_json_text(*read_again), reports);
    auto cleaned =
        call_with_paths("clean_files", paths, R"(,"preserveMtime":false,"workOnCopy":false)");
    ASSERT_TRUE(cleaned.has_value());
    auto results = parse_json_text(*cleaned);
    ASSERT_EQ(results.size(), 2u);
    for (std::size_t i = 0; i < results.size(); ++i) {
        // Results must come in the order of the paths sent.
        EXPECT_EQ(results[i]["path"], files[i]);
        EXPECT_TRUE(results[i]["ok"].get<bool>()) << *cleaned;
        // Reads the file by its real name, past the JSON, to check that the right file was
        // cleaned.
        EXPECT_TRUE(read_tags(test::real_tools(), files[i])->private_items.empty());
    }
}

}  // namespace
}  // namespace blanko
