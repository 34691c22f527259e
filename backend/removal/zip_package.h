// ZIP packages (Office Open XML, OpenDocument, EPUB) read part by part and
// written anew with libzip: every part that is not changed is copied as it is
// stored (its compressed bytes, method, CRC, time and permission bits, never
// decompressed); changed parts are deflated; removed parts are left out. The
// order of the entries stays.
#pragma once

#include <zip.h>

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace blanko {

struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipDiscard>;

std::string zip_error_text(zip_t* archive);
std::string zip_error_text(int code);

// The most a part may hold once decompressed for Blanko to read it: far
// beyond any real document part, far below what a ZIP bomb would claim.
inline constexpr std::uint64_t kPartSizeLimit = 256ull << 20;

class ZipPackage {
public:
    // The package at `path`, or libzip's message (not a ZIP package, damaged).
    static std::expected<ZipPackage, std::string> open(const std::string& path);

    // The entries' raw names, in the central directory's order.
    const std::vector<std::string>& names() const { return names_; }
    bool contains(std::string_view name) const { return index_of(name).has_value(); }
    // The stored name of a part, compared as packages compare part names
    // (ASCII case ignored); nothing when there is none.
    std::optional<std::string> find(std::string_view name) const;
    // The part's size once decompressed, as its entry says.
    std::uint64_t size_of(std::string_view name) const;
    // The part's bytes, decompressed and checked against its CRC; a German
    // reason when it cannot be read or would hold more than `limit` bytes.
    std::expected<std::string, std::string> read(std::string_view name,
                                                 std::uint64_t limit = kPartSizeLimit) const;

    zip_t* archive() const { return archive_.get(); }

private:
    std::optional<zip_uint64_t> index_of(std::string_view name) const;

    ZipArchive archive_;
    std::vector<std::string> names_;
    std::map<std::string, zip_uint64_t, std::less<>> indices_;
};

// What a changed part holds: its bytes, or a file of the private folder.
struct NewPart {
    std::string bytes;
    std::string file;  // when not empty, the part's contents are this file's
};

struct PackageChanges {
    std::map<std::string, NewPart, std::less<>> replaced;  // by stored name
    std::set<std::string, std::less<>> removed;
    bool empty() const { return replaced.empty() && removed.empty(); }
};

// The times the entries of a written package carry.
enum class EntryTimes {
    // Copied entries keep theirs; a changed part gets the time most of the
    // package's entries carry (so the package does not tell when it was
    // cleaned), or the neutral time when there is none.
    Kept,
    // Every entry gets the neutral time, 1980-01-01 00:00: for packages whose
    // writer stores the moment of saving in every entry.
    Neutral,
};

// Writes `source` with the changes into the new file `output`. A changed
// part is deflated, mode 644, without extra fields. The archive comment is
// left off. libzip's message on failure; `output` may then exist, half
// written.
std::expected<void, std::string> write_package(const ZipPackage& source,
                                               const PackageChanges& changes,
                                               const std::string& output,
                                               EntryTimes times = EntryTimes::Kept);

// Reads every entry of the package at `path` to its end, which makes libzip
// check each entry's CRC: a part damaged in the source and copied as stored
// shows here. The name of the first unreadable entry and libzip's message on
// failure.
struct UnreadableEntry {
    std::string entry;  // empty when the package as a whole is unreadable
    std::string message;
};
std::expected<void, UnreadableEntry> read_every_entry(const std::string& path);

}  // namespace blanko
