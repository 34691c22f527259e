#include "system/text.h"

#include <gtest/gtest.h>

namespace blanko {
namespace {

struct LossyCase {
    std::string bytes;
    std::string text;
};

TEST(Text, lossy_utf8_replaces_each_maximal_invalid_part_with_one_replacement_character) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    const LossyCase cases[] = {
        {"", ""},
        {"Grüße €😀", "Grüße €😀"},
        {"\xE2\x82\x41", r + "A"},                     // a sequence broken off by ASCII
        {"\xF0\x9F\x98", r},                           // a sequence cut off at the end
        {"x\xC3", "x" + r},                            // a lead byte alone at the end
        {"\xC0\x80", r + r},                           // overlong: never valid at all
        {"\xE0\x80\xAF", r + r + r},                   // overlong three-byte form
        {"\xED\xA0\x80", r + r + r},                   // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},           // beyond U+10FFFF
        {"\xF5\x80", r + r},                           // bytes that never start anything
        {"\xFF\xFE", r + r},                           //
        {"a\x80z", "a" + r + "z"},                     // a stray continuation byte
        {"\xE2\x82\xE2\x82\xAC", r + "\xE2\x82\xAC"},  // a broken start, then a whole €
        {"\xF0\x9F\x98\x41", r + "A"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(lossy_utf8(bytes), text) << bytes;
}

TEST(Text, code_points_decode_utf8_and_count_a_broken_part_as_one_replacement) {
    EXPECT_EQ(code_points("aÄ€😀"), U"aÄ€😀");
    EXPECT_EQ(code_points("\xF0\x9F\x98!"), U"\uFFFD!");
    std::string encoded;
    for (char32_t c : U"aÄ€😀") append_utf8(encoded, c);
    EXPECT_EQ(encoded, std::string("aÄ€😀") + '\0');
}

TEST(Text, case_properties_are_unicodes_uppercase_and_lowercase_not_only_letters) {
    EXPECT_TRUE(is_uppercase(U'A'));
    EXPECT_TRUE(is_uppercase(U'Ä'));
    EXPECT_TRUE(is_uppercase(U'Ⅳ'));  // a Roman numeral: a number, yet upper case
    EXPECT_TRUE(is_lowercase(U'ß'));
    EXPECT_TRUE(is_lowercase(U'ª'));  // an ordinal indicator: other letter, yet lower case
    for (char32_t neither : {U'1', U' ', U'-', U'ǅ', U'中'}) {
        EXPECT_FALSE(is_uppercase(neither)) << static_cast<int>(neither);
        EXPECT_FALSE(is_lowercase(neither)) << static_cast<int>(neither);
    }
}

TEST(Text, trim_removes_unicode_white_space_from_both_ends_only) {
    EXPECT_EQ(trim_white_space("  a b \t\n"), "a b");
    EXPECT_EQ(trim_white_space("\u00A0\u3000x\u2028"), "x");
    EXPECT_EQ(trim_white_space(" \t\r\n\u0085 "), "");
    EXPECT_EQ(trim_white_space(""), "");
    EXPECT_EQ(trim_white_space("\u200Bx"), "\u200Bx");  // zero width space is not white space
}

TEST(Text, full_lower_casing_is_unicode_wide_and_ignores_the_locale) {
    EXPECT_EQ(to_lower_full("JPEG"), "jpeg");
    EXPECT_EQ(to_lower_full("ÄÖÜ.Tiff"), "äöü.tiff");
    EXPECT_EQ(to_lower_full("ΟΔΟΣ"), "οδος");    // a final sigma
    EXPECT_EQ(to_lower_full("İ"), "i\u0307");    // full mapping: two code points
    EXPECT_EQ(to_lower_full("I"), "i");          // no Turkish dotless i
    EXPECT_EQ(ascii_lower("ÄBC-Dé"), "Äbc-dé");  // only A-Z change
}

}  // namespace
}  // namespace blanko
