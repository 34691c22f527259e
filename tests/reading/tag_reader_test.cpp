/*
 * Checks how ExifTool's JSON becomes two sorted lists of entries, private and technical, and which
 * message stands in their place when it cannot. Most tests feed canned output through read_tags
 * and so fix the rules for parsing, naming, rendering, filtering and sorting one at a time. Others
 * run ExifTool on small photos, or replace the step that starts it, to cover real output, odd
 * paths and failed starts. display_tag and value_to_string, which shape what an entry shows, are
 * also tested on their own.
 */
#include "reading/tag_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_support.h"

namespace blanko {
namespace {

using test::TempDir;
// Entries as rows of group, tag and value, which compare and print as they are.
using Items = std::vector<std::array<std::string, 3>>;

// The order is kept, so comparing rows checks the sorting as well as the content.
Items rows(const std::vector<MetaItem>& items) {
    Items result;
    for (const auto& item : items) result.push_back({item.group, item.tag, item.value});
    return result;
}

// read_tags looks at the path before it runs anything, so a regular file has to exist. Its content
// does not matter, because the canned output takes the place of ExifTool's.
std::expected<TagLists, std::string> read_canned(std::string_view output) {
    TempDir dir;
    test::write_file(dir / "photo.jpg", "jpeg");
    return read_tags(test::real_tools(), dir / "photo.jpg",
                     test::canned_output(std::string(output)));
}

TEST(TagReader, display_tags_put_a_space_before_each_word_and_change_nothing_else) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"GPSLatitude", "GPS Latitude"},
        {"XResolution", "X Resolution"},
        {"CreateDate", "Create Date"},
        {"GPSVersionID", "GPS Version ID"},
        {"XMPToolkit", "XMP Toolkit"},
        {"ISO", "ISO"},
        {"Test2Value", "Test2 Value"},
        {"imageWidth", "image Width"},
        {"", ""},
        {"A", "A"},
        {"YCbCrSubSampling", "Y Cb Cr Sub Sampling"},
        {"Sub:Part", "Sub:Part"},
        {"Image Width", "Image Width"},
        {"snake_Case-Tag", "snake_Case-Tag"},
        {"GrößeÄnderungÖL", "Größe Änderung ÖL"},  // non-ASCII letters by their properties
        {"ÜBERSicht", "ÜBER Sicht"},
        {"ⅣTest", "Ⅳ Test"},  // a Roman numeral counts as upper case
    };
    for (const auto& [raw, shown] : cases) EXPECT_EQ(display_tag(raw), shown) << raw;
}

// Numbers take their shortest form, yet a floating one keeps a sign of being one: 1.80 becomes
// "1.8", 5.0 stays "5.0" and 1e2 turns into "100.0". Lists are flattened and joined with a comma
// and a space, null counting as empty text, which is why one result ends in ", ". An object stays
// compact JSON with its keys sorted, and inside it null and nested lists keep their JSON form.
TEST(TagReader, values_are_rendered_by_their_json_kind) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"null", ""},
        {"true", "true"},
        {"false", "false"},
        {"5", "5"},
        {"-5", "-5"},
        {"18446744073709551615", "18446744073709551615"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"18446744073709551616", "1.8446744073709552e19"},  // too large for an integer
        {"5.0", "5.0"},
        {"72.0", "72.0"},
        {"1.80", "1.8"},
        {"1.50", "1.5"},
        {"-0.5", "-0.5"},
        {"1e2", "100.0"},
        {"0.000256", "0.000256"},
        {"1E-7", "1e-7"},
        {"1e16", "1e16"},
        {"\"  Urlaub \"", "  Urlaub "},
        {"\"a\\u00e4\\\"\"", "aä\""},
        {"[]", ""},
        {"[\"a\", \"b\"]", "a, b"},
        {"[\"\", \" \"]", ",  "},
        {"[1, [2.50, [true]], null]", "1, 2.5, true, "},
        {"{\"b\": 1, \"a\": \"x\"}", "{\"a\":\"x\",\"b\":1}"},
        {"[{\"z\": [1.0, {\"y\": null}]}, 2]", "{\"z\":[1.0,{\"y\":null}]}, 2"},
        {"{}", "{}"},
    };
    for (const auto& [json, text] : cases)
        EXPECT_EQ(value_to_string(nlohmann::json::parse(json)), text) << json;
}

// Three ways to be no document: text after the end, a comma before the closing bracket, and a byte
// order mark in front. The message keeps the parser's position but not the library's own tag in
// brackets, which would tell a user nothing.
TEST(TagReader, output_that_is_no_json_document_is_unreadable_with_line_and_column) {
    const std::string_view outputs[] = {"[{\"A:B\": 1}] x", "[{\"A:B\": 1},\n]",
                                        "\xEF\xBB\xBF[{}]"};
    for (auto output : outputs) {
        auto lists = read_canned(output);
        ASSERT_FALSE(lists.has_value()) << output;
        EXPECT_TRUE(lists.error().starts_with("Metadaten nicht lesbar: parse error at line "))
            << lists.error();
        EXPECT_NE(lists.error().find(", column "), std::string::npos) << lists.error();
        EXPECT_EQ(lists.error().find("[json.exception"), std::string::npos) << lists.error();
    }
    // No output at all is no fault of the JSON text: ExifTool said nothing.
    for (std::string_view output : {"", "  \n"})
        EXPECT_EQ(read_canned(output).error(),
                  "Metadaten nicht lesbar: ExifTool gab keinen Bericht aus (Exit-Status 0)");
    EXPECT_EQ(read_canned("[{\"A:B\": 1},\n]").error(),
              "Metadaten nicht lesbar: parse error at line 2, column 1: syntax error while "
              "parsing value - unexpected ']'; expected '[', '{', or a literal");
}

// A double ends near 1.8E308, so 3E500 has no value to show. One such number costs the whole
// report, not just its entry, and this message names the number instead of a position.
TEST(TagReader, a_number_beyond_the_range_of_a_double_makes_the_report_unreadable) {
    auto lists = read_canned(R"([{"IFD0:SerialNumber": 3E500}])");
    ASSERT_FALSE(lists.has_value());
    EXPECT_EQ(lists.error(), "Metadaten nicht lesbar: number overflow parsing '3E500'");
}

// All of these parse, so the message speaks of no metadata and not of unreadable output. Only the
// first element is looked at: in "[1, {...}]" the object comes too late. An object outside an
// array does not count either.
TEST(TagReader, a_report_that_is_not_an_array_starting_with_an_object_holds_no_metadata) {
    for (std::string_view output : {"[]", "{}", "{\"A:B\": 1}", "[1, {\"A:B\": 1}]", "null"}) {
        auto lists = read_canned(output);
        ASSERT_FALSE(lists.has_value()) << output;
        EXPECT_EQ(lists.error(), "Keine Metadaten gelesen");
    }
}

// The counterpart to the test above: an empty object is a report that found nothing, which is a
// success and not an error.
TEST(TagReader, one_empty_object_gives_two_empty_lists) {
    auto lists = read_canned("[{}]\n");
    ASSERT_TRUE(lists.has_value()) << lists.error();
    EXPECT_TRUE(lists->private_items.empty());
    EXPECT_TRUE(lists->technical_items.empty());
}

// The group ends at the first colon, so "XMP-dc:Sub:Part" gives the tag "Sub:Part", and a name
// without a colon has an empty group. Of the two members named "Make" the last one wins.
// SourceFile, the System entries, the ExifTool version and the file type extension appear in
// neither list. Null, an empty list and a value of spaces only are dropped too, while false stays
// as text. The second object is ignored.
TEST(TagReader, members_become_sorted_entries_split_into_private_and_technical) {
    auto lists = read_canned(R"json([{
        "SourceFile": "/x/photo.jpg",
        "System:FileName": "photo.jpg",
        "System:FileSize": "713 bytes",
        "ExifTool:ExifToolVersion": 12.57,
        "File:FileTypeExtension": "jpg",
        "File:FileType": "JPEG",
        "IFD0:Make": "Beispielkamera",
        "IFD0:Orientation": "Horizontal (normal)",
        "XMP-dc:Sub:Part": "teil",
        "Title": "ohne Gruppe",
        "IFD0:Artist": "  Erika  ",
        "IFD0:Blank": "   ",
        "IFD0:Nothing": null,
        "IFD0:NoList": [],
        "IFD0:Flag": false,
        "ExifIFD:ModifyDate": "0000:00:00 00:00:00",
        "ExifIFD:CreateDate": "2023:05:01 10:00:00",
        "Make": "zweimal",
        "Make": "zuletzt",
        "ExifTool:Warning": "Bad IFD0 directory",
        "XMP-x:XMPToolkit": "Image::ExifTool 12.57",
        "GPS:GPSAltitude": "520 m Above Sea Level",
        "xmp-dc:Title": "klein"
    }, {"IFD0:Model": "second object"}])json");
    ASSERT_TRUE(lists.has_value()) << lists.error();
    // The empty group sorts first and "xmp-dc" last, after all capitals. Spaces around a value are
    // kept, as Artist shows; only a value with nothing else in it is left out.
    EXPECT_EQ(rows(lists->private_items), (Items{
                                              {"", "Make", "zuletzt"},
                                              {"", "Title", "ohne Gruppe"},
                                              {"ExifIFD", "Create Date", "2023:05:01 10:00:00"},
                                              {"GPS", "GPS Altitude", "520 m Above Sea Level"},
                                              {"IFD0", "Artist", "  Erika  "},
                                              {"IFD0", "Flag", "false"},
                                              {"IFD0", "Make", "Beispielkamera"},
                                              {"XMP-dc", "Sub:Part", "teil"},
                                              {"XMP-x", "XMP Toolkit", "Image::ExifTool 12.57"},
                                              {"xmp-dc", "Title", "klein"},
                                          }));
    // The value can decide as well as the name: a modify date of zeros says nothing about anyone
    // and is technical, while the real create date above is private.
    EXPECT_EQ(rows(lists->technical_items), (Items{
                                                {"ExifIFD", "Modify Date", "0000:00:00 00:00:00"},
                                                {"ExifTool", "Warning", "Bad IFD0 directory"},
                                                {"File", "File Type", "JPEG"},
                                                {"IFD0", "Orientation", "Horizontal (normal)"},
                                            }));
}

TEST(TagReader, the_reports_file_type_decides_what_a_tracks_fields_are) {
    // Track1 is a Matroska track entry in a Matroska file; in an MP4 it holds
    // keys its writer named. A report without a file type decides nothing.
    const std::string track = R"("Track1:TrackType": "Video", "Track1:TrackID": 1)";
    // The type counts only as plain text: the list ["MKV"] renders like "MKV" but decides nothing,
    // so the track type stays private as in an MP4. The expected rows also show that TrackID is
    // not private in any of these cases.
    const std::pair<std::string, Items> cases[] = {
        {R"("File:FileType": "MKV", )", Items{}},
        {R"("File:FileType": "WEBM", )", Items{}},
        {R"("File:FileType": "MP4", )", Items{{"Track1", "Track Type", "Video"}}},
        {R"("File:FileType": ["MKV"], )", Items{{"Track1", "Track Type", "Video"}}},
        {"", Items{{"Track1", "Track Type", "Video"}}},
    };
    for (const auto& [file_type, private_items] : cases) {
        auto lists = read_canned("[{" + file_type + track + "}]");
        ASSERT_TRUE(lists.has_value()) << lists.error();
        EXPECT_EQ(rows(lists->private_items), private_items) << file_type;
    }
}

// The space (20) is less than 'Y' (59), so "A:x Y" goes first although the output names it second.
// The original names settle the tie, which keeps the result the same on every run.
TEST(TagReader, entries_with_the_same_group_and_display_tag_keep_the_order_of_their_names) {
    // "A:xY" and "A:x Y" both show as "x Y"; "A:x Y" comes first by its name.
    auto lists = read_canned(R"([{"A:xY": "zweiter", "A:x Y": "erster", "A:X": "vorher"}])");
    ASSERT_TRUE(lists.has_value()) << lists.error();
    EXPECT_EQ(rows(lists->private_items),
              (Items{{"A", "X", "vorher"}, {"A", "x Y", "erster"}, {"A", "x Y", "zweiter"}}));
}

// "é" and "Ä" both begin with the byte C3, above every ASCII letter. Compared as signed chars they
// would be negative and come before "Z". The group "z" comes before "zz", whatever their tags are.
TEST(TagReader, groups_and_tags_sort_by_unsigned_bytes_with_a_prefix_first) {
    auto lists = read_canned(
        R"([{"é:x": "1", "z:x": "2", "Z:x": "3", "z:Ä": "4", "z:a": "5", "zz:x": "6"}])");
    ASSERT_TRUE(lists.has_value()) << lists.error();
    EXPECT_EQ(rows(lists->private_items), (Items{{"Z", "x", "3"},
                                                 {"z", "a", "5"},
                                                 {"z", "x", "2"},
                                                 {"z", "Ä", "4"},
                                                 {"zz", "x", "6"},
                                                 {"é", "x", "1"}}));
}

// Each bad byte is replaced on its own, so C0 80 gives two characters and not one. Names are
// repaired like values, and the report stays readable instead of failing on a single old text
// encoding.
TEST(TagReader, invalid_utf8_in_the_output_becomes_replacement_characters) {
    auto lists = read_canned("[{\"IFD0:Artist\": \"Erika \xC0\x80 M\xFC\", \"IFD0:M\xE4ke\": 1}]");
    ASSERT_TRUE(lists.has_value()) << lists.error();
    EXPECT_EQ(rows(lists->private_items), (Items{{"IFD0", "Artist", "Erika \uFFFD\uFFFD M\uFFFD"},
                                                 {"IFD0", "M\uFFFDke", "1"}}));
}

// Here perl does start and then finds no script, so the failure comes from its output and not from
// the system. Only the beginning is compared, since the path that follows differs from run to run.
TEST(TagReader, a_tool_directory_without_the_exiftool_script_says_that_exiftool_is_missing) {
    TempDir dir;
    auto photo = test::make_jpeg(dir, "photo.jpg");
    auto lists = read_tags(test::empty_tool_dir(dir.path() / "tools"), photo);
    ASSERT_FALSE(lists.has_value());
    EXPECT_TRUE(lists.error().starts_with(
        "Metadaten nicht lesbar: ExifTool fehlt im Werkzeugordner (perl: Can't open perl script"))
        << lists.error();
}

// The runner ignores the process it is given and starts a program that does not exist. A failed
// start has its own opening words, unlike a run that began and gave nothing readable.
TEST(TagReader, a_program_that_cannot_start_is_reported_as_not_executable_in_words) {
    TempDir dir;
    auto photo = test::make_jpeg(dir, "photo.jpg");
    auto lists = read_tags(Tools{}, photo, [](const ProcessSpec&) {
        return run_process(ProcessSpec{.program = "/nonexistent/exiftool"});
    });
    ASSERT_FALSE(lists.has_value());
    EXPECT_EQ(lists.error(),
              "exiftool nicht ausführbar: Programm nicht gefunden (No such file or directory (os "
              "error 2))");
}

// What the path leads to is told before ExifTool starts; a pipe or a device
// would keep it waiting for ever.
TEST(TagReader, a_path_to_no_regular_file_is_refused_at_once_in_words) {
    TempDir dir;
    auto photo = test::make_jpeg(dir, "photo.jpg");
    // A link may be created before its target exists, which is what lets the two point at each
    // other.
    std::filesystem::create_symlink(dir / "loop2.jpg", dir / "loop1.jpg");
    std::filesystem::create_symlink(dir / "loop1.jpg", dir / "loop2.jpg");
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
    // The last case would be misleading without its check: up to the NUL the path names a real
    // photo, so a system call would find that file and its tags would be shown for a path that
    // cannot exist.
    const std::vector<std::pair<std::string, std::string>> cases{
        {dir / "fehlt.jpg", "Datei nicht gefunden (No such file or directory (os error 2))"},
        {dir / "loop1.jpg",
         "Schleife aus symbolischen Links (Too many levels of symbolic links (os error 40))"},
        {dir / "pipe.jpg", "keine gewöhnliche Datei, sondern eine benannte Pipe (FIFO)"},
        {"/dev/null", "keine gewöhnliche Datei, sondern ein Zeichengerät"},
        {dir.path().string(), "keine gewöhnliche Datei, sondern ein Ordner"},
        {photo + std::string(1, '\0') + "x",
         "Der Pfad enthält ein Nullzeichen und kann keine Datei bezeichnen"},
    };
    for (const auto& [path, reason] : cases) {
        // The message alone would not prove the order, so the flag records whether the runner was
        // reached at all.
        bool started = false;
        auto lists = read_tags(test::real_tools(), path, [&](const ProcessSpec& process) {
            started = true;
            return run_process(process);
        });
        ASSERT_FALSE(lists.has_value()) << path;
        EXPECT_EQ(lists.error(), "Metadaten nicht lesbar: " + reason);
        EXPECT_FALSE(started) << path;
    }
}

TEST(TagReader, values_past_a_generous_length_are_shortened_with_their_full_length) {
    std::string long_value(100000, 'a');
    long_value += "\u00e4";  // the cut lands inside no character
    auto lists = read_canned(R"([{"XMP-dc:Description": ")" + long_value + R"("}])");
    ASSERT_TRUE(lists.has_value()) << lists.error();
    const std::string& shown = lists->private_items.at(0).value;
    // The first 65536 characters stay and the note gives the full length in characters, not bytes:
    // 100000 letters and one "ä" make 100001, although they take 100002 bytes.
    EXPECT_EQ(shown, std::string(65536, 'a') + " … [gekürzt, insgesamt 100001 Zeichen]");
}

// The options ending in # write raw numbers: orientation 6 is then shown as "Rotate 90 CW", and
// the zero date goes in as it stands. The lists are compared in full, so an entry that moves from
// one side to the other, or disappears, fails the test.
TEST(TagReader, real_exiftool_lists_a_photos_private_and_technical_entries_in_order) {
    TempDir dir;
    auto photo = test::make_jpeg(
        dir, "Strand.jpg",
        {"-GPSLatitude=48.1", "-GPSLatitudeRef=N", "-GPSLongitude=11.5", "-GPSLongitudeRef=E",
         "-Artist=Erika Mustermann", "-Make=Beispielkamera", "-Model=X100",
         "-DateTimeOriginal=2023:05:01 10:00:00", "-XPComment=Grüße", "-Orientation#=6",
         "-ModifyDate#=0000:00:00 00:00:00", "-XMP-dc:Title=  Urlaub "});
    auto lists = read_tags(test::real_tools(), photo);
    ASSERT_TRUE(lists.has_value()) << lists.error();
    // The writer's version is the installed ExifTool's; any release means the same.
    for (auto& item : lists->private_items)
        if (item.tag == "XMP Toolkit" && item.value.starts_with("Image::ExifTool "))
            item.value = "Image::ExifTool (Version)";
    // Entries that were not set above, such as the colour space and the Exif version, count as
    // private too. 48.1 degrees are shown as 48 degrees and 0.1 x 60 = 6 minutes, and 11.5 as 11
    // degrees and 30 minutes.
    EXPECT_EQ(rows(lists->private_items),
              (Items{
                  {"ExifIFD", "Color Space", "Uncalibrated"},
                  {"ExifIFD", "Components Configuration", "Y, Cb, Cr, -"},
                  {"ExifIFD", "Date Time Original", "2023:05:01 10:00:00"},
                  {"ExifIFD", "Exif Version", "0232"},
                  {"ExifIFD", "Flashpix Version", "0100"},
                  {"GPS", "GPS Latitude", "48 deg 6' 0.00\""},
                  {"GPS", "GPS Latitude Ref", "North"},
                  {"GPS", "GPS Longitude", "11 deg 30' 0.00\""},
                  {"GPS", "GPS Longitude Ref", "East"},
                  {"GPS", "GPS Version ID", "2.3.0.0"},
                  {"IFD0", "Artist", "Erika Mustermann"},
                  {"IFD0", "Make", "Beispielkamera"},
                  {"IFD0", "Model", "X100"},
                  {"IFD0", "XP Comment", "Grüße"},
                  {"XMP-dc", "Title", "  Urlaub "},
                  {"XMP-x", "XMP Toolkit", "Image::ExifTool (Version)"},
              }));
    // The Composite entries are worked out by ExifTool from others and are not stored in the file,
    // so even the GPS position stands here while its sources are private. The megapixels are 16 x
    // 16 = 256 pixels, or 0.000256 million.
    EXPECT_EQ(rows(lists->technical_items),
              (Items{
                  {"Composite", "GPS Latitude", "48 deg 6' 0.00\" N"},
                  {"Composite", "GPS Longitude", "11 deg 30' 0.00\" E"},
                  {"Composite", "GPS Position", "48 deg 6' 0.00\" N, 11 deg 30' 0.00\" E"},
                  {"Composite", "Image Size", "16x16"},
                  {"Composite", "Megapixels", "0.000256"},
                  {"File", "Bits Per Sample", "8"},
                  {"File", "Color Components", "3"},
                  {"File", "Encoding Process", "Baseline DCT, Huffman coding"},
                  {"File", "Exif Byte Order", "Big-endian (Motorola, MM)"},
                  {"File", "File Type", "JPEG"},
                  {"File", "Image Height", "16"},
                  {"File", "Image Width", "16"},
                  {"File", "MIME Type", "image/jpeg"},
                  {"File", "Y Cb Cr Sub Sampling", "YCbCr4:4:4 (1 1)"},
                  {"IFD0", "Modify Date", "0000:00:00 00:00:00"},
                  {"IFD0", "Orientation", "Rotate 90 CW"},
                  {"IFD0", "Resolution Unit", "None"},
                  {"IFD0", "X Resolution", "1"},
                  {"IFD0", "Y Cb Cr Positioning", "Centered"},
                  {"IFD0", "Y Resolution", "1"},
                  {"JFIF", "JFIF Version", "1.01"},
                  {"JFIF", "Resolution Unit", "None"},
                  {"JFIF", "X Resolution", "1"},
                  {"JFIF", "Y Resolution", "1"},
              }));
}

// "-ver" is an option that makes ExifTool print its version. The path has to be relative for the
// test to mean anything, since an absolute one begins with a slash.
TEST(TagReader, a_path_beginning_with_a_dash_is_read_as_a_file_not_as_an_option) {
    TempDir dir;
    auto photo = test::make_jpeg(dir, "photo.jpg", {"-Artist=Erika"});
    std::filesystem::rename(photo, dir.path() / "-ver");
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    auto lists = read_tags(test::real_tools(), "-ver");
    // The working directory belongs to the whole process. It is set back before the first ASSERT,
    // so a failure cannot leave later tests in a folder that is about to go.
    std::filesystem::current_path(previous);
    ASSERT_TRUE(lists.has_value()) << lists.error();
    EXPECT_EQ(rows(lists->private_items), (Items{{"IFD0", "Artist", "Erika"}}));
}

// One ExifTool for the pictures of a document: each file's own lists in the
// order asked, a file named like an option included, and nothing for a
// file that gave no report (gone before ExifTool came to it).
TEST(TagReader, files_read_together_each_get_their_own_lists_in_order) {
    // Results are matched to requests by position. The missing file comes first on purpose: if its
    // gap were closed up, every later file would get its neighbour's lists. Asking for "-zwei.jpg"
    // twice checks that a repeated path has an answer in both places.
    TempDir dir;
    auto first = test::make_jpeg(dir, "eins.jpg", {"-Artist=Erika"});
    auto dashed = dir.path() / "-zwei.jpg";
    std::filesystem::rename(test::make_jpeg(dir, "zwei.jpg", {"-Model=Kamera X"}), dashed);
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    auto lists =
        read_tags_together(test::real_tools(), {"fehlt.jpg", "-zwei.jpg", first, "-zwei.jpg"});
    std::filesystem::current_path(previous);
    ASSERT_EQ(lists.size(), 4u);
    EXPECT_FALSE(lists[0].has_value());
    // A missing file costs only its own place; the other three must hold lists before they are
    // looked into below.
    ASSERT_TRUE(lists[1] && lists[2] && lists[3]);
    EXPECT_EQ(rows(lists[1]->private_items), (Items{{"IFD0", "Model", "Kamera X"}}));
    EXPECT_EQ(rows(lists[2]->private_items), (Items{{"IFD0", "Artist", "Erika"}}));
    EXPECT_EQ(rows(lists[3]->private_items), rows(lists[1]->private_items));
    // Asking for no files gives no results.
    EXPECT_TRUE(read_tags_together(test::real_tools(), {}).empty());
}

}  // namespace
}  // namespace blanko
