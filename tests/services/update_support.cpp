/*
 * Supplies what the updater tests need from the outside world: certificates, a local HTTPS server,
 * a signing key, and small bundles to install and publish. Most of it is done by real programs
 * (openssl, node, minisign, the release script), which have to be installed. The usual path is to
 * make certificates and start a server with them, make a key, build a bundle with make_bundle, and
 * hand it to publish_release with the server's address. tree_listing and hidden_entries then let a
 * test compare folders before and after an update.
 */
#include "services/update_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/test_support.h"

// The server process is started with this environment, so it sees the same variables as the test.
extern char** environ;

namespace blanko::test {

namespace fs = std::filesystem;

namespace {

void openssl(const std::vector<std::string>& arguments) {
    run_ok("/usr/bin/openssl", arguments);
}

// A P-256 key and a certificate for `subject`, signed by the authority
// (`authority_certificate`, `authority_key`), or by itself when those are empty.
void make_certificate(const fs::path& folder, const std::string& name, const std::string& subject,
                      const std::string& extensions, const fs::path& authority_certificate = {},
                      const fs::path& authority_key = {}) {
    const auto key = (folder / (name + ".key")).string();
    const auto certificate = (folder / (name + ".pem")).string();
    const auto extension_file = folder / (name + ".ext");
    // Written in every case, but only a certificate signed by an authority reads it; a self-signed
    // one leaves `extensions` unused.
    write_file(extension_file, extensions);
    if (authority_certificate.empty()) {
        // -nodes leaves the key unencrypted, here and below, so that no program stops to ask for a
        // passphrase.
        openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                 "-days", "2", "-subj", subject, "-keyout", key, "-out", certificate});
        return;
    }
    const auto request = (folder / (name + ".csr")).string();
    openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
             "-subj", subject, "-keyout", key, "-out", request});
    // The extensions are given at signing, since the request carries only the subject and the key.
    // -CAcreateserial makes the authority's serial number file if there is none yet.
    openssl({"x509", "-req", "-days", "2", "-in", request, "-CA", authority_certificate.string(),
             "-CAkey", authority_key.string(), "-CAcreateserial", "-extfile",
             extension_file.string(), "-out", certificate});
}

}  // namespace

// The authority has to come before the server certificate, which is signed with its key. The other
// authority signs nothing here: a client that trusts only that one must reject the server.
TestCertificates TestCertificates::make(const fs::path& folder) {
    fs::create_directories(folder);
    make_certificate(folder, "authority", "/CN=Blanko test authority", "");
    make_certificate(folder, "other-authority", "/CN=Another authority", "");
    // The address must match the host in HttpsServer::url, because a client compares it with the
    // certificate's subjectAltName.
    make_certificate(folder, "server", "/CN=127.0.0.1",
                     "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n",
                     folder / "authority.pem", folder / "authority.key");
    return TestCertificates{
        .authority = folder / "authority.pem",
        .other_authority = folder / "other-authority.pem",
        .server_certificate = folder / "server.pem",
        .server_key = folder / "server.key",
    };
}

// Returns only once the server has reported its port or has ended, so a test can use url()
// straight away.
HttpsServer::HttpsServer(const fs::path& root, const TestCertificates& certificates, long rate) {
    int output[2];
    // Both ends close when node starts. It keeps only the duplicate made on its standard output,
    // because dup2 clears the close-on-exec flag on the new descriptor.
    if (::pipe2(output, O_CLOEXEC) != 0) ADD_FAILURE() << "no pipe";
    std::vector<std::string> arguments{"node",
                                       BLANKO_SOURCE_DIR "/tests/services/https_server.mjs",
                                       root.string(),
                                       certificates.server_certificate.string(),
                                       certificates.server_key.string(),
                                       std::to_string(rate)};
    // These pointers lead into the strings of `arguments`, which must neither change nor go away
    // before the process is started. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Gives the error number as its result instead of setting errno, so 0 means started. The
    // parent then closes its own writing end; while that stayed open, the read below would never
    // see the end of the pipe if node died early.
    const int spawned = ::posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    EXPECT_EQ(spawned, 0) << "cannot start node";
    // The first line is the port, written once the server listens.
    std::string line;
    char c;
    while (::read(output[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(output[0]);
    // If node ends without a line, the read loop stops at the end of the pipe, `line` is empty and
    // atoi gives 0, which the next check reports.
    port_ = std::atoi(line.c_str());
    EXPECT_GT(port_, 0) << "the HTTPS server did not start";
}

HttpsServer::~HttpsServer() {
    // Without a process there is nothing to stop, and kill treats such values specially: 0 means
    // the caller's whole process group, -1 every process it may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Waiting collects the ended process, so none is left as a zombie and the server is gone when
    // the destructor returns.
    int status;
    ::waitpid(pid_, &status, 0);
}

// `name` is appended as it is: without a leading slash, and already escaped if it needs to be.
std::string HttpsServer::url(std::string_view name) const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/" + std::string(name);
}

int unused_port() {
    // A port the system just handed out and took back: nothing listens there.
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address has port 0, which asks the system to pick a free one. getsockname then
    // fills in the port it chose, in network byte order.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(socket);
    return ntohs(address.sin_port);
}

// -W makes a key without a password, so that signing never waits for input.
ReleaseKey ReleaseKey::make(const fs::path& folder) {
    fs::create_directories(folder);
    ReleaseKey key{.secret_key = folder / "release.key", .public_key_file = folder / "release.pub"};
    run_ok("/usr/bin/minisign",
           {"-G", "-W", "-p", key.public_key_file.string(), "-s", key.secret_key.string()});
    return key;
}

// -w0 keeps the base64 on one line. It covers the whole key file, comment line included, which is
// the form parse_minisign_public_key expects.
std::string ReleaseKey::setting() const {
    return run_ok("/usr/bin/base64", {"-w0", public_key_file.string()});
}

// The version goes into both programs, the marker and release.txt, so the listings of two versions
// differ in several files and a half-replaced tree can be told from a whole one.
void make_bundle(const fs::path& root, std::string_view version) {
    const std::string v(version);
    fs::create_directories(root / "bin");
    fs::create_directories(root / "share/blanko/tools/bin");
    fs::create_directories(root / "share/applications");
    write_file(root / "bin/blanko", "#!/bin/sh\necho Blanko " + v + "\n");
    write_file(root / "bin/blanko-cli", "#!/bin/sh\necho blanko-cli " + v + "\n");
    fs::permissions(root / "bin/blanko", fs::perms::owner_exec, fs::perm_options::add);
    fs::permissions(root / "bin/blanko-cli", fs::perms::owner_exec, fs::perm_options::add);
    // The platform must agree with the updater settings a test uses, or the tree isn't accepted as
    // this program's bundle.
    write_file(root / "share/blanko/bundle.json",
               R"({"identifier":"app.blanko","version":")" + v + R"(","platform":"linux-x86_64"})");
    write_file(root / "share/blanko/release.txt", v);
    // The link can be made even where qpdf isn't installed; it then dangles, and tree_listing
    // still records it by its target.
    fs::create_symlink("/usr/bin/qpdf", root / "share/blanko/tools/bin/qpdf");
    write_file(root / "share/applications/app.blanko.desktop", "[Desktop Entry]\nName=Blanko\n");
}

// Maps each relative path to its kind and contents, so two trees can be compared with ==.
// Permissions are not part of it.
std::map<std::string, std::string> tree_listing(const fs::path& root) {
    std::map<std::string, std::string> listing;
    for (auto entry = fs::recursive_directory_iterator(root);
         entry != fs::recursive_directory_iterator(); ++entry) {
        const auto name = entry->path().lexically_relative(root).string();
        // Must be asked first: is_directory and reading the file follow links, so a linked folder
        // would pass for a real one. The iterator doesn't descend into linked folders by default.
        if (entry->is_symlink())
            listing[name] = "link to " + fs::read_symlink(entry->path()).string();
        else if (entry->is_directory())
            listing[name] = "folder";
        else
            listing[name] = "file: " + read_file(entry->path());
    }
    return listing;
}

// The notes are fixed, so a test that looks at them has to expect "Neu: Tests".
void publish_release(const fs::path& tree, const ReleaseKey& key, const std::string& base_url,
                     const fs::path& site) {
    run_ok(BLANKO_SOURCE_DIR "/scripts/release",
           {"--tree", tree.string(), "--key", key.secret_key.string(), "--url", base_url, "--notes",
            "Neu: Tests", site.string()});
}

// Looks only at the folder's own entries, not at those further down.
std::vector<std::string> hidden_entries(const fs::path& folder) {
    std::vector<std::string> hidden;
    for (const auto& name : folder_entries(folder))
        if (name.starts_with('.')) hidden.push_back(name);
    return hidden;
}

}  // namespace blanko::test
