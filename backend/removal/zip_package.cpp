#include "removal/zip_package.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>

#include "system/file_system.h"
#include "system/text.h"

namespace blanko {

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

namespace {

struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileClose>;

}  // namespace

std::expected<ZipPackage, std::string> ZipPackage::open(const std::string& path) {
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return std::unexpected(file_error_text(errno));
    int open_error = 0;
    ZipArchive archive(zip_fdopen(descriptor, 0, &open_error));
    if (!archive) {
        ::close(descriptor);  // zip_fdopen leaves it open when it fails
        return std::unexpected(zip_error_text(open_error));
    }
    ZipPackage package;
    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        auto entry = static_cast<zip_uint64_t>(index);
        // The raw name: parts are matched byte for byte, case included.
        const char* name = zip_get_name(archive.get(), entry, ZIP_FL_ENC_RAW);
        if (!name) return std::unexpected(zip_error_text(archive.get()));
        package.names_.emplace_back(name);
        package.indices_.emplace(name, entry);
    }
    package.archive_ = std::move(archive);
    return package;
}

std::optional<zip_uint64_t> ZipPackage::index_of(std::string_view name) const {
    auto found = indices_.find(name);
    if (found == indices_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> ZipPackage::find(std::string_view name) const {
    if (contains(name)) return std::string(name);
    const std::string wanted = ascii_lower(name);
    for (const auto& stored : names_)
        if (stored.size() == wanted.size() && ascii_lower(stored) == wanted) return stored;
    return std::nullopt;
}

std::uint64_t ZipPackage::size_of(std::string_view name) const {
    auto index = index_of(name);
    zip_stat_t info;
    if (!index || zip_stat_index(archive_.get(), *index, 0, &info) != 0 ||
        !(info.valid & ZIP_STAT_SIZE))
        return 0;
    return info.size;
}

std::expected<std::string, std::string> ZipPackage::read(std::string_view name,
                                                         std::uint64_t limit) const {
    auto index = index_of(name);
    if (!index) return std::unexpected(std::string("fehlt"));
    std::uint64_t size = size_of(name);
    if (size > limit) return std::unexpected(std::string("zu groß"));
    ZipFile file(zip_fopen_index(archive_.get(), *index, 0));
    if (!file) return std::unexpected(zip_error_text(archive_.get()));
    std::string bytes(size, '\0');
    std::uint64_t filled = 0;
    // Read to the entry's end, where libzip checks the CRC; more bytes than
    // the entry claims are an error too.
    std::array<char, 1 << 16> rest;
    for (;;) {
        char* into = filled < size ? bytes.data() + filled : rest.data();
        std::uint64_t room = filled < size ? size - filled : rest.size();
        zip_int64_t read = zip_fread(file.get(), into, room);
        if (read < 0) return std::unexpected(zip_error_strerror(zip_file_get_error(file.get())));
        if (read == 0) break;
        if (filled >= size) return std::unexpected(std::string("länger als angegeben"));
        filled += static_cast<std::uint64_t>(read);
    }
    bytes.resize(filled);
    return bytes;
}

namespace {

// 1980-01-01 00:00, the earliest time a ZIP entry can carry, in DOS's form
// (which no time zone shifts).
bool set_neutral_time(zip_t* target, zip_uint64_t entry) {
    return zip_file_set_dostime(target, entry, 0, (1 << 5) | 1, 0) == 0;
}

// Copies the entry as it is stored: its compressed bytes, method, CRC,
// sizes, time and permission bits, never decompressed.
std::expected<void, std::string> copy_entry(zip_t* target, zip_t* source, zip_uint64_t index,
                                            const char* name, EntryTimes times) {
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
    bool timed = times == EntryTimes::Neutral ? set_neutral_time(target, entry)
                 : (info.valid & ZIP_STAT_MTIME)
                     ? zip_file_set_mtime(target, entry, info.mtime, 0) == 0
                     : true;
    if (!timed) return std::unexpected(zip_error_text(target));
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(source, index, 0, &system, &attributes) != 0)
        return std::unexpected(zip_error_text(source));
    if (zip_file_set_external_attributes(target, entry, 0, system, attributes) != 0)
        return std::unexpected(zip_error_text(target));
    return {};
}

// The time most entries of the package carry, as libzip reads it; nothing in
// an empty package. A changed part that gets it says nothing new, whereas
// the time of the cleaning would tell when (and in which time zone) the
// document passed through Blanko.
std::optional<std::time_t> usual_time(zip_t* source, std::size_t count) {
    std::map<std::time_t, std::size_t> counts;
    for (std::size_t index = 0; index < count; ++index) {
        zip_stat_t info;
        if (zip_stat_index(source, index, 0, &info) == 0 && (info.valid & ZIP_STAT_MTIME))
            ++counts[info.mtime];
    }
    std::optional<std::time_t> usual;
    std::size_t most = 0;
    for (const auto& [time, seen] : counts)
        if (seen > most) usual = time, most = seen;
    return usual;
}

std::expected<void, std::string> add_changed_part(zip_t* target, const std::string& name,
                                                  const NewPart& part,
                                                  std::optional<std::time_t> time) {
    // The bytes belong to the caller's changes, which outlive zip_close.
    zip_source_t* source = part.file.empty()
                               ? zip_source_buffer(target, part.bytes.data(), part.bytes.size(), 0)
                               : zip_source_file(target, part.file.c_str(), 0, -1);
    if (!source) return std::unexpected(zip_error_text(target));
    zip_int64_t index = zip_file_add(target, name.c_str(), source, ZIP_FL_ENC_GUESS);
    if (index < 0) {
        zip_source_free(source);
        return std::unexpected(zip_error_text(target));
    }
    auto entry = static_cast<zip_uint64_t>(index);
    bool timed =
        time ? zip_file_set_mtime(target, entry, *time, 0) == 0 : set_neutral_time(target, entry);
    if (!timed || zip_set_file_compression(target, entry, ZIP_CM_DEFLATE, 6) != 0 ||
        zip_file_set_external_attributes(target, entry, 0, ZIP_OPSYS_UNIX, 0100644u << 16) != 0)
        return std::unexpected(zip_error_text(target));
    return {};
}

}  // namespace

std::expected<void, std::string> write_package(const ZipPackage& source,
                                               const PackageChanges& changes,
                                               const std::string& output, EntryTimes times) {
    int open_error = 0;
    ZipArchive target(zip_open(output.c_str(), ZIP_CREATE | ZIP_EXCL, &open_error));
    if (!target) return std::unexpected(zip_error_text(open_error));
    const auto time = times == EntryTimes::Neutral
                          ? std::nullopt
                          : usual_time(source.archive(), source.names().size());
    for (std::size_t index = 0; index < source.names().size(); ++index) {
        const std::string& name = source.names()[index];
        if (changes.removed.contains(name)) continue;
        auto replaced = changes.replaced.find(name);
        auto step = replaced != changes.replaced.end()
                        ? add_changed_part(target.get(), name, replaced->second, time)
                        : copy_entry(target.get(), source.archive(), index, name.c_str(), times);
        if (!step) return step;
    }
    if (zip_close(target.get()) != 0) return std::unexpected(zip_error_text(target.get()));
    target.release();  // zip_close has freed it
    return {};
}

std::expected<void, UnreadableEntry> read_every_entry(const std::string& path) {
    int open_error = 0;
    ZipArchive archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &open_error));
    if (!archive) return std::unexpected(UnreadableEntry{.message = zip_error_text(open_error)});
    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::array<char, 1 << 16> buffer;
    for (zip_int64_t index = 0; index < count; ++index) {
        auto entry = static_cast<zip_uint64_t>(index);
        const char* name = zip_get_name(archive.get(), entry, ZIP_FL_ENC_RAW);
        std::string shown = name ? lossy_utf8(name) : std::to_string(index);
        ZipFile file(zip_fopen_index(archive.get(), entry, 0));
        if (!file)
            return std::unexpected(
                UnreadableEntry{.entry = shown, .message = zip_error_text(archive.get())});
        for (;;) {
            zip_int64_t read = zip_fread(file.get(), buffer.data(), buffer.size());
            if (read == 0) break;
            if (read < 0)
                return std::unexpected(UnreadableEntry{
                    .entry = shown, .message = zip_error_strerror(zip_file_get_error(file.get()))});
        }
    }
    return {};
}

}  // namespace blanko
