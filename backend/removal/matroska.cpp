/*
 * Turns mkvmerge's JSON identification into lists of tracks and attachments, and those lists into
 * the mkvpropedit arguments that strip and renumber the file. matroska_contents comes first, since
 * the arguments address tracks by the numbers and attachments by the UIDs it read.
 * keeps_attachment decides which attachments stay, and the argument builder asks it about each
 * one. The source of random numbers is passed in as a plain function, so a caller can supply
 * predictable values instead of random_identifier.
 */
#include "removal/matroska.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>

#include "texts.h"

namespace blanko {

namespace {

using Json = nlohmann::json;

// The codecs of subtitles that are drawn with the fonts a file carries.
constexpr auto kStyledSubtitles =
    std::to_array<std::string_view>({"S_TEXT/ASS", "S_TEXT/SSA", "S_ASS", "S_SSA"});
// The names of font files.
constexpr auto kFontExtensions = std::to_array<std::string_view>({".ttf", ".otf", ".ttc", ".otc"});

// Folds ASCII letters and leaves other bytes alone, so the result does not depend on the locale.
std::string lower(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

// By its type, or by its name: muxers guess types from names, and ".otf"
// is also an office template's.
bool is_font(const MatroskaAttachment& attachment) {
    std::string type = lower(attachment.content_type);
    if (type.find("font") != std::string::npos || type == "application/vnd.ms-opentype")
        return true;
    // An image type overrules the name: "cover.ttf" of type image/png is no font, while
    // "Title.OTF" of type application/octet-stream is one.
    std::string name = lower(attachment.file_name);
    return !type.starts_with("image/") &&
           std::ranges::any_of(kFontExtensions, [&](std::string_view extension) {
               return name.ends_with(extension);
           });
}

Failure not_recognised(std::string_view reason) {
    return not_cleaned(texts::with_tool_message(texts::MATROSKA_EDIT_FAILED, "mkvmerge", reason));
}

// Pads with zeros to 16 digits, and the array's 17th place holds the terminating null: 255 gives
// 00000000000000ff. The fixed width makes two of these joined a full 32-digit segment UID.
std::string hexadecimal(std::uint64_t value) {
    std::array<char, 17> text{};
    std::snprintf(text.data(), text.size(), "%016llx", static_cast<unsigned long long>(value));
    return text.data();
}

}  // namespace

Result<MatroskaContents> matroska_contents(std::string_view identification) {
    // The last argument turns parse exceptions off: text that is not JSON gives a discarded value,
    // which then fails the object test.
    Json report = Json::parse(identification, nullptr, false);
    if (!report.is_object()) return std::unexpected(not_recognised(texts::TOOL_ANSWER_UNREADABLE));
    const Json& container = report.value("container", Json::object());
    if (!container.is_object() || !container.value("recognized", false) ||
        !container.value("supported", false) || container.value("type", "") != "Matroska") {
        // mkvmerge's own first error tells more than the general text, so it is preferred when
        // there is one.
        const Json& errors = report.value("errors", Json::array());
        if (errors.is_array() && !errors.empty() && errors.front().is_string())
            return std::unexpected(not_recognised(errors.front().get<std::string>()));
        return std::unexpected(not_recognised(texts::NOT_MATROSKA));
    }
    MatroskaContents contents;
    for (const Json& track : report.value("tracks", Json::array())) {
        if (!track.is_object()) continue;
        const Json& properties = track.value("properties", Json::object());
        // The number is how mkvpropedit is told which track to edit, so a track without one cannot
        // be addressed and is left out.
        if (!properties.is_object() || !properties.contains("number") ||
            !properties["number"].is_number_unsigned())
            continue;
        contents.tracks.push_back(MatroskaTrack{
            .number = properties["number"].get<std::uint64_t>(),
            .type = track.value("type", ""),
            .codec_id = properties.value("codec_id", ""),
        });
    }
    for (const Json& attachment : report.value("attachments", Json::array())) {
        if (!attachment.is_object()) continue;
        const Json& properties = attachment.value("properties", Json::object());
        if (!properties.is_object() || !properties.contains("uid") ||
            !properties["uid"].is_number_unsigned())
            continue;
        contents.attachments.push_back(MatroskaAttachment{
            .uid = properties["uid"].get<std::uint64_t>(),
            .content_type = attachment.value("content_type", ""),
            .file_name = attachment.value("file_name", ""),
        });
    }
    return contents;
}

// Both conditions must hold: a font stays beside an S_TEXT/ASS track, but goes when the subtitles
// are all S_TEXT/UTF8, which is not in the list.
bool keeps_attachment(const MatroskaContents& contents, const MatroskaAttachment& attachment) {
    return is_font(attachment) && std::ranges::any_of(contents.tracks, [](const auto& track) {
               return track.type == "subtitles" &&
                      std::ranges::find(kStyledSubtitles, track.codec_id) != kStyledSubtitles.end();
           });
}

std::uint64_t random_identifier() {
    // Each thread seeds a generator of its own once, from two 32-bit draws joined into 64 bits;
    // with no shared state, no lock is needed.
    static thread_local std::mt19937_64 generator{[] {
        std::random_device device;
        return (std::uint64_t{device()} << 32) | device();
    }()};
    // Zero is not a valid UID in Matroska, so it is drawn again.
    std::uint64_t value = 0;
    while (value == 0) value = generator();
    return value;
}

std::vector<std::string> mkvpropedit_arguments(const MatroskaContents& contents,
                                               RandomSource random) {
    std::string segment_uid = hexadecimal(random());
    segment_uid += hexadecimal(random());
    std::vector<std::string> arguments{
        "--tags", "all:", "--chapters", "", "--edit", "info", "--delete", "title", "--delete",
        "date", "--delete", "segment-filename", "--delete", "prev-filename", "--delete",
        "next-filename",
        // Links to the segments of other files, by their random numbers.
        "--delete", "prev-uid", "--delete", "next-uid", "--set", "segment-uid=" + segment_uid,
        // Both are required elements; empty, they name no program.
        "--set", "muxing-application=", "--set", "writing-application="};
    // Tags and chapters, which could name a track by its number, are gone.
    for (const auto& track : contents.tracks)
        arguments.insert(arguments.end(),
                         {"--edit", "track:@" + std::to_string(track.number), "--delete", "name",
                          "--set", "track-uid=" + std::to_string(random())});
    for (const auto& attachment : contents.attachments) {
        // mkvpropedit takes "=123" as the attachment whose UID is 123, where a bare 123 would be
        // an attachment ID. This is the UID the file has now, also where the same command sets a
        // new one.
        std::string selector = "=" + std::to_string(attachment.uid);
        if (!keeps_attachment(contents, attachment)) {
            arguments.insert(arguments.end(), {"--delete-attachment", selector});
            continue;
        }
        // The options that change an attachment come before the one naming it.
        arguments.insert(arguments.end(),
                         {"--attachment-description", "", "--attachment-uid",
                          std::to_string(random()), "--update-attachment", selector});
    }
    return arguments;
}

}  // namespace blanko
