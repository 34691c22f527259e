// Checking minisign signatures with libsodium. A signature names the key that
// made it (its key id), signs the file with Ed25519 (the file itself, or its
// BLAKE2b-512 hash in the "prehashed" form minisign writes by default), and
// signs its trusted comment together with that signature, so the comment
// cannot be changed either.
#pragma once

#include <array>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace blanko {

struct MinisignPublicKey {
    std::array<unsigned char, 8> key_id;
    std::array<unsigned char, 32> key;  // Ed25519
};

// The key of the updater's setting: Base64 of the whole public-key file as
// minisign writes it (an "untrusted comment:" line, then the key line).
std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view setting);

// Checks `file` against `signature`, Base64 of the whole .minisig file. Fails
// with a message that says which check failed.
std::expected<void, std::string> verify_minisign_signature(const MinisignPublicKey& public_key,
                                                           const std::filesystem::path& file,
                                                           std::string_view signature);

}  // namespace blanko
