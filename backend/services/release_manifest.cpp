/*
 * Turns the text of a release manifest into the release for one platform. It has three outcomes: a
 * release, nothing when this platform has no package, or a message naming the first fault found.
 * The version is checked before the platforms, so a bad version is an error even where no package
 * is offered.
 */
#include "services/release_manifest.h"

#include <nlohmann/json.hpp>

#include "texts.h"

namespace blanko {

namespace {

using Json = nlohmann::json;

// The text member `key` of an object, if it is one.
const std::string* text_member(const Json& object, std::string_view key) {
    // The pointer leads into the JSON value and lasts only as long as it does. A member of another
    // type gives null too, so callers report it as missing.
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>()
                                                       : nullptr;
}

}  // namespace

std::expected<std::optional<Release>, std::string> parse_release_manifest(
    std::string_view text, std::string_view platform) {
    // With exceptions off, a syntax error yields a discarded value, which the next check catches.
    const Json manifest = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (manifest.is_discarded() || !manifest.is_object())
        return std::unexpected(texts::manifest_unreadable(texts::MANIFEST_NOT_JSON));
    const std::string* version = text_member(manifest, "version");
    if (!version)
        return std::unexpected(
            texts::manifest_unreadable(texts::manifest_field_missing("version")));
    auto semantic_version = parse_semantic_version(*version);
    if (!semantic_version)
        return std::unexpected(
            texts::manifest_unreadable(texts::manifest_version_invalid(*version)));

    // A release published for other systems only is no release for this
    // one: there is nothing newer to install here, which is no fault.
    auto platforms = manifest.find("platforms");
    // A missing "platforms" means no release here, but one that is not an object is an error.
    if (platforms == manifest.end()) return std::nullopt;
    if (!platforms->is_object())
        return std::unexpected(
            texts::manifest_unreadable(texts::manifest_field_not_object("platforms")));
    auto entry = platforms->find(platform);
    if (entry == platforms->end()) return std::nullopt;
    if (!entry->is_object())
        return std::unexpected(
            texts::manifest_unreadable(texts::manifest_field_not_object(platform)));
    const std::string* url = text_member(*entry, "url");
    const std::string* signature = text_member(*entry, "signature");
    if (!url)
        return std::unexpected(texts::manifest_unreadable(texts::manifest_field_missing("url")));
    if (!signature)
        return std::unexpected(
            texts::manifest_unreadable(texts::manifest_field_missing("signature")));
    // The strings are copied, as the manifest ends with this function.
    return Release{
        .version = *version,
        .semantic_version = std::move(*semantic_version),
        .url = *url,
        .signature = *signature,
    };
}

}  // namespace blanko
