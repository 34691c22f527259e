// check_update and install_update against a real HTTPS server on 127.0.0.1,
// with releases made by scripts/release and signed with minisign keys made
// here.
#include "services/updates.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "services/update_support.h"
#include "support/test_support.h"
#include "texts.h"

// POSIX has a program declare this itself. start_install copies it, so that the child keeps the
// inherited variables.
extern char** environ;

namespace blanko {
namespace {

namespace fs = std::filesystem;
using test::folder_entries;
using test::hidden_entries;
using test::read_file;
using test::ReleaseKey;
using test::run_ok;
using test::TempDir;
using test::tree_listing;
using test::write_file;

// check_update's answer as one text: the version, "null" or "error: " and the message.
std::string offered_version(const AppHandle& app) {
    auto offered = check_update(app);
    // The answer has two layers: the outer one holds the failure, the inner one is empty when the
    // lookup worked but nothing newer is offered.
    if (!offered) return "error: " + offered.error();
    return offered->value_or("null");
}

// Hands the path back so that the member `site` can be initialised with a folder that exists
// before the server starts on it.
fs::path made_folder(const fs::path& path) {
    fs::create_directories(path);
    return path;
}

// Every test gets a temporary folder of its own with keys, certificates, a site served over HTTPS
// and an installed tree of 2.0.0. A test publishes into the site, runs the update functions on
// app(), and compares the installed tree with the listing taken at the start.
class Updates : public ::testing::Test {
protected:
    // Runs after all members are initialised, so `installed` already has its path. Tests that
    // change the tree before updating must not compare with this listing or must take it again.
    Updates() {
        test::make_bundle(installed, "2.0.0");
        old_tree = tree_listing(installed);
    }

    // The version and platform are fixed here and not taken from the build, so the versions that
    // the tests publish compare the same way in any build. The platform is the key under which the
    // manifest lists the package.
    UpdaterSettings settings() const {
        return UpdaterSettings{
            .endpoint = server.url("manifest.json"),
            .public_key = key.setting(),
            .running_version = "2.0.0",
            .platform = "linux-x86_64",
            .certificate_authorities = certificates.authority,
        };
    }
    // The resource folder lies two levels below the root of the tree, and the updater gets no
    // other hint of where the installed copy is.
    AppHandle app() const {
        return AppHandle{.resource_dir = installed / "share/blanko", .updater = settings()};
    }

    // Makes a bundle of `version` and publishes it with scripts/release;
    // gives the bundle's folder.
    fs::path publish(std::string_view version, const ReleaseKey* with = nullptr) {
        // A version published a second time reuses its folder, so a bundle is built once and can
        // be signed again with another key.
        const fs::path tree = dir.path() / "releases" / version;
        if (!fs::exists(tree)) test::make_bundle(tree, version);
        // The manifest in the site describes the release published last; one published earlier is
        // no longer offered.
        test::publish_release(tree, with ? *with : key, server.url(""), site);
        return tree;
    }
    nlohmann::json manifest() const {
        return nlohmann::json::parse(read_file(site / "manifest.json"));
    }
    // Replaces the manifest alone. The packages in the site stay as they are, so a test can pair a
    // changed manifest with an unchanged package.
    void set_manifest(const nlohmann::json& manifest) const {
        write_file(site / "manifest.json", manifest.dump());
    }
    // The package that the manifest names, as a file of the site.
    fs::path package() const {
        const std::string url = manifest()["platforms"]["linux-x86_64"]["url"];
        // Takes what follows the last slash: an address ending in "/a.tar.gz" gives the file
        // "a.tar.gz" in the site.
        return site / url.substr(url.rfind('/') + 1);
    }

    // The installed tree is exactly as it was, and nothing of an update lies beside it.
    void expect_old_tree_untouched() const {
        // An update stages its files in a hidden folder beside the tree, so the parent folder is
        // checked as well as the tree.
        EXPECT_EQ(tree_listing(installed), old_tree);
        EXPECT_EQ(hidden_entries(installed.parent_path()), std::vector<std::string>{});
    }

    // The order of these members matters, because they are initialised from top to bottom: the
    // folder comes first since the others lie in it, and the site and certificates must exist
    // before the server that uses them. Destruction runs the other way, so the server ends before
    // the folder's object goes.
    TempDir dir;
    test::TestCertificates certificates = test::TestCertificates::make(dir.path() / "tls");
    ReleaseKey key = ReleaseKey::make(dir.path() / "keys");
    fs::path site = made_folder(dir.path() / "site");
    test::HttpsServer server{site, certificates};
    // The parent folder holds nothing but this tree, which lets tests compare its whole list of
    // entries with "blanko".
    fs::path installed = dir.path() / "Programme/blanko";
    std::map<std::string, std::string> old_tree;
};

TEST_F(Updates, without_a_newer_release_there_is_no_update_and_nothing_to_install) {
    // Against the running 2.0.0 these are the same version, a lower one, a pre-release, which
    // semantic versioning ranks below its release, and a version that differs in build metadata
    // only, which does not count in the order.
    for (const char* version : {"2.0.0", "1.9.9", "2.0.0-rc.1", "2.0.0+rebuild.2"}) {
        publish(version);
        EXPECT_EQ(offered_version(app()), "null") << version;
        // install_update must come to the same answer by itself, without a check before it, and
        // reports it as an error where check_update gives an empty success.
        auto installed_update = install_update(app());
        ASSERT_FALSE(installed_update.has_value()) << version;
        EXPECT_EQ(installed_update.error(), texts::NO_UPDATE_AVAILABLE);
    }
    expect_old_tree_untouched();
}

TEST_F(Updates, a_newer_release_for_other_systems_only_is_no_update_for_this_one) {
    publish("2.1.0");
    const auto published = manifest();
    // Missing or empty `platforms` means no update. A value of the wrong type is an error instead,
    // as the test of failing lookups shows.
    const std::vector<std::pair<std::string, std::function<void(nlohmann::json&)>>> cases{
        {"a package for another platform only",
         [&](nlohmann::json& m) {
             // The entry itself stays valid and is merely filed under another platform, so the key
             // alone decides the outcome.
             m["platforms"] = {{"darwin-aarch64", published["platforms"]["linux-x86_64"]}};
         }},
        {"no package at all", [](nlohmann::json& m) { m["platforms"] = nlohmann::json::object(); }},
        {"no platforms named", [](nlohmann::json& m) { m.erase("platforms"); }},
    };
    for (const auto& [what, change] : cases) {
        // Starts from the published manifest again, so the changes of one case do not carry over
        // into the next.
        auto changed = published;
        change(changed);
        set_manifest(changed);
        EXPECT_EQ(offered_version(app()), "null") << what;
        auto installed_update = install_update(app());
        ASSERT_FALSE(installed_update.has_value()) << what;
        EXPECT_EQ(installed_update.error(), texts::NO_UPDATE_AVAILABLE) << what;
    }
    expect_old_tree_untouched();
}

TEST_F(Updates, a_newer_release_is_offered_and_installed_in_place_of_the_old_tree) {
    // The installed tree's tool directory links to this machine's tools; the
    // package brings none, so the new tree gets this one.
    fs::create_symlink("/usr/bin/gs", installed / "share/blanko/tools/bin/gs");
    // The listing is taken from the release folder, so the installed result is compared with what
    // was packaged and not with a list written by hand.
    auto expected_tree = tree_listing(publish("2.1.0"));
    // tree_listing does not follow links, so it is the link's target that is compared and not the
    // program behind it.
    expected_tree["share/blanko/tools/bin/gs"] = "link to /usr/bin/gs";

    EXPECT_EQ(offered_version(app()), "2.1.0");
    auto installed_update = install_update(app());
    ASSERT_TRUE(installed_update.has_value()) << installed_update.error();
    EXPECT_EQ(tree_listing(installed), expected_tree);
    // Compares all entries and not just the hidden ones, so a leftover copy of the old tree under
    // a visible name would fail here too.
    EXPECT_EQ(folder_entries(installed.parent_path()), std::vector<std::string>{"blanko"});
}

TEST_F(Updates, install_takes_the_release_published_after_the_check) {
    publish("2.1.0");
    EXPECT_EQ(offered_version(app()), "2.1.0");
    // Publishing again replaces the manifest after the check, so the install has to look it up
    // anew. 2.2.0-beta.1 is above 2.1.0 because the minor number decides first; the pre-release
    // part would matter only against another 2.2.0.
    const auto newest = tree_listing(publish("2.2.0-beta.1"));
    ASSERT_TRUE(install_update(app()).has_value());
    EXPECT_EQ(tree_listing(installed), newest);
}

TEST_F(Updates, when_the_release_cannot_be_looked_up_both_commands_fail_with_the_reason) {
    publish("2.1.0");
    const auto good_manifest = manifest();
    const auto good_settings = settings();
    // Built with an empty reason, these messages serve as the beginnings that the real errors are
    // compared with.
    const auto server_failed = texts::update_server_failed("");
    const auto unreadable = texts::manifest_unreadable("");
    struct Case {
        std::string what;
        std::function<void(UpdaterSettings&)> change;
        std::string error_begins;
    };
    // A case changes either its copy of the settings or the manifest in the site. Both functions
    // then have to fail with the same beginning.
    const std::vector<Case> cases{
        {"unreachable server",
         [](UpdaterSettings& s) {
             s.endpoint = "https://127.0.0.1:" + std::to_string(test::unused_port()) + "/m.json";
         },
         server_failed},
        {"certificate of an authority not trusted",
         [&](UpdaterSettings& s) { s.certificate_authorities = certificates.other_authority; },
         server_failed},
        {"certificate for another host",
         [&](UpdaterSettings& s) {
             s.endpoint = "https://localhost:" + std::to_string(server.port()) + "/manifest.json";
         },
         server_failed},
        {"no manifest at the address",
         [&](UpdaterSettings& s) { s.endpoint = server.url("nothing.json"); }, server_failed},
        {"garbage", [&](UpdaterSettings&) { write_file(site / "manifest.json", "<html>"); },
         unreadable},
        {"manifest cut short",
         [&](UpdaterSettings&) {
             const auto text = good_manifest.dump();
             // Without its last 20 bytes the text lacks its closing braces and is no longer valid
             // JSON.
             write_file(site / "manifest.json", text.substr(0, text.size() - 20));
         },
         unreadable},
        {"version that is no version",
         [&](UpdaterSettings&) {
             auto changed = good_manifest;
             // Semantic versions need three numbers, so "2.1" is refused and not read as 2.1.0.
             changed["version"] = "2.1";
             set_manifest(changed);
         },
         texts::manifest_unreadable(texts::manifest_version_invalid("2.1"))},
        {"platforms that are no object",
         [&](UpdaterSettings&) {
             auto changed = good_manifest;
             changed["platforms"] = "linux-x86_64";
             set_manifest(changed);
         },
         texts::manifest_unreadable(texts::manifest_field_not_object("platforms"))},
        {"package that is no object",
         [&](UpdaterSettings&) {
             auto changed = good_manifest;
             // The key is there but its value is null. That counts as a broken manifest, unlike an
             // absent key, which means no update for this platform.
             changed["platforms"]["linux-x86_64"] = nullptr;
             set_manifest(changed);
         },
         texts::manifest_unreadable(texts::manifest_field_not_object("linux-x86_64"))},
        {"package without signature",
         [&](UpdaterSettings&) {
             auto changed = good_manifest;
             changed["platforms"]["linux-x86_64"].erase("signature");
             set_manifest(changed);
         },
         texts::manifest_unreadable(texts::manifest_field_missing("signature"))},
        {"plain HTTP address", [](UpdaterSettings& s) { s.endpoint.replace(0, 5, "http"); },
         texts::update_endpoint_not_https("")},
        {"no address or key set up", [](UpdaterSettings& s) { s = UpdaterSettings{}; },
         std::string(texts::UPDATER_NOT_CONFIGURED)},
        {"key that is no minisign key",
         [](UpdaterSettings& s) { s.public_key = "a2VpbiBTY2hsw7xzc2Vs"; },
         texts::public_key_invalid(texts::KEY_NOT_MINISIGN)},
    };
    for (const auto& c : cases) {
        // Earlier cases may have overwritten the manifest, so the good one is put back first; the
        // settings come fresh from app().
        set_manifest(good_manifest);
        AppHandle changed = app();
        c.change(changed.updater);
        auto offered = check_update(changed);
        auto installed_update = install_update(changed);
        // Both results are asserted to be failures before error() is read, since calling it on a
        // result that holds a value is undefined.
        ASSERT_FALSE(offered.has_value()) << c.what;
        ASSERT_FALSE(installed_update.has_value()) << c.what;
        // Transfer errors may name the milliseconds it took, so only the
        // beginnings are compared.
        EXPECT_TRUE(offered.error().starts_with(c.error_begins))
            << c.what << ": " << offered.error();
        EXPECT_TRUE(installed_update.error().starts_with(c.error_begins))
            << c.what << ": " << installed_update.error();
    }
    expect_old_tree_untouched();
}

TEST_F(Updates, a_download_that_fails_its_checks_installs_nothing) {
    const ReleaseKey other_key = ReleaseKey::make(dir.path() / "other-key");
    struct Case {
        std::string what;
        std::function<void()> publish_broken;
        std::string error_begins;
    };
    // In all these cases the manifest still offers 2.1.0, and the fault shows only once the
    // package is fetched or examined.
    const std::vector<Case> cases{
        {"signed by another key", [&] { publish("2.1.0", &other_key); },
         texts::signature_invalid(texts::SIGNATURE_OTHER_KEY)},
        {"the signature of another file",
         [&] {
             publish("2.0.9");
             // Copied before the next publish replaces the manifest. Both signatures come from the
             // right key, so what fails is the match with the file and not the key.
             const auto other_signature = manifest()["platforms"]["linux-x86_64"]["signature"];
             publish("2.1.0");
             auto changed = manifest();
             changed["platforms"]["linux-x86_64"]["signature"] = other_signature;
             set_manifest(changed);
         },
         texts::signature_invalid(texts::SIGNATURE_MISMATCH)},
        {"corrupted in transit",
         [&] {
             publish("2.1.0");
             std::string bytes = read_file(package());
             // Flips a single bit in the middle and keeps the length, so 0x41 would become 0x61.
             // Neither the size nor the start of the file gives the damage away.
             bytes[bytes.size() / 2] ^= 0x20;
             write_file(package(), bytes);
         },
         texts::signature_invalid(texts::SIGNATURE_MISMATCH)},
        {"missing at its address",
         [&] {
             publish("2.1.0");
             fs::remove(package());
         },
         texts::download_failed("")},
        {"offered over plain HTTP",
         [&] {
             publish("2.1.0");
             auto changed = manifest();
             std::string url = changed["platforms"]["linux-x86_64"]["url"];
             changed["platforms"]["linux-x86_64"]["url"] = url.replace(0, 5, "http");
             set_manifest(changed);
         },
         texts::download_failed("")},
        {"a signed package of another version",
         [&] {
             publish("2.0.5");
             auto changed = manifest();
             // The signature fits the package, so that check passes. The bundle inside is still
             // 2.0.5, and the install must refuse it because the manifest promised 2.1.0.
             changed["version"] = "2.1.0";
             set_manifest(changed);
         },
         texts::package_not_a_bundle("")},
    };
    for (const auto& c : cases) {
        // Clears the packages and manifest of the previous case, so that none of them can be
        // picked up by this one. The folder is made again at the same path, which the running
        // server serves.
        fs::remove_all(site);
        fs::create_directories(site);
        c.publish_broken();
        // Makes sure that the release is offered at all; otherwise the install could fail for want
        // of an update and not for the fault under test.
        ASSERT_EQ(offered_version(app()), "2.1.0") << c.what;
        auto installed_update = install_update(app());
        ASSERT_FALSE(installed_update.has_value()) << c.what;
        EXPECT_TRUE(installed_update.error().starts_with(c.error_begins))
            << c.what << ": " << installed_update.error();
        // Checked after every case, so a change to the tree is reported against the case that
        // caused it.
        expect_old_tree_untouched();
    }
}

TEST_F(Updates, a_copy_that_is_not_a_bundle_of_its_own_refuses_to_install) {
    publish("2.1.0");
    // A development build, and a copy installed into a shared prefix.
    fs::create_directories(installed / "lib");
    // The first copy has its resources in a build folder, the second is the installed tree, which
    // now has a `lib` beside its own folders. Both are still offered the update; only the install
    // is refused.
    for (const AppHandle& running :
         {AppHandle{.resource_dir = dir.path() / "build/share/blanko", .updater = settings()},
          app()}) {
        EXPECT_EQ(offered_version(running), "2.1.0");
        auto installed_update = install_update(running);
        ASSERT_FALSE(installed_update.has_value());
        EXPECT_TRUE(installed_update.error().starts_with(texts::not_updatable("")))
            << installed_update.error();
    }
    // The added `lib` makes the tree differ from the listing taken at the start, so the folder and
    // the version file are checked instead.
    EXPECT_TRUE(fs::is_directory(installed / "lib"));
    EXPECT_EQ(read_file(installed / "share/blanko/release.txt"), "2.0.0");
}

// Starts the tree's own blanko-cli (the test-configured update command) on
// install_update, with the settings in its environment.
pid_t start_install(const fs::path& program, const UpdaterSettings& settings) {
    // `settings` must have its certificate authorities set, because they are dereferenced here.
    // The version and platform are not passed on. The test's variables stand before the inherited
    // ones, and glibc's getenv returns the first match.
    std::vector<std::string> environment{
        "BLANKO_TEST_UPDATE_ENDPOINT=" + settings.endpoint,
        "BLANKO_TEST_UPDATE_PUBLIC_KEY=" + settings.public_key,
        "BLANKO_TEST_UPDATE_CERTIFICATE_AUTHORITY=" + settings.certificate_authorities->string()};
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    std::vector<char*> environment_pointers;
    // Pointers are taken only once the vector is complete, since adding an entry may move the
    // strings and leave earlier pointers dangling.
    for (auto& entry : environment) environment_pointers.push_back(entry.data());
    // posix_spawn finds the end of the environment by this null pointer, as it does with argv.
    environment_pointers.push_back(nullptr);
    // argv needs writable characters, so the texts are held in local strings that outlive the
    // spawn call.
    std::string program_text = program.string();
    std::string command = "install_update";
    char* argv[] = {program_text.data(), command.data(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(
        ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environment_pointers.data()),
        0);
    // The caller has to collect the process with waitpid.
    return pid;
}

TEST_F(Updates, an_install_killed_at_any_moment_leaves_the_old_or_the_new_tree_whole) {
    // The program updates the tree it runs from, as an installed copy does.
    const fs::path release = dir.path() / "releases/2.1.0";
    // Built directly and not through publish(), because files are added before packaging and the
    // address must be that of the slow server.
    test::make_bundle(release, "2.1.0");
    // Both trees get the update program: the old one runs it to update itself, and after a swap
    // the next install is started from the new one.
    for (const auto& tree : {installed, release})
        run_ok("/usr/bin/strip", {"-o", (tree / "bin/blanko-cli").string(), BLANKO_UPDATE_COMMAND});
    // The constructor's listing was taken before the program was put in, so it is taken again.
    old_tree = tree_listing(installed);
    // Files that do not compress, so that the download takes a while (the
    // server sends 2 MB a second), and many of them, so that unpacking does.
    std::mt19937 random(7);
    fs::create_directories(release / "share/blanko/data");
    // 200 files of 4096 bytes make 819,200 bytes, which take about 0.4 seconds at 2,000,000 bytes
    // a second. That leaves time to catch the download half done.
    for (int i = 0; i < 200; ++i) {
        std::string bytes(4096, '\0');
        for (auto& byte : bytes) byte = static_cast<char>(random());
        write_file(release / "share/blanko/data" / std::to_string(i), bytes);
    }
    const auto new_tree = tree_listing(release);
    // A second server on the same site. Its address goes into the manifest as well as the
    // settings, so that the package too arrives slowly.
    test::HttpsServer slow_server{site, certificates, 2'000'000};
    test::publish_release(release, key, slow_server.url(""), site);
    UpdaterSettings slow = settings();
    slow.endpoint = slow_server.url("manifest.json");

    const fs::path program = installed / "bin/blanko-cli";
    const fs::path programs = installed.parent_path();
    // The staging folder's entry `name`, if an update has made it.
    auto staged = [&](std::string_view name) -> std::optional<fs::path> {
        // The staging folder's name is not assumed; each hidden entry beside the installed tree is
        // searched for `name`.
        for (const auto& hidden : hidden_entries(programs))
            if (fs::exists(programs / hidden / name)) return programs / hidden / name;
        return std::nullopt;
    };
    auto entries_in = [](const std::optional<fs::path>& folder) {
        // A folder that is not there yet counts as empty, so polling can begin before unpacking
        // does.
        return folder ? folder_entries(*folder).size() : 0;
    };
    // The moments to stop it at, in the order an install passes them.
    const std::vector<std::pair<std::string, std::function<bool()>>> moments{
        {"download begun", [&] { return staged("package.tar.gz").has_value(); }},
        {"half downloaded",
         [&] {
             auto package = staged("package.tar.gz");
             std::error_code error;
             // The error code keeps file_size from throwing if the package disappears between the
             // two calls. 400,000 bytes is roughly half of the random data.
             return package && fs::file_size(*package, error) > 400'000;
         }},
        {"unpacking", [&] { return entries_in(staged("tree/share/blanko/data")) > 20; }},
        {"swapped", [&] { return read_file(installed / "share/blanko/release.txt") == "2.1.0"; }},
    };
    // The rounds build on one another: each install starts with whatever the killed one before it
    // left behind, including the new tree once a swap has happened.
    for (const auto& [moment, reached] : moments) {
        pid_t pid = start_install(program, slow);
        int status;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Polls until the moment is reached, the program has ended by itself or 20 seconds have
        // passed. waitpid with WNOHANG gives 0 as long as the child is running.
        while (!reached() && ::waitpid(pid, &status, WNOHANG) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        const auto tree = tree_listing(installed);
        // A missing tree, or a mixture of old and new files, equals neither listing and fails.
        EXPECT_TRUE(tree == old_tree || tree == new_tree) << "killed at: " << moment;
    }
    // The next install finishes and clears what the killed ones left.
    pid_t pid = start_install(program, slow);
    int status;
    ::waitpid(pid, &status, 0);
    // The exit status means something only after a normal exit, so WIFEXITED is asked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(tree_listing(installed), new_tree);
    EXPECT_EQ(folder_entries(installed.parent_path()), std::vector<std::string>{"blanko"});
}

}  // namespace
}  // namespace blanko
