// The picture of a photo: the bytes its pixels are decoded from, found in the
// file's container by the program itself, with every length checked against
// the file and no tool started. Removing metadata must leave them exactly as
// they were; the photo roads' check compares them before and after.
//
// What counts as the picture, by container:
// - JPEG: the tables the decoder uses (quantization, Huffman, frame, restart
//   interval, Adobe's colour transform) and every byte from the first scan to
//   the end-of-image marker, and where that first scan lies (see below);
// - PNG: the header, palette, transparency and image data chunks (and an
//   animated PNG's frames);
// - WebP: the image, alpha and animation chunks, and of the extended header
//   the canvas and the alpha and animation flags;
// - GIF: the screen descriptor, colour tables, images, their graphic
//   controls, plain text and the looping extension;
// - TIFF: of every image directory, the fields that describe the pixels and
//   the strips or tiles they point to.
// A container damaged beyond what it says of itself counts its bytes from the
// damage on as picture too: a rewrite that drops or repairs them is not the
// same picture, and is not committed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "removal/road.h"

namespace blanko {

using ImageBytes = std::span<const std::uint8_t>;

enum class ImageContainer { Jpeg, Png, Webp, Gif, Tiff };

// The kind of image the file's first bytes show, if it is one of the above.
std::optional<ImageContainer> image_container(ImageBytes bytes);

// Where the parts of a JPEG lie, as a decoder reads them.
struct JpegLayout {
    // The first marker after the start that is neither an application
    // segment nor a comment: where the decoder's tables begin.
    std::uint64_t tables = 0;
    // The first start-of-scan marker; the file's size when there is none.
    std::uint64_t first_scan = 0;
    // Just after the end-of-image marker; the file's size when it has none.
    // What follows (a camera's trailer, a motion photo's video) is no part
    // of the picture.
    std::uint64_t end = 0;
};
std::optional<JpegLayout> jpeg_layout(ImageBytes bytes);

// The payloads of a JPEG's segments with `marker` (0xE1: Exif and XMP) before
// its first scan, in order.
std::vector<ImageBytes> jpeg_segments(ImageBytes bytes, std::uint8_t marker);

// A decoder reads a JPEG in blocks of a power of two bytes (4 KiB, 64 KiB).
// Whether it reads stray bytes at the end of a scan as part of the scan
// (silently) or finds them before the end marker ("Corrupt JPEG data: 3
// extraneous bytes before marker 0xd9") depends on where the block
// boundaries fall: shortening the header shifts them. A JPEG whose first
// scan lies at the same place modulo this size decodes exactly as it did.
inline constexpr std::uint64_t kJpegBlock = 65536;

// What must stay of the picture, as text to compare: the container, a digest
// of the picture's bytes and, for a JPEG, the first scan's place modulo
// kJpegBlock. Nothing when the bytes are no image of a kind above.
std::optional<std::string> picture_of(ImageBytes bytes);

// The first scan's place modulo kJpegBlock that `picture` (from picture_of)
// holds, if it is a JPEG's.
std::optional<std::uint64_t> jpeg_scan_place(std::string_view picture);

// The JPEG `bytes` with zero-filled application segments inserted before its
// tables, so that its first scan lies at `place` modulo kJpegBlock. The bytes
// as they are when the scan lies there already or they are no JPEG.
std::vector<std::uint8_t> with_scan_at(ImageBytes bytes, std::uint64_t place);

// The photo roads' check: the picture of the result is the picture of the
// file. Nothing is measured of a file that is no image of a kind above.
extern const Check kKeepThePicture;

}  // namespace blanko
