/*
 * Runs the signature check against keys and signatures made by the real minisign program. Each
 * test gets a fresh folder with its own key pair and a small package; `sign` produces a signature
 * in the base64 form the updater takes, and `check` verifies it against the package as it is on
 * disk at that moment. An empty result means accepted, any other is the error text. Tests can
 * therefore change the package or the signature between the two calls and compare the exact
 * refusal.
 */
#include "services/minisign.h"

#include <gtest/gtest.h>

#include "services/update_support.h"
#include "support/test_support.h"
#include "texts.h"

namespace blanko {
namespace {

using test::read_file;
using test::ReleaseKey;
using test::run_ok;
using test::TempDir;
using test::write_file;

class Minisign : public ::testing::Test {
protected:
    // The members below are already initialised when this body runs, so `package` has its path and
    // its folder exists.
    Minisign() { write_file(package, "the package's bytes\n"); }

    // Base64 of the .minisig file minisign writes for `file`.
    std::string sign(const std::filesystem::path& file, const ReleaseKey& with,
                     std::vector<std::string> options = {}) {
        // The signature file's name depends only on `file`, so signing the same file again
        // replaces it. Tests keep the returned base64, or read the .minisig before the next call.
        const auto signature = file.string() + ".minisig";
        std::vector<std::string> arguments{
            "-S", "-s", with.secret_key.string(), "-x", signature, "-t", "blanko 2.1.0"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"-m", file.string()});
        run_ok("/usr/bin/minisign", arguments);
        return run_ok("/usr/bin/base64", {"-w0", signature});
    }

    std::string check(std::string_view signature) {
        auto public_key = parse_minisign_public_key(key.setting());
        EXPECT_TRUE(public_key.has_value()) << public_key.error();
        auto verified = verify_minisign_signature(*public_key, package, signature);
        return verified ? "" : verified.error();
    }

    // Must stay first: the key and the package path are built from this folder, and members are
    // initialised in the order they are declared.
    TempDir dir;
    ReleaseKey key = ReleaseKey::make(dir.path() / "key");
    std::filesystem::path package = dir.path() / "blanko.tar.gz";
};

TEST_F(Minisign, the_public_key_setting_is_the_base64_of_the_key_file) {
    // 152 characters are 38 groups of four, so the key file has 112 to 114 bytes: its comment line
    // and its key line together.
    EXPECT_EQ(key.setting().size(), 152u);
    EXPECT_TRUE(parse_minisign_public_key(key.setting()).has_value());
    const std::string key_file = read_file(key.public_key_file);
    // The 100-character piece is still well-formed base64, 25 whole groups or 75 bytes, so it can
    // only be refused for what it decodes to.
    for (const std::string& setting :
         {std::string("kein Schlüssel"), std::string("dW50cnVzdGVk"), key.setting().substr(0, 100),
          // The key line alone, without its file.
          key_file.substr(key_file.find('\n') + 1)})
        EXPECT_FALSE(parse_minisign_public_key(setting).has_value()) << setting;
}

TEST_F(Minisign, signatures_of_this_key_over_the_file_or_its_hash_are_accepted) {
    EXPECT_EQ(check(sign(package, key)), "");          // prehashed, minisign's default
    EXPECT_EQ(check(sign(package, key, {"-l"})), "");  // over the file itself
}

TEST_F(Minisign, each_part_of_the_signature_is_checked) {
    const auto signature = sign(package, key);
    const auto signature_file = read_file(package.string() + ".minisig");
    const ReleaseKey other = ReleaseKey::make(dir.path() / "other");
    const auto by_other_key = sign(package, other);
    // The trusted comment changed after signing.
    auto forged_comment = signature_file;
    // 12 is the length of "blanko 2.1.0", the trusted comment that `sign` sets; change both
    // together. The signature over the package itself stays valid, so only the check of the
    // comment can fail.
    forged_comment.replace(forged_comment.find("blanko 2.1.0"), 12, "blanko 9.9.9");
    write_file(dir / "forged.minisig", forged_comment);
    const auto with_forged_comment = run_ok("/usr/bin/base64", {"-w0", dir / "forged.minisig"});

    EXPECT_EQ(check(by_other_key), texts::signature_invalid(texts::SIGNATURE_OTHER_KEY));
    EXPECT_EQ(check(with_forged_comment),
              texts::signature_invalid(texts::TRUSTED_COMMENT_MISMATCH));
    // This is well-formed base64 that holds no signature, while the next isn't base64 at all. Both
    // give the same error.
    EXPECT_EQ(check("Z2FyYmFnZQ=="), texts::signature_invalid(texts::SIGNATURE_UNREADABLE));
    EXPECT_EQ(check("kein Base64"), texts::signature_invalid(texts::SIGNATURE_UNREADABLE));
    // The file changed after signing, in either form of signature.
    const auto legacy = sign(package, key, {"-l"});
    // Both signatures have to exist before this line, since signing afterwards would cover the
    // changed bytes.
    write_file(package, "the package's bytes, changed\n");
    EXPECT_EQ(check(signature), texts::signature_invalid(texts::SIGNATURE_MISMATCH));
    EXPECT_EQ(check(legacy), texts::signature_invalid(texts::SIGNATURE_MISMATCH));
}

}  // namespace
}  // namespace blanko
