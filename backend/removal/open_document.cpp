// The OpenDocument road: a package written anew without what it says about
// its people and its history, every untouched part copied as it is stored.
#include "removal/open_document.h"

#include <algorithm>
#include <array>
#include <set>

#include "removal/open_document_parts.h"
#include "removal/package_photos.h"
#include "removal/package_soundness.h"
#include "removal/package_xml.h"
#include "removal/zip_package.h"
#include "system/expected.h"
#include "system/file_kinds.h"
#include "system/text.h"
#include "texts.h"

namespace blanko {

namespace {

constexpr auto kOpenDocumentKinds = std::to_array<FileKind>({
    {.extension = "odt"},
    {.extension = "ods"},
    {.extension = "odp"},
    {.extension = "odg"},
    {.extension = "ott"},
    {.extension = "ots"},
    {.extension = "otp"},
    {.extension = "otg"},
});

Failure not_a_package(std::string reason) {
    return libzip_failure(texts::OFFICE_NOT_A_PACKAGE, std::move(reason));
}

Failure rewrite_failed(std::string reason) {
    return libzip_failure(texts::OFFICE_REWRITE_FAILED, std::move(reason));
}

// How sound a package is: its entries, the paths its manifest lists without
// a part, whether "mimetype" is its first entry and stored uncompressed (how
// readers recognise the kind), and the first XML part that is not well
// formed. A cleaned package may lack nothing that the original had.
struct Soundness {
    std::set<std::string> entries;
    std::set<std::string> missing;
    bool mimetype_first = false;
    std::string damaged;
};

bool listed_part_present(const ZipPackage& package, const std::string& path) {
    if (!path.ends_with('/')) return package.find(path).has_value();
    return std::ranges::any_of(package.names(),
                               [&](const std::string& name) { return name.starts_with(path); });
}

Soundness soundness_of(const ZipPackage& package, bool parse_every_part) {
    Soundness soundness;
    soundness.entries.insert(package.names().begin(), package.names().end());
    soundness.mimetype_first = stored_first(package, "mimetype");
    for (const auto& name : package.names()) {
        bool manifest = name == kManifestPart;
        if (!manifest && !(parse_every_part && lower_extension(name) == "xml")) continue;
        auto bytes = package.read(name);
        auto document = bytes ? parse_xml(*bytes) : std::unexpected(bytes.error());
        if (!document) {
            if (soundness.damaged.empty()) soundness.damaged = name;
            continue;
        }
        if (!manifest) continue;
        for (const auto& path : manifest_paths(document->get()))
            if (!listed_part_present(package, path)) soundness.missing.insert(path);
    }
    return soundness;
}

// The measure as one text: the flag, then the sets of names.
std::string soundness_text(const Soundness& soundness) {
    return (soundness.mimetype_first ? "1" : "0") +
           name_sets_text({&soundness.entries, &soundness.missing});
}

std::optional<Soundness> soundness_from(std::string_view text) {
    if (text.empty()) return std::nullopt;
    auto sets = name_sets_of(text.substr(1));
    if (!sets || sets->size() != 2) return std::nullopt;
    return Soundness{.entries = std::move((*sets)[0]),
                     .missing = std::move((*sets)[1]),
                     .mimetype_first = text[0] == '1'};
}

Result<std::optional<std::string>> measure_package(const RoadWork&, const std::string& path) {
    auto package = BLANKO_TRY_OR(ZipPackage::open(path), not_a_package);
    return soundness_text(soundness_of(package, false));
}

// The new package is read whole (every entry's CRC), all its XML parts are
// well formed, "mimetype" still comes first and stored, and it lacks
// nothing the original had: no new part, no part the manifest lists in vain.
Result<void> compare_package(const RoadWork&, const std::string& measured,
                             const std::string& path) {
    BLANKO_TRY(every_entry_readable(path, texts::OFFICE_REWRITE_FAILED));
    auto package = BLANKO_TRY_OR(ZipPackage::open(path), rewrite_failed);
    auto before = soundness_from(measured);
    if (!before)
        return std::unexpected(not_cleaned(std::string(texts::OFFICE_RESULT_INCONSISTENT)));
    Soundness after = soundness_of(package, true);
    if (!after.damaged.empty())
        return std::unexpected(
            not_cleaned(texts::office_result_part_damaged(lossy_utf8(after.damaged))));
    if (before->mimetype_first && !after.mimetype_first)
        return std::unexpected(not_cleaned(std::string(texts::OPEN_DOCUMENT_RESULT_MIMETYPE)));
    for (const auto& entry : after.entries)
        if (!before->entries.contains(entry))
            return std::unexpected(not_cleaned(std::string(texts::OFFICE_RESULT_INCONSISTENT)));
    for (const auto& path_listed : after.missing)
        if (!before->missing.contains(path_listed))
            return std::unexpected(
                not_cleaned(texts::open_document_result_missing(lossy_utf8(path_listed))));
    return {};
}

// LibreOffice stores the moment of saving in every entry: the package is
// always written anew, every entry at one neutral time.
Result<void> clean_the_package(RoadWork& work) {
    auto package = BLANKO_TRY_OR(ZipPackage::open(work.file.path()), not_a_package);
    auto cleaning = BLANKO_TRY_OR(plan_open_document_cleaning(package), not_cleaned);
    for (std::size_t number = 0; number < cleaning.photos.size(); ++number)
        BLANKO_TRY(
            clean_package_photo(work, package, cleaning.photos[number], number, cleaning.changes));
    std::string result = work.file.new_file("open-document");
    BLANKO_TRY_OR(write_package(package, cleaning.changes, result, EntryTimes::Neutral),
                  rewrite_failed);
    work.file.take(result);
    return {};
}

std::vector<MetaItem> open_document_hidden_entries(const Tools& tools, const std::string& path,
                                                   const ProcessRunner& run) {
    auto package = ZipPackage::open(path);
    if (!package) return {};
    auto cleaning = plan_open_document_cleaning(*package);
    if (!cleaning) return {};
    std::vector<MetaItem> entries = std::move(cleaning->hidden);
    add_package_photo_entries(tools, run, *package, cleaning->photos, entries);
    add_package_photo_entries(tools, run, *package, cleaning->removed_photos, entries);
    return entries;
}

}  // namespace

const Road kOpenDocumentRoad{
    .name = "open document",
    .kinds = kOpenDocumentKinds,
    .check = {.measure = measure_package, .compare = compare_package},
    .own_step = clean_the_package,
    .exiftool = ExiftoolStep::Skipped,
    // What it hides does not depend on what ExifTool reported.
    .hidden_entries =
        [](const Tools& tools, const std::string& path, const ProcessRunner& run, const TagLists&) {
            return open_document_hidden_entries(tools, path, run);
        },
};

}  // namespace blanko
