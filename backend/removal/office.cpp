// The Office road: an Office Open XML package rewritten with empty document
// properties, every other part copied as it is stored.
#include "removal/office.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <memory>

#include "system/expected.h"
#include "system/text.h"
#include "texts.h"

namespace blanko {

namespace {

struct PropertyPart {
    std::string_view entry_name;
    std::string_view text;
};

// Empty property documents in the namespaces Office uses for core, extended
// and custom properties: the parts stay valid while saying nothing. Each is
// the XML declaration followed directly by the empty root element.
constexpr std::array<PropertyPart, 3> kReplacements{{
    {"docProps/core.xml",
     R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"></cp:coreProperties>)"},
    {"docProps/app.xml",
     R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"></Properties>)"},
    {"docProps/custom.xml",
     R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"></Properties>)"},
}};
static_assert(kReplacements[0].text.size() == 317 && kReplacements[1].text.size() == 162 &&
              kReplacements[2].text.size() == 240);

// The replaced parts' settings; the time is read once per document.
struct DosTime {
    zip_uint16_t time = 0;
    zip_uint16_t date = (1 << 5) | 1;  // 1980-01-01 00:00:00
};

// The current time in UTC, in the MS-DOS form ZIP stores. libzip's own
// setter takes a time_t and converts it in local time, which would leak the
// user's time zone into the document; hence the fields are formed here.
DosTime current_dos_time() {
    std::time_t now = std::time(nullptr);
    std::tm fields{};
    if (::gmtime_r(&now, &fields) == nullptr) return {};
    int year = fields.tm_year + 1900;
    if (year < 1980 || year > 2107) return {};
    return DosTime{
        .time = static_cast<zip_uint16_t>((fields.tm_hour << 11) | (fields.tm_min << 5) |
                                          (fields.tm_sec / 2)),
        .date = static_cast<zip_uint16_t>(((year - 1980) << 9) | ((fields.tm_mon + 1) << 5) |
                                          fields.tm_mday),
    };
}

struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ZipDiscard>;

std::string zip_error_text(zip_t* archive) {
    return zip_error_strerror(zip_get_error(archive));
}

std::string zip_error_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

const PropertyPart* replacement_for(std::string_view entry_name) {
    for (const auto& replacement : kReplacements)
        if (replacement.entry_name == entry_name) return &replacement;
    return nullptr;
}

std::expected<void, std::string> add_replacement(zip_t* target, const PropertyPart& replacement,
                                                 DosTime modified) {
    // The texts are static, so they outlive the archive that reads them at zip_close.
    zip_source_t* source =
        zip_source_buffer(target, replacement.text.data(), replacement.text.size(), 0);
    if (!source) return std::unexpected(zip_error_text(target));
    std::string name(replacement.entry_name);
    zip_int64_t index = zip_file_add(target, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return std::unexpected(zip_error_text(target));
    }
    auto entry = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(target, entry, ZIP_CM_DEFLATE, 6) != 0 ||
        zip_file_set_dostime(target, entry, modified.time, modified.date, 0) != 0 ||
        zip_file_set_external_attributes(target, entry, 0, ZIP_OPSYS_UNIX, 0100644u << 16) != 0)
        return std::unexpected(zip_error_text(target));
    return {};
}

// Copies the entry as it is stored: its compressed bytes, method, CRC,
// sizes, time and permission bits, never decompressed.
std::expected<void, std::string> copy_entry(zip_t* target, zip_t* source, zip_uint64_t index,
                                            const char* name) {
    zip_stat_t info;
    if (zip_stat_index(source, index, ZIP_FL_ENC_RAW, &info) != 0)
        return std::unexpected(zip_error_text(source));
    zip_source_t* data = zip_source_zip(target, source, index, ZIP_FL_COMPRESSED, 0, -1);
    if (!data) return std::unexpected(zip_error_text(target));
    // Without ZIP_FL_OVERWRITE a second entry of the same name is refused.
    zip_int64_t added = zip_file_add(target, name, data, ZIP_FL_ENC_GUESS);
    if (added < 0) {
        zip_source_free(data);
        return std::unexpected(zip_error_text(target));
    }
    auto entry = static_cast<zip_uint64_t>(added);
    // libzip keeps a compressed entry's method by default but would deflate a
    // stored one; a stored entry has to be asked to stay stored.
    if ((info.valid & ZIP_STAT_COMP_METHOD) && info.comp_method == ZIP_CM_STORE &&
        zip_set_file_compression(target, entry, ZIP_CM_STORE, 0) != 0)
        return std::unexpected(zip_error_text(target));
    // libzip takes the time from the raw data, except for an entry without
    // stored bytes (a folder entry), which would get the current time.
    if ((info.valid & ZIP_STAT_MTIME) && zip_file_set_mtime(target, entry, info.mtime, 0) != 0)
        return std::unexpected(zip_error_text(target));
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(source, index, 0, &system, &attributes) != 0)
        return std::unexpected(zip_error_text(source));
    if (zip_file_set_external_attributes(target, entry, 0, system, attributes) != 0)
        return std::unexpected(zip_error_text(target));
    return {};
}

std::expected<void, std::string> copy_entries(zip_t* target, zip_t* source) {
    // Read once for all replaced parts, before the first entry.
    const DosTime modified = current_dos_time();
    zip_int64_t count = zip_get_num_entries(source, 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        auto entry = static_cast<zip_uint64_t>(index);
        // The raw name: parts are matched byte for byte, case included.
        const char* name = zip_get_name(source, entry, ZIP_FL_ENC_RAW);
        if (!name) return std::unexpected(zip_error_text(source));
        const PropertyPart* replacement = replacement_for(name);
        auto step = replacement ? add_replacement(target, *replacement, modified)
                                : copy_entry(target, source, entry, name);
        if (!step) return step;
    }
    return {};
}

std::expected<Archive, std::string> open_package(const std::string& path) {
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return std::unexpected(file_error_text(errno));
    int open_error = 0;
    Archive archive(zip_fdopen(descriptor, 0, &open_error));
    if (!archive) {
        ::close(descriptor);  // zip_fdopen leaves it open when it fails
        return std::unexpected(zip_error_text(open_error));
    }
    return archive;
}

struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Reads every entry of the new package to its end, in small pieces: libzip
// checks each entry's CRC when its end is reached, so a part damaged in the
// source and copied as stored shows here, before the document is replaced.
std::expected<void, std::string> check_package(const std::string& path,
                                               std::uint64_t expected_entries) {
    int open_error = 0;
    Archive archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &open_error));
    if (!archive)
        return std::unexpected(texts::with_tool_message(texts::OFFICE_REWRITE_FAILED, "libzip",
                                                        zip_error_text(open_error)));
    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0 || static_cast<std::uint64_t>(count) != expected_entries)
        return std::unexpected(std::string(texts::OFFICE_REWRITE_FAILED));
    std::array<char, 1 << 16> buffer;
    for (zip_int64_t index = 0; index < count; ++index) {
        auto entry = static_cast<zip_uint64_t>(index);
        const char* name = zip_get_name(archive.get(), entry, ZIP_FL_ENC_RAW);
        std::string shown = name ? lossy_utf8(name) : std::to_string(index);
        std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen_index(archive.get(), entry, 0));
        if (!file)
            return std::unexpected(texts::with_tool_message(
                texts::office_part_unreadable(shown), "libzip", zip_error_text(archive.get())));
        for (;;) {
            zip_int64_t read = zip_fread(file.get(), buffer.data(), buffer.size());
            if (read == 0) break;
            if (read < 0)
                return std::unexpected(
                    texts::with_tool_message(texts::office_part_unreadable(shown), "libzip",
                                             zip_error_strerror(zip_file_get_error(file.get()))));
        }
    }
    return {};
}

constexpr auto kOfficeKinds = std::to_array<FileKind>({
    {.extension = "docx"},
    {.extension = "xlsx"},
    {.extension = "pptx"},
    {.extension = "docm"},
    {.extension = "xlsm"},
    {.extension = "pptm"},
});

Failure not_a_package(std::string reason) {
    return not_cleaned(
        texts::with_tool_message(texts::OFFICE_NOT_A_PACKAGE, "libzip", std::move(reason)));
}

// The number of entries, which the new package must have too.
Result<std::optional<std::string>> count_entries(const RoadWork&, const std::string& path) {
    auto package = BLANKO_TRY_OR(open_package(path), not_a_package);
    return std::to_string(zip_get_num_entries(package.get(), 0));
}

Result<void> read_back_every_entry(const RoadWork&, const std::string& measured,
                                   const std::string& path) {
    BLANKO_TRY_OR(check_package(path, std::stoull(measured)), not_cleaned);
    return {};
}

Result<void> empty_the_property_parts(RoadWork& work) {
    std::string result = work.file.new_file("office");
    BLANKO_TRY(write_cleaned_package(work.file.path(), result));
    work.file.take(result);
    return {};
}

}  // namespace

const Road kOfficeRoad{
    .name = "office",
    .kinds = kOfficeKinds,
    .check = {.measure = count_entries, .compare = read_back_every_entry},
    .own_step = empty_the_property_parts,
    .exiftool = ExiftoolStep::Skipped,
};

Result<void> write_cleaned_package(const std::string& input, const std::string& output) {
    auto source = BLANKO_TRY_OR(open_package(input), not_a_package);
    // The private folder is ours alone; libzip writes the archive into a file
    // of its own there and moves it onto this name when it is finished.
    auto failed = [](std::string_view reason) {
        return std::unexpected(
            not_cleaned(texts::with_tool_message(texts::OFFICE_REWRITE_FAILED, "libzip", reason)));
    };
    int open_error = 0;
    Archive target(zip_open(output.c_str(), ZIP_CREATE | ZIP_EXCL, &open_error));
    if (!target) return failed(zip_error_text(open_error));
    if (auto copied = copy_entries(target.get(), source.get()); !copied)
        return failed(copied.error());
    if (zip_close(target.get()) != 0) return failed(zip_error_text(target.get()));
    target.release();  // zip_close has freed it
    return {};
}

}  // namespace blanko
