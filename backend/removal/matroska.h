// What the video road asks mkvpropedit to do with a Matroska file, from what
// mkvmerge finds in it: every tag, chapter name, title, date and program
// name gone; every track's name gone; the attachments gone except the fonts
// that a styled subtitle (ASS, SSA) draws with, and those without their
// descriptions; and the random numbers that name the segment, its tracks and
// the kept attachments drawn anew, so that a cleaned copy cannot be matched
// to its original by them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "system/failure.h"

namespace blanko {

// What a Matroska file holds, as mkvmerge's identification reports it.
struct MatroskaTrack {
    std::uint64_t number = 0;
    std::string type;      // "video", "audio", "subtitles", ...
    std::string codec_id;  // "V_MPEG4/ISO/AVC", "S_TEXT/ASS", ...
};

struct MatroskaAttachment {
    std::uint64_t uid = 0;
    std::string content_type;
    std::string file_name;
};

struct MatroskaContents {
    std::vector<MatroskaTrack> tracks;
    std::vector<MatroskaAttachment> attachments;
};

// mkvmerge's identification (`mkvmerge -J`) read; a failure when it is not
// the report of a Matroska file mkvmerge recognised.
Result<MatroskaContents> matroska_contents(std::string_view identification);

// Whether an attachment stays: a font, in a file with a styled subtitle track.
bool keeps_attachment(const MatroskaContents& contents, const MatroskaAttachment& attachment);

// Fresh random numbers for the identifiers: 64 bits for a track or an
// attachment (never zero), 128 bits for the segment, in hexadecimal.
using RandomSource = std::uint64_t (*)();
std::uint64_t random_identifier();

// mkvpropedit's arguments before the file's path.
std::vector<std::string> mkvpropedit_arguments(const MatroskaContents& contents,
                                               RandomSource random = random_identifier);

}  // namespace blanko
