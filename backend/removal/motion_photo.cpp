/*
 * Finds the video appended to a motion photo, has it cleaned as a file of its own, and writes a
 * fresh XMP segment that describes it. find_motion_photo reads the photo's XMP for the video's
 * length, which counts back from the end of the file, and checks it against the bytes. The
 * MotionPhoto it returns feeds the other two functions: cleaned_motion_video cuts the video out at
 * video_start, and motion_photo_segment rebuilds the fields from the few values kept. Cleaning can
 * change the video's size, so the segment has to be built with the length of the video that is
 * finally appended.
 */
#include "removal/motion_photo.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "removal/quicktime.h"
#include "system/expected.h"
#include "system/file_system.h"
#include "texts.h"

namespace blanko {

namespace {

// The length is given because the signature ends in a null byte, at which a view made from the
// bare literal would stop.
constexpr std::string_view kXmpSignature{"http://ns.adobe.com/xap/1.0/\0", 29};

std::string_view text_of(ImageBytes bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The photo's XMP packet; a JPEG holds one in an application segment of its own.
std::string_view xmp_packet(ImageBytes bytes) {
    // Exif uses the same marker, so the signature tells the two apart. The first match is returned
    // as a view into the photo's bytes, valid as long as they are.
    for (auto segment : jpeg_segments(bytes, 0xE1)) {
        auto text = text_of(segment);
        if (text.starts_with(kXmpSignature)) return text.substr(kXmpSignature.size());
    }
    return {};
}

// Marks where a property name ends, so that a search for "GCamera:MotionPhoto" does not stop at
// "GCamera:MotionPhotoVersion". The colon counts too, as it joins prefix and name.
bool is_name_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
           c == '_' || c == '-' || c == '.';
}

// The value of the property `name` ("GCamera:MotionPhoto") in XMP text, as an
// attribute (name="value") or as an element (<name>value</name>).
std::optional<std::string_view> property(std::string_view text, std::string_view name) {
    for (auto at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        if (at > 0 && is_name_character(text[at - 1])) continue;
        auto after = at + name.size();
        if (after >= text.size() || is_name_character(text[after])) continue;
        // The element form needs "<" directly before the name and ">" directly after it. A closing
        // tag has "/" before the name, so it falls through to the attribute form and is passed
        // over for want of "=".
        if (text[at - (at > 0 ? 1 : 0)] == '<' && text[after] == '>') {
            auto end = text.find('<', after + 1);
            if (end == std::string_view::npos) return std::nullopt;
            return text.substr(after + 1, end - after - 1);
        }
        while (after < text.size() && (text[after] == ' ' || text[after] == '\n' ||
                                       text[after] == '\t' || text[after] == '\r'))
            ++after;
        if (after >= text.size() || text[after] != '=') continue;
        ++after;
        while (after < text.size() && (text[after] == ' ' || text[after] == '\n' ||
                                       text[after] == '\t' || text[after] == '\r'))
            ++after;
        if (after >= text.size() || (text[after] != '"' && text[after] != '\'')) continue;
        // The value ends at the same kind of quote that opened it, so the other kind may stand
        // inside.
        auto end = text.find(text[after], after + 1);
        if (end == std::string_view::npos) return std::nullopt;
        return text.substr(after + 1, end - after - 1);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> number(std::optional<std::string_view> text) {
    // Eighteen digits always fit in 64 bits. The whole text must be digits: "12 " and "-1" both
    // give nothing rather than a partial number.
    if (!text || text->empty() || text->size() > 18) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc{} || end != text->data() + text->size()) return std::nullopt;
    return value;
}

// A value written back into XMP as it was: digits, or a MIME type's letters.
bool is_plain(std::string_view text, bool mime) {
    // These values are put into the new XMP without escaping, so the permitted characters leave
    // out quotes, angle brackets and ampersands, which would break the markup. "-1" passes as a
    // time and "video/mp4" as a MIME type; "video/MP4" does not.
    return !text.empty() && text.size() <= 64 && std::ranges::all_of(text, [&](char c) {
        return (c >= '0' && c <= '9') || (c == '-' && !mime) ||
               (mime && ((c >= 'a' && c <= 'z') || c == '/' || c == '.' || c == '+'));
    });
}

// The views point into the XMP packet, and so into the photo's bytes; they must not outlive them.
struct ContainerItem {
    std::string_view semantic;
    std::string_view mime;
    std::optional<std::uint64_t> length;
};

// The items of the container directory, in their order in the file.
std::vector<ContainerItem> container_items(std::string_view xmp) {
    constexpr std::string_view kItem = "<Container:Item";
    std::vector<ContainerItem> items;
    for (auto at = xmp.find(kItem); at != std::string_view::npos; at = xmp.find(kItem, at + 1)) {
        auto tag_end = xmp.find('>', at);
        if (tag_end == std::string_view::npos) break;
        std::string_view item = xmp.substr(at + kItem.size(), tag_end - at - kItem.size());
        // An item written as elements rather than attributes runs to its end tag.
        if (!item.ends_with('/')) {
            auto end = xmp.find("</Container:Item>", tag_end);
            // The slice starts at the opening tag, so attributes written there are still found.
            // Without an end tag, the opening tag alone is searched.
            if (end != std::string_view::npos) item = xmp.substr(at, end - at);
        }
        items.push_back({.semantic = property(item, "Item:Semantic").value_or(""),
                         .mime = property(item, "Item:Mime").value_or(""),
                         .length = number(property(item, "Item:Length"))});
    }
    return items;
}

// Writes the packet from fixed text, the video's length and the checked MIME type and time, so
// nothing else of the old XMP is carried over. The container and MicroVideo fields appear
// according to which of them the photo had, and both state the same length.
std::string motion_photo_xmp(const MotionPhoto& motion, std::uint64_t video_length) {
    const std::string length = std::to_string(video_length);
    std::string text =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\""
        " xmlns:GCamera=\"http://ns.google.com/photos/1.0/camera/\"";
    if (motion.container)
        text +=
            " xmlns:Container=\"http://ns.google.com/photos/1.0/container/\""
            " xmlns:Item=\"http://ns.google.com/photos/1.0/container/item/\""
            " GCamera:MotionPhoto=\"1\" GCamera:MotionPhotoVersion=\"1\"";
    if (motion.container && motion.presentation_time)
        text += " GCamera:MotionPhotoPresentationTimestampUs=\"" + *motion.presentation_time + "\"";
    if (motion.micro_video)
        text +=
            " GCamera:MicroVideo=\"1\" GCamera:MicroVideoVersion=\"1\" "
            "GCamera:MicroVideoOffset=\"" +
            length + "\"";
    if (motion.micro_video && motion.presentation_time)
        text += " GCamera:MicroVideoPresentationTimestampUs=\"" + *motion.presentation_time + "\"";
    text += ">";
    if (motion.container)
        text +=
            "<Container:Directory><rdf:Seq>"
            "<rdf:li rdf:parseType=\"Resource\"><Container:Item Item:Mime=\"image/jpeg\""
            " Item:Semantic=\"Primary\" Item:Length=\"0\" Item:Padding=\"0\"/></rdf:li>"
            "<rdf:li rdf:parseType=\"Resource\"><Container:Item Item:Mime=\"" +
            motion.video_mime + "\" Item:Semantic=\"MotionPhoto\" Item:Length=\"" + length +
            "\"/></rdf:li></rdf:Seq></Container:Directory>";
    text += "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    return text;
}

}  // namespace

// Has three outcomes: an empty optional when the photo declares no video or has nothing after its
// picture, a failure when a declared video cannot be located among the bytes that follow, and
// otherwise the MotionPhoto with its start.
Result<std::optional<MotionPhoto>> find_motion_photo(ImageBytes bytes) {
    auto layout = jpeg_layout(bytes);
    if (!layout) return std::nullopt;
    std::string_view xmp = xmp_packet(bytes);
    if (xmp.empty()) return std::nullopt;

    MotionPhoto motion;
    std::optional<std::uint64_t> length;
    bool agreed = true;
    auto items = container_items(xmp);
    auto video_item =
        std::ranges::find(items, std::string_view("MotionPhoto"), &ContainerItem::semantic);
    if (video_item != items.end()) {
        motion.container = true;
        // Only the last item runs to the end of the file; a video before
        // other items is a layout this road does not know.
        if (video_item + 1 == items.end())
            length = video_item->length;
        else
            agreed = false;
        // A MIME type that is not plain is not copied, and video_mime keeps its initial value.
        if (is_plain(video_item->mime, true)) motion.video_mime = std::string(video_item->mime);
        auto time = property(xmp, "GCamera:MotionPhotoPresentationTimestampUs");
        if (time && is_plain(*time, false)) motion.presentation_time = std::string(*time);
    }
    if (property(xmp, "GCamera:MicroVideo") == "1") {
        motion.micro_video = true;
        auto offset = number(property(xmp, "GCamera:MicroVideoOffset"));
        // When both kinds of field are present they must name the same length; a missing or
        // unreadable offset counts as disagreement. The offset stands in when the container gave
        // no length.
        if (length && offset != length) agreed = false;
        if (!length) length = offset;
        auto time = property(xmp, "GCamera:MicroVideoPresentationTimestampUs");
        if (!motion.presentation_time && time && is_plain(*time, false))
            motion.presentation_time = std::string(*time);
    }
    if (!motion.container && !motion.micro_video) return std::nullopt;

    const std::uint64_t size = bytes.size();
    const std::uint64_t after_picture = size - layout->end;
    // The checks run in this order for a reason: at least 8 bytes, and no more than follow the
    // picture, keep the comparison inside the file. With a size of 5,000,000, a picture ending at
    // 3,000,000 and a length of 1,500,000, the video starts at 3,500,000 and "ftyp" must stand at
    // 3,500,004, after the box's four size bytes.
    const bool found = agreed && length && *length >= 8 && *length <= after_picture &&
                       std::memcmp(bytes.data() + size - *length + 4, "ftyp", 4) == 0;
    if (!found) {
        // Fields without a video: nothing follows the picture that could be lost.
        if (after_picture == 0) return std::nullopt;
        // Something follows the picture but is not the video described, so the photo is refused
        // rather than losing those bytes unnoticed.
        return std::unexpected(not_cleaned(std::string(texts::MOTION_VIDEO_NOT_FOUND)));
    }
    motion.video_start = size - *length;
    return motion;
}

std::vector<std::uint8_t> motion_photo_segment(const MotionPhoto& motion,
                                               std::uint64_t video_length) {
    std::string payload = std::string(kXmpSignature) + motion_photo_xmp(motion, video_length);
    // A JPEG segment's length counts its own two bytes but not the marker, and is stored high byte
    // first: a payload of 1000 gives 1002, written as 03 EA, in a segment of 1004 bytes. The
    // 64-character cap in is_plain keeps the payload far below the 16-bit limit.
    std::size_t length = payload.size() + 2;
    std::vector<std::uint8_t> segment(payload.size() + 4);
    segment[0] = 0xFF;
    segment[1] = 0xE1;
    segment[2] = static_cast<std::uint8_t>(length >> 8);
    segment[3] = static_cast<std::uint8_t>(length & 0xFF);
    std::memcpy(segment.data() + 4, payload.data(), payload.size());
    return segment;
}

Result<std::string> cleaned_motion_video(const RoadWork& work, ImageBytes original,
                                         const MotionPhoto& motion) {
    // Names of their own in the private folder, with the extension that
    // tells ExifTool which kind of file to write.
    std::string folder = work.file.new_file("video");
    // Keeps the path up to and including its last slash; the name from new_file serves just to
    // learn the folder.
    folder.erase(folder.rfind('/') + 1);
    const std::string extension = motion.video_mime == "video/quicktime" ? ".mov" : ".mp4";
    const std::string video = folder + "motion-video" + extension;
    const std::string cleaned = folder + "motion-video-cleaned" + extension;
    // Runs to the end of the file, so `original` must be the same bytes that find_motion_photo
    // measured.
    auto bytes = original.subspan(motion.video_start);
    if (auto written = write_new_file(video, text_of(bytes)); !written)
        return std::unexpected(
            not_cleaned(std::string(texts::PHOTO_NOT_WRITTEN) + written.error()));
    BLANKO_TRY(clean_embedded_movie(work, video, cleaned));
    auto contents = read_whole_file(cleaned);
    if (!contents)
        return std::unexpected(
            not_cleaned(std::string(texts::EMBEDDED_MOVIE_NOT_CLEANED) + ": " + contents.error()));
    return std::move(*contents);
}

}  // namespace blanko
