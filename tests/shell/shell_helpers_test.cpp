// The window's helpers that run without a display.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge_protocol.h"
#include "navigation.h"
#include "paths.h"
#include "scheme.h"
#include "worker.h"

namespace blanko {
namespace {

using Paths = std::vector<std::string>;

TEST(DroppedPaths, only_local_file_uris_become_paths_in_list_order) {
    struct Case {
        std::string uri_list;
        Paths expected;
    };
    // A file URI may name the local machine by its host name, so one case is built with the name
    // of the machine running the test.
    const std::string host = g_get_host_name();
    // Percent escapes are decoded to bytes, so %E9 becomes the single byte 0xE9 even though that
    // is no valid UTF-8. Comments, other schemes and files on other hosts are dropped without an
    // error, and the last line may lack its line end.
    const Case cases[] = {
        {"file:///tmp/b.jpg\r\nfile:///tmp/a.jpg\r\n", {"/tmp/b.jpg", "/tmp/a.jpg"}},
        {"file:///tmp/mit%20Leerzeichen.pdf\r\n", {"/tmp/mit Leerzeichen.pdf"}},
        {"file:///tmp/Gr%C3%BC%C3%9Fe.png", {"/tmp/Grüße.png"}},
        {"file:///tmp/caf%E9.jpg\r\n", {"/tmp/caf\xE9.jpg"}},
        {"# a comment line\r\nfile:///x\r\n", {"/x"}},
        {"https://example.org/a.jpg\r\nfile:///y\r\n", {"/y"}},
        {"file://localhost/tmp/l\r\nfile://" + host + "/tmp/h\r\n", {"/tmp/l", "/tmp/h"}},
        {"file://server.example/share/a.jpg\r\n", {}},
        {"", {}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(paths_from_uri_list(test.uri_list), test.expected) << test.uri_list;
}

TEST(ChosenPaths, names_that_are_no_utf8_keep_their_bytes_and_order_stays) {
    // The names are deliberately unsorted, and two hold bytes that are invalid in UTF-8. Sorting
    // or repairing them would lead to a different file or order.
    EXPECT_EQ(paths_from_file_names({"/z/\xFF.jpg", "/a/ok.jpg", "/m/\xC3(x"}),
              (Paths{"/z/\xFF.jpg", "/a/ok.jpg", "/m/\xC3(x"}));
    EXPECT_EQ(paths_from_file_names({}), Paths{});
}

TEST(ChosenPaths, the_payload_is_an_object_with_the_paths_as_json_texts) {
    EXPECT_EQ(paths_payload({}), R"({"paths":[]})");
    EXPECT_EQ(paths_payload({"/a \"b\"\\c", "/ü\n"}), R"({"paths":["/a \"b\"\\c","/ü\n"]})");
    // A byte that is no UTF-8 travels as a lone surrogate, which comes back as the byte.
    EXPECT_EQ(paths_payload({"/Gr\xFC\xDF"
                             "e.jpg"}),
              R"({"paths":["/Gr\udcfc\udcdfe.jpg"]})");
}

TEST(Navigation, only_the_apps_own_pages_load_and_new_window_links_go_to_the_desktop) {
    using enum NavigationVerdict;
    struct Case {
        Navigation navigation;
        NavigationVerdict expected;
    };
    const auto click = Trigger::PrimaryButtonClick;
    const auto other = Trigger::Other;
    const auto none = Modifiers::None;
    // The scheme is compared without regard to case and as a whole, so "blankox" does not pass for
    // "blanko". Leaving for the desktop takes a primary click plus either a new-window target or
    // Control or Shift, and a scheme such as http, https, mailto or tel. The same https link is
    // refused when a script opens the window or a plain click would load it in place.
    const Case cases[] = {
        {{"blanko://localhost/index.html", Target::SameView, other, none}, Allow},
        {{"BLANKO://localhost/main.js", Target::SameView, other, none}, Allow},
        {{"http://127.0.0.1:8000/", Target::SameView, other, none}, Refuse},
        {{"https://example.org/", Target::SameView, click, none}, Refuse},
        {{"file:///etc/passwd", Target::SameView, other, none}, Refuse},
        {{"data:text/html,<p>x</p>", Target::SameView, other, none}, Refuse},
        {{"about:blank", Target::SameView, other, none}, Refuse},
        {{"blankox://localhost/", Target::SameView, other, none}, Refuse},
        {{"https://example.org/", Target::NewWindow, click, none}, OpenExternally},
        {{"HTTP://example.org/", Target::NewWindow, click, none}, OpenExternally},
        {{"mailto:a@example.org", Target::NewWindow, click, none}, OpenExternally},
        {{"tel:+4930123", Target::NewWindow, click, none}, OpenExternally},
        {{"https://example.org/", Target::SameView, click, Modifiers::ControlOrShift},
         OpenExternally},
        {{"https://example.org/", Target::NewWindow, other, none}, Refuse},
        {{"file:///tmp/a.pdf", Target::NewWindow, click, none}, Refuse},
        {{"ftp://example.org/", Target::NewWindow, click, none}, Refuse},
        {{"blanko://localhost/index.html", Target::NewWindow, click, none}, Refuse},
    };
    for (const auto& test : cases)
        EXPECT_EQ(judge_navigation(test.navigation), test.expected) << test.navigation.uri;
}

TEST(PageAssets, each_key_has_its_file_and_type_and_any_other_path_gets_the_start_document) {
    struct Case {
        std::string_view request_path, resource_path, mime_type;
    };
    // Paths are matched exactly: "/MAIN.JS" is not "/main.js", and "/../shell/bridge.js" is not
    // resolved to a file elsewhere. Whatever has no entry gets the start document and its type,
    // not an error.
    const Case cases[] = {
        {"/index.html", "/app/blanko/page/index.html", "text/html"},
        {"/main.js", "/app/blanko/page/main.js", "text/javascript"},
        {"/list.mjs", "/app/blanko/page/list.mjs", "text/javascript"},
        {"/list_window.mjs", "/app/blanko/page/list_window.mjs", "text/javascript"},
        {"/styles.css", "/app/blanko/page/styles.css", "text/css"},
        {"/logo.svg", "/app/blanko/page/logo.svg", "image/svg+xml"},
        {"/mark.svg", "/app/blanko/page/mark.svg", "image/svg+xml"},
        {"/", "/app/blanko/page/index.html", "text/html"},
        {"/assets/tauri.svg", "/app/blanko/page/index.html", "text/html"},
        {"/../shell/bridge.js", "/app/blanko/page/index.html", "text/html"},
        {"/MAIN.JS", "/app/blanko/page/index.html", "text/html"},
    };
    for (const auto& test : cases) {
        const PageAsset& asset = page_asset(test.request_path);
        EXPECT_EQ(asset.resource_path, test.resource_path) << test.request_path;
        EXPECT_EQ(asset.mime_type, test.mime_type) << test.request_path;
    }
}

TEST(BridgeFraming, a_call_needs_an_object_with_a_command_name_and_keeps_its_arguments_as_sent) {
    auto call = parse_call(R"({"command":"read_metadata","args":{"paths":["/a"],"extra":1}})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->command, "read_metadata");
    // The unknown member "extra" survives, so judging the arguments is left to the code that
    // handles the command.
    EXPECT_EQ(call->arguments, nlohmann::json::parse(R"({"paths":["/a"],"extra":1})"));

    auto without_arguments = parse_call(R"({"command":"pick_files"})");
    ASSERT_TRUE(without_arguments);
    // Left-out arguments become an empty object, whereas an explicit null below stays null; the
    // two must not be merged.
    EXPECT_EQ(without_arguments->arguments, nlohmann::json::object());

    auto null_arguments = parse_call(R"({"command":"read_metadata","args":null})");
    ASSERT_TRUE(null_arguments);
    EXPECT_TRUE(null_arguments->arguments.is_null());

    // In turn: empty text, an array, a bare string, no command, a command that is no text, and
    // JSON cut short. Each gives an empty result and no exception may escape.
    for (const char* bad :
         {"", "[]", "\"read_metadata\"", "{\"args\":{}}", "{\"command\":5}", "{\"command\":\"x\""})
        EXPECT_FALSE(parse_call(bad)) << bad;
}

TEST(BridgeFraming, answers_are_wrapped_as_value_or_error_text) {
    // A successful answer is already JSON text and goes in unquoted, so "[1,null]" arrives as an
    // array and not as a string.
    EXPECT_EQ(reply_text(Answer{"[1,null]"}), R"({"value":[1,null]})");
    EXPECT_EQ(reply_text(Answer{"null"}), R"({"value":null})");
    // An error is plain text, so it is quoted and escaped: the quotation mark inside gains a
    // backslash, while the backquotes stay.
    EXPECT_EQ(reply_text(Answer{std::unexpected("Befehl `x\"` nicht gefunden")}),
              R"({"error":"Befehl `x\"` nicht gefunden"})");
}

TEST(BridgeFraming, progress_names_the_command_and_counts_the_files) {
    EXPECT_EQ(progress_payload("read_metadata", 120, 5000),
              R"({"command":"read_metadata","done":120,"total":5000})");
    // A total of zero still gives a complete message with both counts.
    EXPECT_EQ(progress_payload("clean_files", 0, 0),
              R"({"command":"clean_files","done":0,"total":0})");
}

TEST(SerialWorker, runs_jobs_one_at_a_time_in_the_order_they_were_posted) {
    auto worker = SerialWorker::start();
    ASSERT_TRUE(worker);
    std::mutex guard;
    std::vector<int> order;
    // Counts the jobs under way. fetch_add returns the count before adding, so anything but 0
    // means that another job was still running.
    std::atomic<int> running = 0;
    std::atomic<bool> overlapped = false;
    for (int i = 0; i < 30; ++i) {
        // `i` is copied because the loop goes on changing it before the job runs. The rest is
        // captured by reference, which holds because the test waits for the last job before these
        // variables go.
        worker->post([&, i] {
            if (running.fetch_add(1) != 0) overlapped = true;
            // Jobs take 0, 1 or 2 milliseconds in turn. If they ran side by side, short job 3
            // could overtake job 2, and the order would show it.
            std::this_thread::sleep_for(std::chrono::milliseconds(i % 3));
            {
                std::lock_guard lock(guard);
                order.push_back(i);
            }
            running.fetch_sub(1);
        });
    }
    // Posted last, so it runs last: everything before it has finished.
    std::atomic<bool> done = false;
    worker->post([&] { done = true; });
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // `done` was set after the other jobs had ended, so `order` can be read here without the lock.
    EXPECT_FALSE(overlapped);
    std::vector<int> expected(30);
    for (int i = 0; i < 30; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
}

TEST(SerialWorker, finishing_waits_for_the_running_job_and_drops_those_not_started) {
    auto worker = SerialWorker::start();
    ASSERT_TRUE(worker);
    std::atomic<bool> started = false, first_finished = false, second_ran = false;
    worker->post([&] {
        started = true;
        // Long enough for finish() to be called while this job is still running.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        first_finished = true;
    });
    // Queued behind the running job, so it has not started when finish() is called and must be
    // dropped.
    worker->post([&] { second_ran = true; });
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Called only after `started` is seen; without that wait the first job might itself count as
    // not started and be dropped.
    worker->finish();
    EXPECT_TRUE(first_finished);
    EXPECT_FALSE(second_ran);
}

}  // namespace
}  // namespace blanko
