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

#include "texts.h"

namespace blanko {

namespace {

struct Replacement {
    std::string_view entry_name;
    std::string_view text;
};

// Empty property documents in the namespaces Office uses for core, extended
// and custom properties: the parts stay valid while saying nothing. Each is
// the XML declaration followed directly by the empty root element.
constexpr std::array<Replacement, 3> kReplacements{{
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

// Deletes the temporary file unless the rewrite got as far as moving it.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!moved_) ::unlink(path_.c_str());
    }
    const std::string& path() const { return path_; }
    void mark_moved() { moved_ = true; }

private:
    std::string path_;
    bool moved_ = false;
};

const Replacement* replacement_for(std::string_view entry_name) {
    for (const auto& replacement : kReplacements)
        if (replacement.entry_name == entry_name) return &replacement;
    return nullptr;
}

std::expected<void, std::string> add_replacement(zip_t* target, const Replacement& replacement,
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
        const Replacement* replacement = replacement_for(name);
        auto step = replacement ? add_replacement(target, *replacement, modified)
                                : copy_entry(target, source, entry, name);
        if (!step) return step;
    }
    return {};
}

struct SourcePackage {
    Archive archive;
    mode_t mode;  // of the document, for the file that replaces it
};

std::expected<SourcePackage, std::string> open_package(const std::string& path) {
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return std::unexpected(system_error_text(errno));
    struct stat info;
    if (::fstat(descriptor, &info) != 0) {
        int error = errno;
        ::close(descriptor);
        return std::unexpected(system_error_text(error));
    }
    int open_error = 0;
    Archive archive(zip_fdopen(descriptor, 0, &open_error));
    if (!archive) {
        ::close(descriptor);  // zip_fdopen leaves it open when it fails
        return std::unexpected(zip_error_text(open_error));
    }
    return SourcePackage{.archive = std::move(archive), .mode = info.st_mode};
}

}  // namespace

std::expected<void, std::string> clean_office(const std::string& path,
                                              const FileOperations& files) {
    auto temporary_path = temporary_sibling(path, ".bloffice-tmp");
    if (!temporary_path) return std::unexpected(std::string(texts::NO_FOLDER));
    TemporaryFile temporary(std::move(*temporary_path));

    auto source = open_package(path);
    if (!source) return std::unexpected(source.error());

    // Created (or truncated) here so that a folder we may not write to fails
    // before any work. libzip writes the archive into a file of its own beside
    // it and moves that onto this name when the archive is finished.
    int created = ::open(temporary.path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (created < 0) return std::unexpected(system_error_text(errno));
    ::close(created);
    int open_error = 0;
    Archive target(zip_open(temporary.path().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &open_error));
    if (!target) return std::unexpected(zip_error_text(open_error));

    if (auto copied = copy_entries(target.get(), source->archive.get()); !copied) return copied;
    if (zip_close(target.get()) != 0) return std::unexpected(zip_error_text(target.get()));
    target.release();  // zip_close has freed it

    // The rewritten package is a new file; it must not become readable by
    // more people than the document it replaces.
    if (files.chmod(temporary.path().c_str(), source->mode & 07777) != 0)
        return std::unexpected(system_error_text(errno));
    if (files.rename(temporary.path().c_str(), path.c_str()) != 0)
        return std::unexpected(system_error_text(errno));
    temporary.mark_moved();
    return {};
}

}  // namespace blanko
