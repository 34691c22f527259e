// The entries a package road finds hidden in a document, as the card lists
// them: each value trimmed and cut to a readable length, and each entry
// (group, tag, value) once, however often the document repeats it.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "blanko.h"

namespace blanko {

class HiddenEntryList {
public:
    explicit HiddenEntryList(std::vector<MetaItem>& entries) : entries_(entries) {}
    // It holds on to the list it fills: a copy would fill the original's.
    HiddenEntryList(const HiddenEntryList&) = delete;
    HiddenEntryList& operator=(const HiddenEntryList&) = delete;

    // Adds the entry unless its value is blank or it is listed already.
    void add(std::string_view group, std::string_view tag, std::string value);

private:
    std::vector<MetaItem>& entries_;
    std::set<std::tuple<std::string, std::string, std::string>> listed_;
};

}  // namespace blanko
