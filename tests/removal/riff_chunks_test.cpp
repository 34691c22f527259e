/*
 * Builds small WAV and AIFF files in memory, has copy_without_chunks copy each to a second file
 * without the chunks a predicate picks, and compares the result byte for byte. The helpers compute
 * the size fields themselves, so the expected bytes do not lean on the code under test. The checks
 * cover the returned count, the rewritten header size and whether an output file exists at all.
 */
#include "removal/riff_chunks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/media_fixtures.h"

namespace blanko {
namespace {

using test::read_file;
using test::riff_chunk;
using test::TempDir;
using test::write_file;
using namespace std::string_literals;

// The list type matters for LIST alone, so a LIST of type "adtl" stays while one of type "INFO"
// goes.
bool goes(std::string_view name, std::string_view list_type) {
    return name == "note" || (name == "LIST" && list_type == "INFO");
}

// The size field counts the four letters WAVE and the body but not the eight bytes before them,
// lowest byte first. A format chunk of 24 bytes and a data chunk of 12 give 36 + 4 = 40, written
// as 28 00 00 00 in hexadecimal.
std::string riff(std::string_view body) {
    std::string size(4, '\0');
    auto length = static_cast<std::uint32_t>(body.size() + 4);
    for (int i = 0; i < 4; ++i) size[i] = static_cast<char>((length >> (8 * i)) & 0xff);
    return "RIFF" + size + "WAVE" + std::string(body);
}

// The size field holds the body's true length, and the padding byte is not counted in it: "Max"
// gets the size 3 but takes 4 + 4 + 3 + 1 = 12 bytes.
std::string big_endian_chunk(std::string_view name, std::string_view body) {
    std::string chunk(name);
    auto size = static_cast<std::uint32_t>(body.size());
    for (int i = 3; i >= 0; --i) chunk.push_back(static_cast<char>((size >> (8 * i)) & 0xff));
    chunk.append(body);
    if (body.size() % 2 == 1) chunk.push_back('\0');
    return chunk;
}

TEST(RiffChunks, the_chunks_that_go_are_left_out_and_the_header_size_fits_the_rest) {
    const std::string format = riff_chunk("fmt ", std::string(16, 'f'));
    const std::string data = riff_chunk("data", "abc");  // odd: one byte of padding
    const std::string other_list = riff_chunk("LIST", "adtlxyz");
    struct Case {
        const char* name;
        std::string file;
        std::string expected;  // empty: nothing written
        std::uint64_t removed;
    };
    // In the last case "xy" lies behind the end that the input's header gives, yet the expected
    // header counts it: 4 + 24 + 12 + 2 = 42.
    const std::vector<Case> cases{
        {"a note between format and data", riff(format + riff_chunk("note", "Max") + data),
         riff(format + data), 1},
        {"an INFO list goes, a list of another type stays",
         riff(format + riff_chunk("LIST", "INFOIART\4\0\0\0Max!"s) + other_list + data),
         riff(format + other_list + data), 1},
        {"nothing to remove", riff(format + data), "", 0},
        {"a recording cut short keeps its last chunk as it is",
         riff(format + riff_chunk("note", "Max") + "data\xff\xff\0\0abc"s),
         riff(format + "data\xff\xff\0\0abc"s), 1},
        {"a header whose size is wrong is made right",
         "RIFF\0\0\0\0WAVE"s + format + riff_chunk("note", "M") + data, riff(format + data), 1},
        {"a few bytes after the last chunk stay",
         riff(format + data + riff_chunk("note", "")) + "xy", riff(format + data + "xy"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "in.wav", c.file);
        auto removed = copy_without_chunks(dir / "in.wav", dir / "out.wav", WAV_LAYOUT, goes);
        ASSERT_TRUE(removed.has_value());
        EXPECT_EQ(removed->count, c.removed);
        // With no chunk to drop the call still succeeds, with a count of 0, and must not create
        // the output file.
        if (c.expected.empty())
            EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
        else
            EXPECT_EQ(read_file(dir / "out.wav"), c.expected);
    }
}

TEST(RiffChunks, aiff_sizes_are_big_endian) {
    TempDir dir;
    std::string common = big_endian_chunk("COMM", std::string(18, 'c'));
    std::string sound = big_endian_chunk("SSND", "12345");
    std::string body = "AIFF" + common + big_endian_chunk("NAME", "Max") + sound;
    // One byte is enough for the size here: 4 + 26 + 12 + 14 = 56 before, and 44 once the NAME
    // chunk with its padding is gone.
    std::string size = {'\0', '\0', '\0', static_cast<char>(body.size())};
    write_file(dir / "in.aiff", "FORM" + size + body);
    auto removed =
        copy_without_chunks(dir / "in.aiff", dir / "out.aiff", AIFF_LAYOUT,
                            [](std::string_view name, std::string_view) { return name == "NAME"; });
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->count, 1u);
    std::string kept = "AIFF" + common + sound;
    std::string size_field{'\0', '\0', '\0', static_cast<char>(kept.size())};
    EXPECT_EQ(read_file(dir / "out.aiff"), "FORM" + size_field + kept);
}

TEST(RiffChunks, thirty_thousand_small_chunks_go_in_one_pass) {
    TempDir dir;
    std::string notes;
    for (int i = 0; i < 30000; ++i) notes += riff_chunk("note", "Max " + std::to_string(i));
    std::string format = riff_chunk("fmt ", std::string(16, 'f'));
    std::string data = riff_chunk("data", std::string(1000, 'd'));
    write_file(dir / "in.wav", riff(format + notes + data));
    auto removed = copy_without_chunks(dir / "in.wav", dir / "out.wav", WAV_LAYOUT, goes);
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->count, 30000u);
    EXPECT_EQ(read_file(dir / "out.wav"), riff(format + data));
}

TEST(RiffChunks, a_file_of_another_kind_is_not_taken_for_one) {
    TempDir dir;
    // The right first letters with another form type, another format altogether, and an empty file
    // all have to give the same error.
    for (std::string text : {"RIFF\4\0\0\0AVI "s, "ID3\3\0\0"s, ""s}) {
        write_file(dir / "in.wav", text);
        auto removed = copy_without_chunks(dir / "in.wav", dir / "out.wav", WAV_LAYOUT, goes);
        ASSERT_FALSE(removed.has_value());
        EXPECT_EQ(removed.error(), ChunkError::NotChunked);
        EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
    }
}

}  // namespace
}  // namespace blanko
