#include "removal/jpeg_segments.h"

#include <cstdint>

namespace blanko {

namespace {

constexpr unsigned char kMarker = 0xFF;
constexpr unsigned char kStartOfImage = 0xD8;
constexpr unsigned char kStartOfScan = 0xDA;
constexpr unsigned char kEndOfImage = 0xD9;
constexpr unsigned char kComment = 0xFE;
constexpr unsigned char kApp0 = 0xE0;
constexpr unsigned char kApp2 = 0xE2;
constexpr unsigned char kApp14 = 0xEE;
constexpr unsigned char kApp15 = 0xEF;

// A decoder needs the JFIF header (its pixel density and colour model), the
// Adobe marker (whether the samples are YCC or YCCK) and the ICC profile; a
// JFIF extension ("JFXX") only carries a thumbnail.
bool drawing_needs(unsigned char marker, std::string_view payload) {
    if (marker == kApp0) return payload.starts_with(std::string_view("JFIF\0", 5));
    if (marker == kApp2) return payload.starts_with(std::string_view("ICC_PROFILE\0", 12));
    if (marker == kApp14) return payload.starts_with("Adobe");
    return false;
}

bool is_metadata(unsigned char marker, std::string_view payload) {
    if (marker == kComment) return true;
    if (marker >= kApp0 && marker <= kApp15) return !drawing_needs(marker, payload);
    return false;
}

// Walks the segments before the scan data, handing each to `visit` with its
// bytes (marker included) and payload; false when the stream is no JPEG.
template <typename Visit>
bool walk_segments(std::string_view jpeg, Visit visit, std::size_t& scan_start) {
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(jpeg[at]); };
    if (jpeg.size() < 4 || byte(0) != kMarker || byte(1) != kStartOfImage) return false;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        if (byte(at) != kMarker) return false;
        unsigned char marker = byte(at + 1);
        // Fill bytes may stand before a marker.
        if (marker == kMarker) {
            ++at;
            continue;
        }
        if (marker == kEndOfImage) return false;
        std::size_t length = (std::size_t(byte(at + 2)) << 8) | byte(at + 3);
        if (length < 2 || at + 2 + length > jpeg.size()) return false;
        if (marker == kStartOfScan) {
            scan_start = at;
            return true;
        }
        visit(marker, jpeg.substr(at, 2 + length), jpeg.substr(at + 4, length - 2));
        at += 2 + length;
    }
    return false;
}

}  // namespace

bool jpeg_has_metadata(std::string_view jpeg) {
    bool found = false;
    std::size_t scan_start = 0;
    bool parsed = walk_segments(
        jpeg,
        [&](unsigned char marker, std::string_view, std::string_view payload) {
            found = found || is_metadata(marker, payload);
        },
        scan_start);
    return parsed && found;
}

std::optional<std::string> strip_jpeg_metadata(std::string_view jpeg) {
    std::string kept(jpeg.substr(0, 2));
    std::size_t scan_start = 0;
    bool parsed = walk_segments(
        jpeg,
        [&](unsigned char marker, std::string_view segment, std::string_view payload) {
            if (!is_metadata(marker, payload)) kept += segment;
        },
        scan_start);
    if (!parsed) return std::nullopt;
    kept += jpeg.substr(scan_start);
    return kept;
}

}  // namespace blanko
