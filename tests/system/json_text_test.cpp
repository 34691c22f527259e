#include "system/json_text.h"

#include <gtest/gtest.h>

namespace blanko {
namespace {

TEST(JsonListWriter, joins_the_elements_into_one_list_across_its_blocks) {
    EXPECT_EQ(JsonListWriter().finish(), "[]");
    JsonListWriter one;
    one.add(R"({"a":1})");
    EXPECT_EQ(std::move(one).finish(), R"([{"a":1}])");

    // Elements larger than a block and many small ones, past several blocks.
    JsonListWriter many;
    std::string expected = "[";
    const std::string large = "\"" + std::string(3 << 20, 'x') + "\"";
    for (int i = 0; i < 200'000; ++i) {
        std::string element = i % 50'000 == 7 ? large : std::to_string(i);
        many.add(element);
        if (i > 0) expected += ',';
        expected += element;
    }
    expected += ']';
    EXPECT_TRUE(std::move(many).finish() == expected);
}

TEST(JsonText, bytes_that_are_no_utf8_travel_as_lone_surrogates_and_come_back_as_the_bytes) {
    struct Case {
        std::string bytes;
        std::string json;  // as append_json_string writes it
    };
    const Case cases[] = {
        {"/Gr\xFC\xDF"
         "e.jpg",
         R"("/Gr\udcfc\udcdfe.jpg")"},
        {"/Grüße.jpg", "\"/Grüße.jpg\""},
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
        // Overlong, surrogate and cut sequences are bytes, one by one.
        {"\xC0\x80", R"("\udcc0\udc80")"},
        {"\xED\xA0\x80", R"("\udced\udca0\udc80")"},
        {"a\xE2\x82", R"("a\udce2\udc82")"},
        // Unicode's internal noncharacter, alone and before a Latin-1 letter.
        {"\xEF\xB7\x90", "\"\xEF\xB7\x90\""},
        {"\xEF\xB7\x90\xC3\xBC\xFC", "\"\xEF\xB7\x90\xC3\xBC\\udcfc\""},
    };
    for (const auto& c : cases) {
        std::string written;
        append_json_string(written, c.bytes);
        EXPECT_EQ(written, c.json);
        auto parsed = parse_json_text(R"({"paths":[)" + written + "]}");
        ASSERT_FALSE(parsed.is_discarded()) << written;
        EXPECT_EQ(parsed["paths"][0].get<std::string>(), c.bytes) << written;
    }
}

TEST(JsonText, escapes_that_are_no_lone_byte_surrogates_mean_what_json_says) {
    // A pair is one character; an escaped backslash is a backslash; JSON.stringify
    // writes a lone surrogate in either case of hex digits.
    EXPECT_EQ(parse_json_text(R"(["\ud800\udc80", "\\udcfc", "\uDCFC", "\ufdd0"])"),
              nlohmann::json::array({"\xF0\x90\x82\x80", "\\udcfc", "\xFC", "\xEF\xB7\x90"}));
    EXPECT_EQ(parse_json_text(R"({"\udce4rger": ["\udce4"]})"),
              nlohmann::json::object({{"\xE4rger", nlohmann::json::array({"\xE4"})}}));
    EXPECT_TRUE(parse_json_text(R"(["\udc00"])").is_discarded());
    EXPECT_TRUE(parse_json_text("{paths").is_discarded());
}

}  // namespace
}  // namespace blanko
