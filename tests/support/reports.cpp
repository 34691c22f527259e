/*
 * Narrows reading and cleaning to a single path, so that a test can go from a file to its report,
 * search that report and print it.
 */
#include "support/reports.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "removal/removal.h"
#include "support/test_support.h"

namespace blanko::test {

FileReport read_one(const std::string& path) {
    auto reports = read_metadata(AppHandle{}, {path}, road_knowledge());
    // An EXPECT lets the test run on after a wrong count; an empty list then gives a blank report
    // instead of an access past the end.
    EXPECT_EQ(reports.size(), 1u);
    return reports.empty() ? FileReport{} : reports[0];
}

std::expected<CleanOutcome, std::string> clean_in_place(const std::string& path) {
    return clean_one(real_tools(), path, PreserveMtime::No, WorkOnCopy::No);
}

bool lists(const FileReport& report, std::string_view group, std::string_view tag,
           std::string_view value) {
    return std::ranges::any_of(report.private_items, [&](const MetaItem& item) {
        return item.group == group && item.tag == tag && item.value == value;
    });
}

std::string listed(const std::vector<MetaItem>& items) {
    std::string text;
    for (const auto& item : items)
        text += item.group + " | " + item.tag + " | " + item.value + "\n";
    return text;
}

std::string scan_data(const std::string& jpeg) {
    // FF DA is the start-of-scan marker; without one the result is empty.
    auto start = jpeg.find("\xff\xda");
    return start == std::string::npos ? std::string() : jpeg.substr(start);
}

}  // namespace blanko::test
