// The EPUB road: a book written anew without what it says about its people
// and its making, every untouched part copied as it is stored.
#include "removal/epub.h"

#include <array>
#include <set>

#include "removal/epub_book.h"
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

constexpr auto kEpubKinds = std::to_array<FileKind>({
    {.extension = "epub"},
});

Failure not_a_package(std::string reason) {
    return libzip_failure(texts::EPUB_NOT_A_PACKAGE, std::move(reason));
}

Failure rewrite_failed(std::string reason) {
    return libzip_failure(texts::EPUB_REWRITE_FAILED, std::move(reason));
}

// Members whose XML readers parse: the package's own documents, the
// pictures drawn in SVG and the content documents.
bool is_xml_member(std::string_view name) {
    auto extension = lower_extension(name).value_or("");
    return extension == "xml" || extension == "opf" || extension == "ncx" || extension == "svg" ||
           extension == "xhtml" || extension == "htm" || extension == "html";
}

// How sound a book is: its entries, the members its manifest names that it
// lacks, and its XML members that are well formed. A cleaned book may lack
// nothing that the original had.
struct Soundness {
    std::set<std::string> entries;
    std::set<std::string> missing;
    std::set<std::string> well_formed;
};

Soundness soundness_of(const ZipPackage& package) {
    Soundness soundness;
    soundness.entries.insert(package.names().begin(), package.names().end());
    for (const auto& member : manifest_members(package))
        if (!package.contains(member)) soundness.missing.insert(member);
    for (const auto& name : package.names()) {
        if (!is_xml_member(name)) continue;
        auto bytes = package.read(name);
        if (bytes && parse_xml(*bytes, DocumentType::NamedOnly)) soundness.well_formed.insert(name);
    }
    return soundness;
}

Result<std::optional<std::string>> measure_book(const RoadWork&, const std::string& path) {
    auto package = BLANKO_TRY_OR(ZipPackage::open(path), not_a_package);
    Soundness soundness = soundness_of(package);
    return name_sets_text({&soundness.entries, &soundness.missing, &soundness.well_formed});
}

// Readers find the kind of the book by its first entry: "mimetype", stored,
// holding exactly the book's media type.
bool mimetype_comes_first(const ZipPackage& package) {
    if (!stored_first(package, "mimetype")) return false;
    auto bytes = package.read("mimetype", 64);
    return bytes && *bytes == kEpubMimetype;
}

// The new book is read whole (every entry's CRC), its mimetype comes first,
// its package document is found and well formed, and it lacks nothing the
// original had: no new entry, no member of the manifest missing, no XML
// member that was well formed and is no longer.
Result<void> compare_book(const RoadWork&, const std::string& measured, const std::string& path) {
    BLANKO_TRY(every_entry_readable(path, texts::EPUB_REWRITE_FAILED));
    auto package = BLANKO_TRY_OR(ZipPackage::open(path), rewrite_failed);
    if (!mimetype_comes_first(package))
        return std::unexpected(not_cleaned(std::string(texts::EPUB_RESULT_MIMETYPE)));
    auto package_document = BLANKO_TRY_OR(package_document_of(package), not_cleaned);
    auto bytes = BLANKO_TRY_OR(package.read(package_document), rewrite_failed);
    if (!parse_xml(bytes, DocumentType::NamedOnly))
        return std::unexpected(
            not_cleaned(texts::office_result_part_damaged(lossy_utf8(package_document))));
    const auto before = name_sets_of(measured).value_or(std::vector<std::set<std::string>>{});
    if (before.size() != 3)
        return std::unexpected(not_cleaned(std::string(texts::OFFICE_RESULT_INCONSISTENT)));
    Soundness after = soundness_of(package);
    for (const auto& entry : after.entries)
        if (!before[0].contains(entry))
            return std::unexpected(not_cleaned(std::string(texts::OFFICE_RESULT_INCONSISTENT)));
    for (const auto& member : after.missing)
        if (!before[1].contains(member))
            return std::unexpected(not_cleaned(texts::epub_result_missing(lossy_utf8(member))));
    for (const auto& member : before[2])
        if (!after.well_formed.contains(member))
            return std::unexpected(
                not_cleaned(texts::office_result_part_damaged(lossy_utf8(member))));
    return {};
}

Result<void> clean_the_book(RoadWork& work) {
    auto package = BLANKO_TRY_OR(ZipPackage::open(work.file.path()), not_a_package);
    auto cleaning =
        BLANKO_TRY_OR(plan_epub_cleaning(package, fresh_book_identifier()), not_cleaned);
    for (std::size_t number = 0; number < cleaning.photos.size(); ++number)
        BLANKO_TRY(
            clean_package_photo(work, package, cleaning.photos[number], number, cleaning.changes));
    std::string result = work.file.new_file("epub");
    BLANKO_TRY_OR(write_package(package, cleaning.changes, result, EntryTimes::Neutral),
                  rewrite_failed);
    work.file.take(result);
    return {};
}

std::vector<MetaItem> epub_hidden_entries(const Tools& tools, const std::string& path,
                                          const ProcessRunner& run) {
    auto package = ZipPackage::open(path);
    if (!package) return {};
    // The identifier is only written, never listed: any will do for reading.
    auto cleaning = plan_epub_cleaning(*package, "urn:uuid:00000000-0000-4000-8000-000000000000");
    if (!cleaning) return {};
    std::vector<MetaItem> entries = std::move(cleaning->hidden);
    add_package_photo_entries(tools, run, *package, cleaning->photos, entries);
    return entries;
}

}  // namespace

const Road kEpubRoad{
    .name = "epub",
    .kinds = kEpubKinds,
    .check = {.measure = measure_book, .compare = compare_book},
    .own_step = clean_the_book,
    .exiftool = ExiftoolStep::Skipped,
    // What it hides does not depend on what ExifTool reported.
    .hidden_entries = [](const Tools& tools, const std::string& path, const ProcessRunner& run,
                         const TagLists&) { return epub_hidden_entries(tools, path, run); },
};

}  // namespace blanko
