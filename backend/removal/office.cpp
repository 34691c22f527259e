// The Office road: an Office Open XML package written anew without what it
// says about its people and its history, every untouched part copied as it
// is stored.
#include "removal/office.h"

#include <unistd.h>

#include <array>
#include <set>

#include "removal/inner_files.h"
#include "removal/office_parts.h"
#include "removal/package_photos.h"
#include "removal/package_soundness.h"
#include "removal/package_xml.h"
#include "removal/pipeline.h"
#include "removal/zip_package.h"
#include "system/expected.h"
#include "system/file_kinds.h"
#include "system/file_system.h"
#include "system/text.h"
#include "texts.h"

namespace blanko {

namespace {

constexpr auto kOfficeKinds = std::to_array<FileKind>({
    {.extension = "docx"},
    {.extension = "xlsx"},
    {.extension = "pptx"},
    {.extension = "docm"},
    {.extension = "xlsm"},
    {.extension = "pptm"},
});

Failure not_a_package(std::string reason) {
    return libzip_failure(texts::OFFICE_NOT_A_PACKAGE, std::move(reason));
}

Failure rewrite_failed(std::string reason) {
    return libzip_failure(texts::OFFICE_REWRITE_FAILED, std::move(reason));
}

// How sound a package is: its entries, the relationship targets it lacks and
// the parts without a content type. A cleaned package may lack nothing that
// the original had.
struct Soundness {
    std::set<std::string> entries;
    std::set<std::string> dangling;
    std::set<std::string> untyped;
    std::string damaged;  // the first XML part that is not well formed
};

Soundness soundness_of(const ZipPackage& package, bool parse_every_part) {
    Soundness soundness;
    soundness.entries.insert(package.names().begin(), package.names().end());
    std::optional<opc::ContentTypes> types;
    if (auto name = package.find(opc::kContentTypesPart))
        if (auto bytes = package.read(*name))
            if (auto document = parse_xml(*bytes)) types = opc::content_types(document->get());
    for (const auto& name : package.names()) {
        if (name.ends_with('/') || name == opc::kContentTypesPart) continue;
        if (!types || !types->of(name)) soundness.untyped.insert(name);
        auto source = opc::source_part_of(name);
        auto extension = lower_extension(name);
        if (!source && !(parse_every_part && extension == "xml")) continue;
        auto bytes = package.read(name);
        auto document = bytes ? parse_xml(*bytes) : std::unexpected(bytes.error());
        if (!document) {
            if (soundness.damaged.empty()) soundness.damaged = name;
            continue;
        }
        if (!source) continue;
        for (const auto& relationship : opc::relationships(document->get())) {
            if (relationship.external) continue;
            auto target = opc::resolve_target(*source, relationship.target);
            if (target && !package.find(*target)) soundness.dangling.insert(*target);
        }
    }
    return soundness;
}

Result<std::optional<std::string>> measure_package(const RoadWork&, const std::string& path) {
    auto package = BLANKO_TRY_OR(ZipPackage::open(path), not_a_package);
    Soundness soundness = soundness_of(package, false);
    return name_sets_text({&soundness.entries, &soundness.dangling, &soundness.untyped});
}

// The new package is read whole (every entry's CRC), all its XML parts are
// well formed, and it lacks nothing the original had: no new part, no
// relationship that leads nowhere, no part without a content type.
Result<void> compare_package(const RoadWork&, const std::string& measured,
                             const std::string& path) {
    BLANKO_TRY(every_entry_readable(path, texts::OFFICE_REWRITE_FAILED));
    auto package = BLANKO_TRY_OR(ZipPackage::open(path), rewrite_failed);
    const auto before = name_sets_of(measured).value_or(std::vector<std::set<std::string>>{});
    if (before.size() != 3)
        return std::unexpected(not_cleaned(std::string(texts::OFFICE_RESULT_INCONSISTENT)));
    Soundness after = soundness_of(package, true);
    if (!after.damaged.empty())
        return std::unexpected(
            not_cleaned(texts::office_result_part_damaged(lossy_utf8(after.damaged))));
    for (const auto& entry : after.entries)
        if (!before[0].contains(entry))
            return std::unexpected(not_cleaned(std::string(texts::OFFICE_RESULT_INCONSISTENT)));
    for (const auto& target : after.dangling)
        if (!before[1].contains(target))
            return std::unexpected(not_cleaned(texts::office_result_dangling(lossy_utf8(target))));
    for (const auto& part : after.untyped)
        if (!before[2].contains(part))
            return std::unexpected(not_cleaned(texts::office_result_untyped(lossy_utf8(part))));
    return {};
}

std::string folder_of(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

// An Office package embedded in the document, cleaned by the Office road in
// its turn, with the same checks. One embedded in an embedded one stays,
// so that packages nested in each other again and again cannot keep the
// cleaning busy; one the road refuses stays too, and what it holds is
// listed as remaining.
Result<void> clean_embedded_package(RoadWork& work, const ZipPackage& package,
                                    const std::string& part, std::size_t number,
                                    PackageChanges& changes) {
    if (work.depth > 0) return {};
    auto bytes = BLANKO_TRY_OR(package.read(part), [&](std::string reason) {
        return not_cleaned(texts::office_part_unusable(lossy_utf8(part), reason));
    });
    const std::string path =
        folder_of(work.file.new_file("embedded")) + "/" + inner_file_name("embedded", number, part);
    BLANKO_TRY_OR(write_new_file(path, bytes), rewrite_failed);
    auto cleaned = clean_inner_file(work.tools, work.run, path, work.depth + 1);
    ::unlink(path.c_str());
    if (cleaned && *cleaned != bytes)
        changes.replaced[part] = NewPart{.bytes = std::move(*cleaned)};
    return {};
}

Result<void> clean_the_package(RoadWork& work) {
    auto package = BLANKO_TRY_OR(ZipPackage::open(work.file.path()), not_a_package);
    auto cleaning = BLANKO_TRY_OR(plan_office_cleaning(package), not_cleaned);
    for (std::size_t number = 0; number < cleaning.photos.size(); ++number)
        BLANKO_TRY(
            clean_package_photo(work, package, cleaning.photos[number], number, cleaning.changes));
    for (std::size_t number = 0; number < cleaning.packages.size(); ++number)
        BLANKO_TRY(clean_embedded_package(work, package, cleaning.packages[number], number,
                                          cleaning.changes));
    if (cleaning.changes.empty()) return {};
    std::string result = work.file.new_file("office");
    BLANKO_TRY_OR(write_package(package, cleaning.changes, result), rewrite_failed);
    work.file.take(result);
    return {};
}

std::vector<MetaItem> office_hidden_entries(const Tools& tools, const std::string& path,
                                            const ProcessRunner& run, int depth);

// What the embedded packages hold, each entry's tag with the package's name:
// what ExifTool reads ("Eingebettete Objekte") and what the Office road
// finds beneath it (in its own group). One embedded in an embedded one is
// listed by name, as it stays.
void add_package_entries(const Tools& tools, const ProcessRunner& run, const ZipPackage& package,
                         const std::vector<std::string>& packages, int depth,
                         std::vector<MetaItem>& entries) {
    if (packages.empty()) return;
    TemporaryFolder folder("blanko-office");
    for (std::size_t number = 0; number < packages.size(); ++number) {
        const std::string shown = base_name(packages[number]);
        if (depth > 0) {
            entries.push_back(MetaItem{.group = std::string(texts::HIDDEN_OBJECTS),
                                       .tag = std::string(texts::HIDDEN_TAG_FILE_NAME),
                                       .value = shown});
            continue;
        }
        auto bytes = package.read(packages[number]);
        if (!bytes || folder.path().empty()) continue;
        auto tags = read_inner_file(tools, run, folder.path(), number, shown, *bytes);
        if (tags)
            for (auto& item : tags->private_items)
                entries.push_back(MetaItem{.group = std::string(texts::HIDDEN_OBJECTS),
                                           .tag = texts::inner_file_tag(item.tag, shown),
                                           .value = std::move(item.value)});
        const std::string file = folder.path() + "/" + inner_file_name("package", number, shown);
        if (!write_new_file(file, *bytes)) continue;
        for (auto& item : office_hidden_entries(tools, file, run, depth + 1))
            entries.push_back(MetaItem{.group = std::move(item.group),
                                       .tag = texts::inner_file_tag(item.tag, shown),
                                       .value = std::move(item.value)});
        ::unlink(file.c_str());
    }
}

std::vector<MetaItem> office_hidden_entries(const Tools& tools, const std::string& path,
                                            const ProcessRunner& run, int depth) {
    auto package = ZipPackage::open(path);
    if (!package) return {};
    auto cleaning = plan_office_cleaning(*package);
    if (!cleaning) return {};
    std::vector<MetaItem> entries = std::move(cleaning->hidden);
    add_package_photo_entries(tools, run, *package, cleaning->photos, entries);
    add_package_photo_entries(tools, run, *package, cleaning->removed_photos, entries);
    add_package_entries(tools, run, *package, cleaning->packages, depth, entries);
    // An OLE object is a container of its program's own making, with that
    // program's streams and its own summary of author and dates; Blanko has
    // no writer for it, and leaving it out would lose part of the document.
    // It stays, and is listed by name.
    for (const auto& object : cleaning->objects)
        entries.push_back(MetaItem{.group = std::string(texts::HIDDEN_OBJECTS),
                                   .tag = std::string(texts::HIDDEN_TAG_FILE_NAME),
                                   .value = base_name(object)});
    return entries;
}

}  // namespace

const Road kOfficeRoad{
    .name = "office",
    .kinds = kOfficeKinds,
    .check = {.measure = measure_package, .compare = compare_package},
    .own_step = clean_the_package,
    .exiftool = ExiftoolStep::Skipped,
    // What it hides does not depend on what ExifTool reported.
    .hidden_entries = [](const Tools& tools, const std::string& path, const ProcessRunner& run,
                         const TagLists&) { return office_hidden_entries(tools, path, run, 0); },
};

}  // namespace blanko
