#include "support/media_fixtures.h"

#include <gtest/gtest.h>

#include "inspection/inspection.h"
#include "support/fixtures.h"

namespace blanko::test {

std::string make_audio(const TempDir& dir, std::string_view name,
                       const std::vector<std::string>& options) {
    std::string path = dir / name;
    made_by([&] { fixture::audio(path, options); });
    return path;
}

std::string make_video(const TempDir& dir, std::string_view name,
                       const std::vector<std::string>& options) {
    std::string path = dir / name;
    made_by([&] { fixture::video(path, options); });
    return path;
}

std::string packet_hashes(const std::string& path, bool audio_only) {
    return run_ok("/usr/bin/ffmpeg",
                  {"-v", "error", "-i", "file:" + path, "-map", audio_only ? "0:a" : "0", "-c",
                   "copy", "-f", "streamhash", "-hash", "sha256", "-"});
}

bool decodes_cleanly(const std::string& path) {
    auto result = run_process(
        {.program = "/usr/bin/ffmpeg",
         .arguments = {"-nostdin", "-v", "error", "-i", "file:" + path, "-f", "null", "-"}});
    return result && result->exit_status == 0 && result->standard_error.empty();
}

void expect_none_left(const std::string& path, const std::vector<std::string>& planted) {
    auto tags = read_tags(real_tools(), path);
    ASSERT_TRUE(tags.has_value()) << tags.error();
    std::string bytes = read_file(path);
    for (const auto& value : planted) {
        EXPECT_EQ(bytes.find(value), std::string::npos) << value << " is still in the file";
        for (const auto* list : {&tags->private_items, &tags->technical_items})
            for (const auto& item : *list)
                EXPECT_EQ(item.value.find(value), std::string::npos)
                    << value << " is still in " << item.group << " · " << item.tag;
    }
}

}  // namespace blanko::test
