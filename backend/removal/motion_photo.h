// Motion photos: a phone's JPEG with a short video appended after the
// picture, which galleries play when the photo is held or opened. The XMP
// fields of the photo say that it is one and how long the video at the end
// of the file is: GCamera:MotionPhoto with a Container:Directory whose last
// item (Item:Semantic "MotionPhoto") gives the video's Item:Length, or the
// older GCamera:MicroVideo with GCamera:MicroVideoOffset.
//
// ExifTool drops whatever follows a JPEG's picture, and its XMP with it. The
// general road instead cleans the video by the QuickTime road's steps and
// puts it back after the cleaned picture, with fresh fields that give its
// new length and nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "removal/image_data.h"
#include "removal/road.h"

namespace blanko {

struct MotionPhoto {
    // Where the video begins; it runs to the end of the file.
    std::uint64_t video_start = 0;
    std::string video_mime = "video/mp4";
    // The moment of the video the picture shows, in microseconds, if given.
    std::optional<std::string> presentation_time;
    // Which of the two ways of describing the video the photo used; both
    // are written back where the photo had both.
    bool container = false;
    bool micro_video = false;
};

// The motion photo the JPEG `bytes` is, if its fields say it is one. A
// failure when they name a video that is not there (not after the picture,
// or not beginning as an MP4 or QuickTime file does) while something follows
// the picture: what that is cannot be kept, and nothing may be lost unsaid.
Result<std::optional<MotionPhoto>> find_motion_photo(ImageBytes bytes);

// The XMP segment (marker, length and all) that makes a JPEG a motion photo
// again, for a video of `video_length` bytes at its end.
std::vector<std::uint8_t> motion_photo_segment(const MotionPhoto& motion,
                                               std::uint64_t video_length);

// The cleaned video of the motion photo `original` (the user's file), split
// off into the private folder and cleaned there.
Result<std::string> cleaned_motion_video(const RoadWork& work, ImageBytes original,
                                         const MotionPhoto& motion);

}  // namespace blanko
