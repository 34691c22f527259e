#include "services/https_transfer.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "system/file_system.h"
#include "texts.h"

namespace blanko {

namespace {

// A connection that cannot be made within this time has failed.
constexpr long connect_timeout_seconds = 30;
// A transfer that moves less than a byte a second for this long has stalled.
constexpr long stall_seconds = 60;
constexpr long most_redirects = 5;

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// What the body's bytes are given to; false ends the transfer.
using Sink = std::function<bool(std::string_view)>;

std::size_t write_cb(char* data, std::size_t, std::size_t length, void* sink) {
    return (*static_cast<Sink*>(sink))(std::string_view(data, length)) ? length : 0;
}

// Runs one GET. `sink_error` is the text to answer when the sink stopped it.
std::expected<void, std::string> perform_get(const std::string& url, const TransferOptions& options,
                                             Sink sink, const std::string& sink_error) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return std::unexpected(std::string(curl_easy_strerror(CURLE_FAILED_INIT)));
    char error[CURL_ERROR_SIZE] = "";
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, most_redirects);
    // libcurl's defaults, said here so that no one has to look them up.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options.certificate_authorities) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, options.certificate_authorities->c_str());
        curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    }
    // Answers of 400 and above are failures, not bodies to keep.
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, options.user_agent.c_str());
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, connect_timeout_seconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, stall_seconds);
    // Signals are no way to time out on a worker thread.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, write_cb);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);

    CURLcode result = curl_easy_perform(handle);
    if (result == CURLE_OK) return {};
    if (result == CURLE_WRITE_ERROR && !sink_error.empty()) return std::unexpected(sink_error);
    return std::unexpected(std::string(*error ? error : curl_easy_strerror(result)));
}

}  // namespace

std::expected<std::string, std::string> fetch_text(const std::string& url, std::size_t limit,
                                                   const TransferOptions& options) {
    std::string body;
    auto sink = [&](std::string_view chunk) {
        if (body.size() + chunk.size() > limit) return false;
        body.append(chunk);
        return true;
    };
    auto done = perform_get(url, options, sink, std::string(texts::RESPONSE_TOO_LARGE));
    if (!done) return std::unexpected(done.error());
    return body;
}

std::expected<void, std::string> download_to_file(const std::string& url, int descriptor,
                                                  const TransferOptions& options) {
    int write_error = 0;
    auto sink = [&](std::string_view chunk) {
        while (!chunk.empty()) {
            ssize_t written = ::write(descriptor, chunk.data(), chunk.size());
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) {
                write_error = errno;
                return false;
            }
            chunk.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    };
    auto done = perform_get(url, options, sink, "");
    if (!done && write_error) return std::unexpected(system_error_text(write_error));
    return done;
}

}  // namespace blanko
