/*
 * Turns libzip's findings into failures with German text, and packs sets of entry names into a
 * single text and back. The readability check opens a written package by its path, while the check
 * of the first entry asks an archive that is already open. In the packed text a set has no end
 * mark: name_sets_of relies on the count that name_sets_text puts before the names.
 */
#include "removal/package_soundness.h"

#include <algorithm>
#include <charconv>

#include "system/text.h"
#include "texts.h"

namespace blanko {

Failure libzip_failure(std::string_view text, std::string reason) {
    return not_cleaned(texts::with_tool_message(text, "libzip", std::move(reason)));
}

Result<void> every_entry_readable(const std::string& path, std::string_view rewrite_failed) {
    auto read = read_every_entry(path);
    if (read) return {};
    const auto& unreadable = read.error();
    return std::unexpected(not_cleaned(texts::with_tool_message(
        unreadable.entry.empty() ? std::string(rewrite_failed)
                                 : texts::office_part_unreadable(unreadable.entry),
        "libzip", unreadable.message)));
}

bool stored_first(const ZipPackage& package, std::string_view name) {
    if (package.names().empty() || package.names().front() != name) return false;
    zip_stat_t info;
    // The method field means something only when libzip flags it as valid; a failed lookup counts
    // as not stored.
    return zip_stat_index(package.archive(), 0, 0, &info) == 0 &&
           (info.valid & ZIP_STAT_COMP_METHOD) && info.comp_method == ZIP_CM_STORE;
}

std::string name_sets_text(std::initializer_list<const std::set<std::string>*> sets) {
    std::string text;
    for (const auto* each : sets) {
        // The sets {"a", "b"} and {} become "2", "a", "b", "0", each followed by a NUL.
        text += std::to_string(each->size()) + '\0';
        for (const auto& name : *each) text += name + '\0';
    }
    return text;
}

std::optional<std::vector<std::set<std::string>>> name_sets_of(std::string_view text) {
    std::vector<std::set<std::string>> sets;
    std::size_t at = 0;
    auto next = [&]() -> std::optional<std::string_view> {
        auto end = text.find('\0', at);
        if (end == std::string_view::npos) return std::nullopt;
        auto piece = text.substr(at, end - at);
        at = end + 1;
        return piece;
    };
    while (at < text.size()) {
        auto count_text = next();
        std::size_t count = 0;
        if (!count_text) return std::nullopt;
        auto [end, error] =
            std::from_chars(count_text->data(), count_text->data() + count_text->size(), count);
        // The whole piece must be a number, so "2x" is refused.
        if (error != std::errc{} || end != count_text->data() + count_text->size())
            return std::nullopt;
        std::set<std::string> each;
        // A count larger than the names that follow ends at the first missing piece, so it cannot
        // make the loop run on.
        for (; count > 0; --count) {
            auto name = next();
            if (!name) return std::nullopt;
            each.emplace(*name);
        }
        sets.push_back(std::move(each));
    }
    return sets;
}

}  // namespace blanko
