/*
 * Pins the JSON text that reports, clean results, strings and numbers turn into. The record tests
 * build a FileReport or CleanResult, leave unnamed fields to their defaults and compare the whole
 * output, except where list order alone matters. The later tests go one level down, to string
 * escaping, number format and the compact writing of a parsed document.
 */
#include <gtest/gtest.h>

#include "blanko.h"
#include "system/json_text.h"

namespace blanko {
namespace {

// Both item lists are left unset and must come out as [], not as null or a missing key.
TEST(Records, a_report_writes_all_five_keys_in_field_order_with_null_error) {
    FileReport report{.path = "/tmp/a.jpg", .name = "a.jpg"};
    EXPECT_EQ(to_json(report),
              R"({"path":"/tmp/a.jpg","name":"a.jpg","private":[],"technical":[],"error":null})");
}

TEST(Records, a_report_lists_items_with_group_tag_value_and_an_empty_group_stays_text) {
    FileReport report{
        .path = "/V/Strand.jpg",
        .name = "Strand.jpg",
        .private_items = {{"GPS", "GPS Altitude", "520 m Above Sea Level"}, {"", "Title", "x"}},
        .technical_items = {{"File", "Image Width", "4032"}},
        .error = std::nullopt};
    // An empty group is written as "" while an unset error becomes null, so empty and absent stay
    // distinct.
    EXPECT_EQ(to_json(report),
              R"({"path":"/V/Strand.jpg","name":"Strand.jpg","private":[)"
              R"({"group":"GPS","tag":"GPS Altitude","value":"520 m Above Sea Level"},)"
              R"({"group":"","tag":"Title","value":"x"}],)"
              R"("technical":[{"group":"File","tag":"Image Width","value":"4032"}],"error":null})");
}

TEST(Records, a_failed_clean_result_keeps_all_seven_keys_and_removed_is_a_bare_number) {
    CleanResult failed{.path = "/p/Straße.jpg",
                       .name = "Straße.jpg",
                       .error = "Kopie fehlgeschlagen: Permission denied (os error 13)"};
    // The second raw string needs the delimiter x: the )" after "error 13" would end a plain one
    // early.
    EXPECT_EQ(
        to_json(failed),
        R"({"path":"/p/Straße.jpg","name":"Straße.jpg","output":null,"removed":0,)"
        R"x("remaining":[],"ok":false,"error":"Kopie fehlgeschlagen: Permission denied (os error 13)"})x");

    // The count is 2^64 - 1; a detour through a double would round it to 18446744073709551616.
    CleanResult copy{.path = "/p/F.jpg",
                     .name = "F_clean.jpg",
                     .output = "/p/F_clean.jpg",
                     .removed = 18446744073709551615u,
                     .ok = true};
    EXPECT_EQ(to_json(copy),
              R"({"path":"/p/F.jpg","name":"F_clean.jpg","output":"/p/F_clean.jpg",)"
              R"("removed":18446744073709551615,"remaining":[],"ok":true,"error":null})");
}

TEST(Records, lists_are_arrays_in_order_and_an_empty_list_is_the_empty_array) {
    EXPECT_EQ(to_json(std::vector<FileReport>{}), "[]");
    EXPECT_EQ(to_json(std::vector<CleanResult>{}), "[]");
    // The names run against the alphabet, so sorting them on output would fail the test.
    std::vector<CleanResult> two{{.path = "b", .name = "b"}, {.path = "a", .name = "a"}};
    auto json = to_json(two);
    EXPECT_LT(json.find(R"("path":"b")"), json.find(R"("path":"a")"));
}

TEST(Records, texts_escape_only_what_json_requires_and_keep_umlauts_unescaped) {
    struct Case {
        std::string text;
        std::string written;
    };
    // Control characters below U+0020 must be escaped, and 0x1f is the last of them. The expected
    // texts include the surrounding quotes.
    const Case cases[] = {
        {"Zitat \"x\"", R"("Zitat \"x\"")"},
        {"a\\b", R"("a\\b")"},
        {"Zeile 1\nZeile 2\t\r", R"("Zeile 1\nZeile 2\t\r")"},
        {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
        {"Größe äöü ✓ /", "\"Größe äöü ✓ /\""},
    };
    for (const auto& c : cases) {
        std::string out;
        append_json_string(out, c.text);
        EXPECT_EQ(out, c.written) << c.text;
    }
}

TEST(JsonText, numbers_are_written_in_their_shortest_round_trip_form) {
    struct Case {
        double value;
        const char* written;
    };
    // Neighbouring rows mark where exponent form begins: 1e15 is written out but 1e16 is not, 1e-5
    // is written out but 1e-6 is not.
    const Case cases[] = {
        {72.0, "72.0"},
        {1.5, "1.5"},
        {0.1, "0.1"},
        {-2.25, "-2.25"},
        {0.0, "0.0"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {1.5e20, "1.5e20"},
        {0.0001, "0.0001"},
        {1e-5, "0.00001"},
        {1e-6, "1e-6"},
        {1.25e-7, "1.25e-7"},
        {123456.789, "123456.789"},
        {1e300, "1e300"},
        {-0.0, "-0.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_double(c.value), c.written) << c.value;
}

TEST(JsonText, a_document_is_written_back_compactly_with_members_in_byte_order) {
    // B is byte 0x42 and sorts before a at 0x61. The integers 1 and -3 must not gain a ".0".
    auto parsed = nlohmann::json::parse(R"({ "b": 1, "a": "x", "B": [true, null, 1.50, -3] })");
    EXPECT_EQ(compact_json(parsed), R"({"B":[true,null,1.5,-3],"a":"x","b":1})");
}

}  // namespace
}  // namespace blanko
