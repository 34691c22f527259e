#include "system/warm_sessions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "reading/reading.h"
#include "removal/removal.h"
#include "support/test_support.h"

namespace blanko {
namespace {

using namespace std::chrono_literals;
using test::make_jpeg;
using test::TempDir;

// Counts the ExifTools that really start, and starts them.
struct CountedStarts {
    std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);
    SessionStarter starter() const {
        return [count = count](const ProcessSpec& exiftool) {
            ++*count;
            return start_exiftool_session(exiftool);
        };
    }
};

// A session that answers one execution and then counts as ended, as one
// whose ExifTool died would.
class OneShotSession final : public ExiftoolSession {
public:
    ProcessOutput execute(const std::vector<std::string>&, std::chrono::milliseconds, std::size_t,
                          std::chrono::seconds) override {
        ended_ = true;
        return ProcessOutput{.exit_status = 0, .standard_output = "[{}]"};
    }
    bool ended() const override { return ended_; }

private:
    bool ended_ = false;
};

// The worker threads of each call end with it; the ExifTool they used must
// not: it was started by the pool's own thread.
// A session's sandbox is fixed when it starts: cleaning, whose ExifTool may
// write into the private folder, starts one of its own; a second reading of
// the same files takes the first one's.
TEST(WarmSessions, a_second_reading_of_the_same_files_uses_the_exiftool_the_first_started) {
    TempDir dir;
    std::string photo = make_jpeg(dir, "Foto.jpg", {"-Artist=Erika Mustermann"});
    CountedStarts starts;
    WarmSessions pool(1min, starts.starter());
    const FileWork work{.workers = 1, .start_session = pool.starter()};

    auto first = read_metadata(AppHandle{}, {photo}, road_knowledge(), work);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].error, std::nullopt);
    EXPECT_EQ(pool.idle_count(), 1u);
    auto cleaned = clean_files(AppHandle{}, {photo}, PreserveMtime::No, WorkOnCopy::No, work);
    ASSERT_EQ(cleaned.size(), 1u);
    EXPECT_TRUE(cleaned[0].ok) << cleaned[0].error.value_or("");
    auto second = read_metadata(AppHandle{}, {photo}, road_knowledge(), work);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(second[0].private_items.empty());
    EXPECT_EQ(*starts.count, 2);
}

TEST(WarmSessions, a_session_nobody_takes_for_the_idle_limit_is_closed) {
    TempDir dir;
    std::string photo = make_jpeg(dir, "Foto.jpg");
    CountedStarts starts;
    WarmSessions pool(200ms, starts.starter());
    const FileWork work{.workers = 2, .start_session = pool.starter()};
    read_metadata(AppHandle{}, {photo, make_jpeg(dir, "Zwei.jpg")}, road_knowledge(), work);
    // One session per thread that found a file to read: one or two.
    const int started = *starts.count;
    EXPECT_GE(started, 1);
    for (int waited = 0; waited < 50 && pool.idle_count() > 0; ++waited)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(pool.idle_count(), 0u);
    auto again = read_metadata(AppHandle{}, {photo}, road_knowledge(), work);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].error, std::nullopt);
    EXPECT_EQ(*starts.count, started + 1);
}

TEST(WarmSessions, a_session_that_ended_is_never_lent_again) {
    std::atomic<int> started = 0;
    WarmSessions pool(1min, [&](const ProcessSpec&) {
        ++started;
        return std::expected<std::unique_ptr<ExiftoolSession>, std::string>(
            std::make_unique<OneShotSession>());
    });
    ProcessSpec exiftool{.program = "/usr/bin/perl", .arguments = {"exiftool"}};
    for (int call = 0; call < 3; ++call) {
        SessionRunner runner(exiftool, pool.starter());
        ProcessSpec reading = exiftool;
        reading.arguments.push_back("a.jpg");
        EXPECT_TRUE(runner.run(reading).has_value());
        runner.close();
    }
    EXPECT_EQ(started, 3);
    EXPECT_EQ(pool.idle_count(), 0u);
}

TEST(WarmSessions, sessions_of_another_exiftool_are_not_mixed_up) {
    std::atomic<int> started = 0;
    WarmSessions pool(1min, [&](const ProcessSpec&) {
        ++started;
        return std::expected<std::unique_ptr<ExiftoolSession>, std::string>(
            std::make_unique<OneShotSession>());
    });
    auto take = [&](std::string program) {
        auto session = pool.starter()(ProcessSpec{.program = std::move(program)});
        ASSERT_TRUE(session.has_value());
    };
    take("/usr/bin/perl");
    take("/opt/anderes/perl");
    take("/usr/bin/perl");
    EXPECT_EQ(started, 2);
    EXPECT_EQ(pool.idle_count(), 2u);
}

}  // namespace
}  // namespace blanko
