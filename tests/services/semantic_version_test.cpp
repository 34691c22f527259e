/*
 * Checks that version texts are parsed strictly and compared by precedence, using one ascending
 * list and one list of malformed texts.
 */
#include "services/semantic_version.h"

#include <gtest/gtest.h>

#include <vector>

namespace blanko {
namespace {

// Numeric parts compare as numbers, so beta.2 comes before beta.11 and 2.1.0 before 2.10.0. A
// pre-release comes before its release, and a numeric identifier before a word (alpha.1,
// alpha.beta).
TEST(SemanticVersion, versions_are_ordered_as_semantic_versioning_orders_them) {
    // Each is older than the next.
    const std::vector<std::string> ascending{
        "1.9.9",      "2.0.0-alpha",  "2.0.0-alpha.1", "2.0.0-alpha.beta",
        "2.0.0-beta", "2.0.0-beta.2", "2.0.0-beta.11", "2.0.0-rc.1",
        "2.0.0",      "2.0.1",        "2.1.0",         "2.10.0",
        "10.0.0"};
    // Only neighbours are compared, so a new version must be inserted at its exact place.
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        auto older = parse_semantic_version(ascending[i]);
        auto newer = parse_semantic_version(ascending[i + 1]);
        ASSERT_TRUE(older && newer) << ascending[i] << " / " << ascending[i + 1];
        EXPECT_LT(*older, *newer) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(*newer, *older) << ascending[i + 1] << " > " << ascending[i];
    }
    // Build metadata takes no part in the order.
    EXPECT_EQ(*parse_semantic_version("2.0.0+linux.7"), *parse_semantic_version("2.0.0"));
}

// The number with twenty nines doesn't fit into 64 bits and must be refused, not wrapped around.
TEST(SemanticVersion, texts_that_are_not_semantic_versions_are_refused) {
    for (const char* text : {"", "2", "2.0", "2.0.0.0", "v2.0.0", "02.0.0", "2.0.00", "2.0.0-",
                             "2.0.0-01", "2.0.0-beta..1", "2.0.0+", "2.0.x", " 2.0.0", "2.0.0 ",
                             "-1.0.0", "99999999999999999999.0.0", "2.0.0-bet@"})
        EXPECT_FALSE(parse_semantic_version(text).has_value()) << '"' << text << '"';
}

}  // namespace
}  // namespace blanko
