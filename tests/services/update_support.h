// The real things the updater's tests run against: an HTTPS server on
// 127.0.0.1 whose certificate comes from a certificate authority that only the
// tests trust, minisign keys made by minisign, bundles laid out as
// `cmake --install` lays them out, and releases made by scripts/release.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "blanko.h"

namespace blanko::test {

// Made with openssl: the authority the tests trust, a certificate it signed
// for 127.0.0.1 (and for no host name), and a second authority that signed
// nothing the server shows.
struct TestCertificates {
    std::filesystem::path authority;
    std::filesystem::path other_authority;
    std::filesystem::path server_certificate;
    std::filesystem::path server_key;

    static TestCertificates make(const std::filesystem::path& folder);
};

// tests/services/https_server.mjs serving `root`, ended with this object.
// With a rate (bytes a second) every answer arrives slowly.
class HttpsServer {
public:
    HttpsServer(const std::filesystem::path& root, const TestCertificates& certificates,
                long rate = 0);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    int port() const { return port_; }
    // https://127.0.0.1:PORT/NAME
    std::string url(std::string_view name) const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// A TCP port of 127.0.0.1 on which nothing listens.
int unused_port();

// A minisign key pair made by `minisign -G -W` (no password).
struct ReleaseKey {
    std::filesystem::path secret_key;
    std::filesystem::path public_key_file;

    static ReleaseKey make(const std::filesystem::path& folder);
    // The updater's public-key setting: Base64 of the public-key file.
    std::string setting() const;
};

// A small bundle of `version` at `root`, laid out as the installed tree:
// bin/blanko and bin/blanko-cli, share/blanko/bundle.json, a file
// share/blanko/release.txt holding the version, the tool directory with its
// link to the system's qpdf, the desktop file.
void make_bundle(const std::filesystem::path& root, std::string_view version);

// Every entry below `root` (links not followed) with what it is: its kind
// and either its contents or its link's target.
std::map<std::string, std::string> tree_listing(const std::filesystem::path& root);

// Runs scripts/release on the installed tree `tree`: the package and
// manifest.json land in `site`, the package's address is below `base_url`.
void publish_release(const std::filesystem::path& tree, const ReleaseKey& key,
                     const std::string& base_url, const std::filesystem::path& site);

// The folder's entries whose names begin with "." (what an update leaves).
std::vector<std::string> hidden_entries(const std::filesystem::path& folder);

}  // namespace blanko::test
