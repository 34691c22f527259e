/*
 * Builds ZIP packages with libzip, has the pipeline clean them in place and compares the result
 * entry by entry. build_package turns a list of EntrySpec into a file, clean_office runs the
 * pipeline on it, and read_package returns each entry as a StoredEntry with its stored bytes and
 * header values. Since the document is overwritten, whatever a test compares against must be read
 * before clean_office. Successful cleanings are checked for what is replaced, dropped and copied,
 * failing ones for leaving the file and its folder as they were.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <ctime>
#include <functional>
#include <map>
#include <memory>

#include "removal/pipeline.h"
#include "support/test_support.h"

namespace blanko {
namespace {

using test::folder_entries;
using test::read_file;
using test::TempDir;
using test::write_file;

// The exact bytes that a property part must hold after cleaning, for each of the three parts. They
// are compared whole, so a change to the program's replacement texts has to be repeated here and
// in the test of their lengths.
const std::string kCore =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"></cp:coreProperties>)";
const std::string kApp =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"></Properties>)";
const std::string kCustom =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"></Properties>)";

// Closes without writing, so an archive opened for reading cannot alter the file. The unique_ptr
// below calls it on every way out of a function, and not at all for a null archive.
struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ZipDiscard>;

// The Office road as the pipeline takes it, on the document in place.
std::expected<CleanOutcome, std::string> clean_office(const std::string& path) {
    // The file's own modification time is not preserved and no copy is made: path itself holds the
    // result afterwards.
    return clean_one(test::real_tools(), path, PreserveMtime::No, WorkOnCopy::No);
}

// One entry of a package a test builds.
struct EntrySpec {
    std::string name;
    std::string contents;
    zip_int32_t method = ZIP_CM_DEFLATE;
    // The type bits for a regular file, 0100000, plus the permissions 0644. ZIP keeps this value
    // in the upper 16 bits of the external attributes.
    zip_uint32_t unix_mode = 0100644;
    // Adds a field that the cleaned package must not have any more.
    bool with_extra_field = false;
};

// A package made with libzip; every entry dated 2019-05-06 07:08:10.
void build_package(const std::string& path, const std::vector<EntrySpec>& entries,
                   std::string_view comment = "") {
    int error = 0;
    // Truncates a file that is already there. A failing ASSERT leaves only this helper, not the
    // test that called it.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& entry : entries) {
        // The last argument 0 means that libzip neither frees nor copies the bytes. They are read
        // only in zip_close, so entries has to live until then.
        zip_source_t* source =
            zip_source_buffer(archive, entry.contents.data(), entry.contents.size(), 0);
        // Refuses a name that is already in the archive with a negative index, so a package with
        // two equal names cannot be built this way.
        zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << entry.name;
        auto at = static_cast<zip_uint64_t>(index);
        zip_set_file_compression(archive, at, entry.method, 9);
        // The DOS format packs the time as hour, minute and half seconds: 7, 8 and 5 for 07:08:10.
        // The date is years since 1980, month and day: 39, 5 and 6 for 2019-05-06.
        zip_file_set_dostime(archive, at, (7 << 11) | (8 << 5) | 5, (39 << 9) | (5 << 5) | 6, 0);
        zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, entry.unix_mode << 16);
        // Written to both the local and the central header, because a ZIP entry has extra fields
        // in each of them and a copy could lose one and keep the other.
        if (entry.with_extra_field)
            zip_file_extra_field_set(archive, at, 0xcafe, ZIP_EXTRA_FIELD_NEW,
                                     reinterpret_cast<const zip_uint8_t*>("blanko"), 6,
                                     ZIP_FL_CENTRAL | ZIP_FL_LOCAL);
    }
    if (!comment.empty())
        zip_set_archive_comment(archive, comment.data(), static_cast<zip_uint16_t>(comment.size()));
    // Only here is the file written; until then libzip has just collected the changes.
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

// Everything about an entry that a copy must keep.
struct StoredEntry {
    std::string name;
    zip_uint16_t method = 0;
    zip_uint32_t crc = 0;
    zip_uint64_t size = 0;
    zip_uint64_t compressed_size = 0;
    std::time_t modified = 0;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // Counted over the local and central headers together; signed because libzip reports an error
    // as -1.
    zip_int16_t extra_fields = 0;
    std::string raw_bytes;  // as stored, still compressed
    std::string contents;   // decompressed
};

// flags decides which bytes come back, and size must fit it: the compressed size with
// ZIP_FL_COMPRESSED, the full size with 0.
std::string read_entry(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_uint64_t size) {
    zip_file_t* file = zip_fopen_index(archive, index, flags);
    // A marker text instead of a failure, so the remaining entries are still read and the marker
    // appears in the comparison.
    if (!file) return "<unreadable>";
    std::string bytes(size, '\0');
    auto count = zip_fread(file, bytes.data(), size);
    zip_fclose(file);
    // A read error gives -1 and thus an empty text; a short read keeps only the bytes that
    // arrived.
    bytes.resize(count < 0 ? 0 : static_cast<std::size_t>(count));
    return bytes;
}

std::vector<StoredEntry> read_package(const std::string& path, std::string* comment = nullptr) {
    int error = 0;
    // ZIP_CHECKCONS makes libzip compare local and central headers more strictly, so a rewritten
    // package with contradicting headers does not open.
    Archive archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    // An ASSERT is possible only in functions that return void, so the failure is recorded here
    // and the empty list returned on the next line.
    EXPECT_NE(archive, nullptr) << path << " is no valid ZIP package";
    if (!archive) return {};
    std::vector<StoredEntry> entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive.get(), 0); ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t info;
        zip_stat_index(archive.get(), index, 0, &info);
        StoredEntry entry{.name = info.name,
                          .method = info.comp_method,
                          .crc = info.crc,
                          .size = info.size,
                          .compressed_size = info.comp_size,
                          .modified = info.mtime};
        zip_file_get_external_attributes(archive.get(), index, 0, &entry.system, &entry.attributes);
        entry.extra_fields =
            zip_file_extra_fields_count(archive.get(), index, ZIP_FL_CENTRAL | ZIP_FL_LOCAL);
        entry.raw_bytes = read_entry(archive.get(), index, ZIP_FL_COMPRESSED, info.comp_size);
        entry.contents = read_entry(archive.get(), index, 0, info.size);
        entries.push_back(entry);
    }
    // The archive's comment is read only for callers that ask for it; a package without one gives
    // an empty text.
    if (comment) {
        int length = 0;
        const char* text = zip_get_archive_comment(archive.get(), &length, 0);
        *comment = text ? std::string(text, static_cast<std::size_t>(length)) : "";
    }
    return entries;
}

std::vector<std::string> names_of(const std::vector<StoredEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    return names;
}

// The order matters, as tests address entries by index. The core and custom parts are not closed,
// yet must be replaced: their old content plays no role. "docProps/Core.xml" and
// "/docProps/core.xml" only resemble a property part and must be copied. The folder entry and the
// empty file try entries without data, and the thumbnail's explicit length lets its text contain a
// zero byte.
const std::vector<EntrySpec> kDocument{
    {"[Content_Types].xml", "<Types>" + std::string(300, 't') + "</Types>"},
    {"docProps/core.xml", "<cp:coreProperties><dc:creator>Max Mustermann</dc:creator>"},
    {"word/document.xml", "<w:document>" + std::string(500, 'w') + "</w:document>", ZIP_CM_DEFLATE,
     0100600, true},
    {"docProps/thumbnail.jpeg", std::string("\xff\xd8\xff\xe0 thumbnail \x00\x01", 16),
     ZIP_CM_STORE, 0100640},
    {"docProps/app.xml", "<Properties><Company>Beispiel GmbH</Company></Properties>"},
    {"docProps/custom.xml", "<Properties><property name=\"Kunde\">Geheim</property>"},
    {"docProps/Core.xml", "<kept case=\"upper\">Max</kept>", ZIP_CM_STORE},
    {"customXml/", "", ZIP_CM_STORE, 040755},
    {"customXml/leer.bin", "", ZIP_CM_DEFLATE, 0100600},
    {"/docProps/core.xml", "<kept slash=\"leading\">Max</kept>"},
};

// Catches an accidental edit of the long texts above, such as a lost blank, and names the text
// concerned before the comparisons of whole packages fail.
TEST(OfficeCleaner, the_replacement_texts_have_their_exact_lengths) {
    EXPECT_EQ(kCore.size(), 317u);
    EXPECT_EQ(kApp.size(), 162u);
    EXPECT_EQ(kCustom.size(), 240u);
}

TEST(OfficeCleaner,
     property_parts_are_replaced_the_thumbnail_left_out_and_the_rest_copied_as_stored) {
    TempDir dir;
    std::string path = dir / "Bericht.docx";
    build_package(path, kDocument, "Archivkommentar von Max");
    auto before = read_package(path);
    // With the thumbnail taken out of the expectation, entry i before and entry i after are the
    // same one. The loop below depends on it, and the ASSERT on the names confirms it, order
    // included.
    std::erase_if(before,
                  [](const StoredEntry& entry) { return entry.name == "docProps/thumbnail.jpeg"; });

    auto outcome = clean_office(path);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();

    // Starts as something other than empty, so the check shows that the comment was really read
    // and found empty.
    std::string comment = "?";
    auto after = read_package(path, &comment);
    EXPECT_EQ(comment, "");
    ASSERT_EQ(names_of(after), names_of(before));
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Bericht.docx"});

    const std::map<std::string, std::string> replaced{
        {"docProps/core.xml", kCore}, {"docProps/app.xml", kApp}, {"docProps/custom.xml", kCustom}};
    for (std::size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(after[i].name);
        // Holds for copied entries too: word/document.xml was built with an extra field and must
        // have lost it.
        EXPECT_EQ(after[i].extra_fields, 0);
        // Every entry, the replaced ones too, keeps the package's time:
        // nothing tells when the document was cleaned.
        EXPECT_EQ(after[i].modified, before[i].modified);
        // Replaced parts are new entries with uniform values: deflated, marked as Unix and with
        // mode 0644, whatever they were before.
        if (auto found = replaced.find(after[i].name); found != replaced.end()) {
            EXPECT_EQ(after[i].contents, found->second);
            EXPECT_EQ(after[i].method, ZIP_CM_DEFLATE);
            EXPECT_EQ(after[i].system, ZIP_OPSYS_UNIX);
            EXPECT_EQ(after[i].attributes, 0100644u << 16);
            continue;
        }
        // Compares the compressed bytes. Unpacking and compressing again could give the same
        // content in different bytes, so this shows that the entry was taken over as stored.
        EXPECT_EQ(after[i].raw_bytes, before[i].raw_bytes);
        EXPECT_EQ(after[i].method, before[i].method);
        EXPECT_EQ(after[i].crc, before[i].crc);
        EXPECT_EQ(after[i].size, before[i].size);
        EXPECT_EQ(after[i].compressed_size, before[i].compressed_size);
        EXPECT_EQ(after[i].system, before[i].system);
        EXPECT_EQ(after[i].attributes, before[i].attributes);
    }
    // Entry 6 of kDocument, moved up to 5 because the thumbnail before it is gone.
    EXPECT_EQ(after[5].name, "docProps/Core.xml");
    EXPECT_EQ(after[5].method, ZIP_CM_STORE) << "a stored entry must stay stored";
}

TEST(OfficeCleaner, a_package_dated_1980_as_office_writes_it_keeps_1980_for_its_rewritten_parts) {
    TempDir dir;
    std::string path = dir / "Bericht.docx";
    {
        int error = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(archive, nullptr);
        // Has to outlive zip_close, which is when libzip reads the buffer.
        const std::string core = "<c>Max</c>";
        zip_int64_t index =
            zip_file_add(archive, "docProps/core.xml",
                         zip_source_buffer(archive, core.data(), core.size(), 0), 0);
        // Date (1 << 5) | 1 is year 0, month 1, day 1, and time 0 is midnight: 1 January 1980, the
        // earliest moment the format can hold. A shift by even an hour backwards would leave its
        // range.
        zip_file_set_dostime(archive, static_cast<zip_uint64_t>(index), 0, (1 << 5) | 1, 0);
        ASSERT_EQ(zip_close(archive), 0);
    }
    ASSERT_TRUE(clean_office(path).has_value());
    auto after = read_package(path);
    ASSERT_EQ(after.size(), 1u);
    std::tm fields{};
    localtime_r(&after[0].modified, &fields);
    EXPECT_EQ(fields.tm_year + 1900, 1980);
    EXPECT_EQ(after[0].contents, kCore);
}

// The package has neither docProps/app.xml nor docProps/custom.xml, and cleaning must not add
// them.
TEST(OfficeCleaner, only_property_parts_that_exist_are_written) {
    TempDir dir;
    std::string path = dir / "Tabelle.xlsx";
    build_package(path, {{"[Content_Types].xml", "<Types/>"},
                         {"docProps/core.xml", "<cp:coreProperties>Max</cp:coreProperties>"},
                         {"xl/workbook.xml", "<workbook/>"}});
    ASSERT_TRUE(clean_office(path).has_value());
    auto after = read_package(path);
    EXPECT_EQ(names_of(after), (std::vector<std::string>{"[Content_Types].xml", "docProps/core.xml",
                                                         "xl/workbook.xml"}));
    EXPECT_EQ(after[1].contents, kCore);
}

// Replaces every occurrence of a text in a file's bytes.
void patch_file(const std::string& path, std::string_view from, std::string_view to) {
    std::string bytes = read_file(path);
    // Lengths and offsets in a ZIP file are fixed numbers, so from and to must be equally long or
    // everything behind the place would shift. Both uses keep to that: "word/b.xml" becomes
    // "word/a.xml", and "Vertrag" becomes "Vertrxg".
    for (auto at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1))
        bytes.replace(at, from.size(), to);
    write_file(path, bytes);
}

// A way to make a document that cannot be cleaned; make writes it to the given path.
struct BrokenPackage {
    const char* what;
    std::function<void(const std::string& path)> make;
};

// The cases fail at different stages, from opening the file to checking the finished new package.
// At whichever stage it stops, the document must be untouched and the folder without leftovers.
TEST(OfficeCleaner, a_failed_rewrite_leaves_the_document_unchanged_and_no_temporary_file) {
    const std::vector<BrokenPackage> cases{
        {"not a ZIP package (as a password-protected document)",
         [](const std::string& path) { write_file(path, "\xd0\xcf\x11\xe0 compound file"); }},
        {"an empty file", [](const std::string& path) { write_file(path, ""); }},
        {"two entries of the same name",
         [](const std::string& path) {
             // libzip would not add the same name twice, so two different names are written and
             // one is patched, in the local header and in the central directory alike.
             build_package(path, {{"word/a.xml", "<a/>"}, {"word/b.xml", "<b/>"}});
             patch_file(path, "word/b.xml", "word/a.xml");
         }},
        {"a part copied as stored whose bytes no longer match its checksum (found by the "
         "check of the new package)",
         [](const std::string& path) {
             // The part is stored uncompressed so that its text can be found and patched in the
             // file. Its checksum still belongs to the old text, and as the part is copied as
             // stored, copying alone does not show the damage.
             build_package(
                 path, {{"docProps/core.xml", "<c/>"},
                        {"word/document.xml", "<w:document>Vertrag</w:document>", ZIP_CM_STORE}});
             patch_file(path, "Vertrag", "Vertrxg");
         }},
        {"an entry whose data runs past the end (found only while writing)",
         [](const std::string& path) {
             build_package(path, {{"docProps/core.xml", "<c/>"},
                                  {"word/document.xml", std::string(2000, 'x')}});
             // The compressed size of the second entry, in its local and its
             // central header, claims a megabyte.
             std::string bytes = read_file(path);
             // Starting at 4 skips the signature of the first local header at the beginning of the
             // file; the nested search below likewise skips the first central one.
             auto local = bytes.find("PK\x03\x04", 4);
             auto central = bytes.find("PK\x01\x02", bytes.find("PK\x01\x02") + 4);
             // The compressed size lies at offset 18 of a local header and at offset 20 of a
             // central one. Its four bytes are little-endian: 00 00 10 00 is 0x100000, or
             // 1,048,576. The explicit length is needed because the text begins with zero bytes.
             // Both headers get the same value, so they do not contradict each other.
             bytes.replace(local + 18, 4, std::string("\x00\x00\x10\x00", 4));
             bytes.replace(central + 20, 4, std::string("\x00\x00\x10\x00", 4));
             write_file(path, bytes);
         }},
    };
    for (const auto& broken : cases) {
        SCOPED_TRACE(broken.what);
        TempDir dir;
        std::string path = dir / "Bericht.docx";
        broken.make(path);
        // Taken after the damage was done: the broken file itself is what must be preserved.
        std::string before = read_file(path);
        auto result = clean_office(path);
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(result.error().starts_with("Nicht bereinigt, die Datei ist unverändert: "))
            << result.error();
        EXPECT_EQ(read_file(path), before);
        // A new package that was begun and given up must be deleted again.
        EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"Bericht.docx"});
    }
}

// The rewritten file must not fall back to the default mode of a new file. 0600 is stricter than
// the usual 0644 and 0664 is wider, so neither a loosened nor a tightened mode passes.
TEST(OfficeCleaner, a_rewritten_document_keeps_its_permission_bits) {
    for (mode_t mode : {0600, 0664}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        std::string path = dir / "Vertraulich.docx";
        build_package(path, kDocument);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(clean_office(path).has_value());
        // Makes sure that the document was really rewritten; an untouched file would keep its mode
        // as well. Entry 1 is docProps/core.xml.
        EXPECT_EQ(read_package(path).at(1).contents, kCore);
        EXPECT_EQ(permission_bits(path), mode);
    }
}

// Neither path can name a document. The message is the one for unreadable metadata, not the "Nicht
// bereinigt" of a failed rewrite, so the pipeline stops at reading.
TEST(OfficeCleaner, a_path_without_a_file_name_is_refused_before_anything_is_written) {
    for (std::string path : {"", "/"}) {
        auto result = clean_office(path);
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(result.error().starts_with("Metadaten nicht lesbar: ")) << result.error();
    }
}

}  // namespace
}  // namespace blanko
