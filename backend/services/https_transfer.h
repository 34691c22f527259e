// Transfers of the updater, over HTTPS only: libcurl checks the server's
// certificate and host name (its defaults, never switched off), refuses every
// other protocol, also after a redirect, and gives up on a stalled server
// instead of waiting for ever.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace blanko {

struct TransferOptions {
    // Certificate authorities to trust instead of the system's (tests only).
    std::optional<std::filesystem::path> certificate_authorities;
    std::string user_agent;
};

// The body of a GET answered with success, at most `limit` bytes. Fails with
// libcurl's description of what went wrong (connection, TLS, HTTP status).
std::expected<std::string, std::string> fetch_text(const std::string& url, std::size_t limit,
                                                   const TransferOptions& options);

// Writes the body of a GET answered with success to the open file
// `descriptor`. Fails like fetch_text, or with the system's text when the
// file cannot be written.
std::expected<void, std::string> download_to_file(const std::string& url, int descriptor,
                                                  const TransferOptions& options);

}  // namespace blanko
