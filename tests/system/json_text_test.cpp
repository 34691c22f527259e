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

}  // namespace
}  // namespace blanko
