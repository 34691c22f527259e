/*
 * Decodes minisign keys and signatures and checks a file against them with Ed25519. Both inputs
 * are wrapped twice: the outer Base64 gives a small text file, and its key or signature lines are
 * Base64 again, with a fixed byte layout inside. Verification goes from cheap to costly: parse the
 * signature, compare algorithm and key id, and only then read the file and check the two
 * signatures. Both public functions initialise libsodium themselves, so neither has to be called
 * before the other for that.
 */
#include "services/minisign.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "system/file_system.h"
#include "texts.h"

namespace blanko {

namespace {

constexpr std::string_view untrusted_comment_prefix = "untrusted comment:";
// The space at the end belongs to the prefix, because parse_signature cuts the prefix off and what
// remains has to be exactly the signed text. The untrusted prefix is only tested for, never cut.
constexpr std::string_view trusted_comment_prefix = "trusted comment: ";
// The signature algorithms: Ed25519 over the file, or over its BLAKE2b-512 hash.
constexpr std::string_view algorithm_over_file = "Ed";
// Differs from the other algorithm only in the case of its second letter, so comparisons must stay
// case-sensitive.
constexpr std::string_view algorithm_over_hash = "ED";

// Strict decoding: the whole text must be Base64 of the standard alphabet with padding. An empty
// text gives an empty string, not a failure, so callers check the length.
std::optional<std::string> decode_base64(std::string_view text) {
    // Four characters give three bytes, and the extra 3 covers a remainder that the division
    // drops: 56 characters give room for 45 bytes, of which a key line uses 42.
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium reports success even when it stopped at a foreign character.
    // Comparing that pointer with the end of the text is what refuses trailing characters, a line
    // break included.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                          text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

// The lines of a text, without their line ends ("\n" or "\r\n"); a last
// empty line after the final line end is not one.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into the caller's text, so the decoded file must outlive them.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

const unsigned char* bytes_of(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// The binary fields are raw bytes kept in strings and may contain zero bytes, so they are handled
// by size, never as C strings.
struct Signature {
    std::string algorithm;  // two characters
    std::string key_id;     // 8 bytes
    std::string signature;  // 64 bytes
    std::string trusted_comment;
    std::string global_signature;  // 64 bytes, over signature + trusted comment
};

// Expects exactly four lines: untrusted comment, signature line, trusted comment, global
// signature. Every deviation gets the same "unreadable" answer.
std::expected<Signature, std::string> parse_signature(std::string_view base64) {
    auto unreadable = std::unexpected(texts::signature_invalid(texts::SIGNATURE_UNREADABLE));
    auto file = decode_base64(base64);
    if (!file) return unreadable;
    auto lines = lines_of(*file);
    if (lines.size() != 4 || !lines[0].starts_with(untrusted_comment_prefix) ||
        !lines[2].starts_with(trusted_comment_prefix))
        return unreadable;
    auto signature_line = decode_base64(lines[1]);
    auto global_signature = decode_base64(lines[3]);
    // 2 + 8 + 64 = 74 bytes for the signature line, 64 for the global signature. The exact sizes
    // matter later: the key id comparison and libsodium read through bare pointers without being
    // told a length.
    if (!signature_line || signature_line->size() != 2 + 8 + crypto_sign_BYTES ||
        !global_signature || global_signature->size() != crypto_sign_BYTES)
        return unreadable;
    return Signature{
        .algorithm = signature_line->substr(0, 2),
        .key_id = signature_line->substr(2, 8),
        .signature = signature_line->substr(10),
        .trusted_comment = std::string(lines[2].substr(trusted_comment_prefix.size())),
        .global_signature = std::move(*global_signature),
    };
}

// What the file signature covers: the file's bytes, or their BLAKE2b-512 hash.
std::expected<std::string, std::string> signed_message(const std::filesystem::path& file,
                                                       bool prehashed) {
    FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (descriptor.get() < 0)
        return std::unexpected(texts::signature_check_failed(system_error_text(errno)));
    // Filled only when the file itself is signed, which then holds the whole file in memory; the
    // hashed form needs no more than the 64 KiB buffer.
    std::string contents;
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<unsigned char> buffer(1 << 16);
    while (true) {
        ssize_t count = ::read(descriptor.get(), buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0)
            return std::unexpected(texts::signature_check_failed(system_error_text(errno)));
        if (count == 0) break;
        if (prehashed)
            crypto_generichash_update(&state, buffer.data(), static_cast<std::size_t>(count));
        else
            contents.append(reinterpret_cast<const char*>(buffer.data()),
                            static_cast<std::size_t>(count));
    }
    if (!prehashed) return contents;
    std::string hash(crypto_generichash_BYTES_MAX, '\0');
    // The length given here has to be the one the state was initialised with, 64 bytes in both
    // places.
    crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(hash.data()), hash.size());
    return hash;
}

}  // namespace

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view setting) {
    // sodium_init answers 1 when it has already run, so only a negative result is a failure.
    if (sodium_init() < 0) return std::unexpected(texts::public_key_invalid(texts::NO_CRYPTO));
    auto file = decode_base64(setting);
    if (!file) return std::unexpected(texts::public_key_invalid(texts::KEY_NOT_BASE64));
    auto lines = lines_of(*file);
    auto key_line = lines.size() == 2 && lines[0].starts_with(untrusted_comment_prefix)
                        ? decode_base64(lines[1])
                        : std::nullopt;
    if (!key_line || key_line->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES)
        return std::unexpected(texts::public_key_invalid(texts::KEY_NOT_MINISIGN));
    // A key line carries "Ed" whichever form its signatures take; the signature's own letters
    // decide about hashing.
    if (key_line->substr(0, 2) != algorithm_over_file)
        return std::unexpected(texts::public_key_invalid(texts::KEY_UNKNOWN_ALGORITHM));
    MinisignPublicKey key;
    // Bytes 2 to 9 are the key id and 10 to 41 the key; the size check above keeps both copies
    // within the line.
    std::copy_n(key_line->begin() + 2, key.key_id.size(), key.key_id.begin());
    std::copy_n(key_line->begin() + 10, key.key.size(), key.key.begin());
    return key;
}

std::expected<void, std::string> verify_minisign_signature(const MinisignPublicKey& public_key,
                                                           const std::filesystem::path& file,
                                                           std::string_view signature) {
    if (sodium_init() < 0) return std::unexpected(texts::signature_check_failed(texts::NO_CRYPTO));
    auto parsed = parse_signature(signature);
    if (!parsed) return std::unexpected(parsed.error());
    const bool prehashed = parsed->algorithm == algorithm_over_hash;
    if (!prehashed && parsed->algorithm != algorithm_over_file)
        return std::unexpected(texts::signature_invalid(texts::SIGNATURE_UNKNOWN_ALGORITHM));
    // Compared before the file is read, so that a signature by another key gets its own message
    // instead of a plain mismatch.
    if (!std::equal(public_key.key_id.begin(), public_key.key_id.end(), bytes_of(parsed->key_id)))
        return std::unexpected(texts::signature_invalid(texts::SIGNATURE_OTHER_KEY));

    auto message = signed_message(file, prehashed);
    if (!message) return std::unexpected(message.error());
    if (crypto_sign_verify_detached(bytes_of(parsed->signature), bytes_of(*message),
                                    message->size(), public_key.key.data()) != 0)
        return std::unexpected(texts::signature_invalid(texts::SIGNATURE_MISMATCH));

    // The trusted comment is signed together with the file's signature.
    const std::string global_message = parsed->signature + parsed->trusted_comment;
    // The message is the 64 raw signature bytes directly followed by the comment, without prefix
    // or line end.
    if (crypto_sign_verify_detached(bytes_of(parsed->global_signature), bytes_of(global_message),
                                    global_message.size(), public_key.key.data()) != 0)
        return std::unexpected(texts::signature_invalid(texts::TRUSTED_COMMENT_MISMATCH));
    return {};
}

}  // namespace blanko
