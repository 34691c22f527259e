// The rule that separates private metadata from technical file information.
#pragma once

#include <array>
#include <string_view>

namespace blanko {

// Raw tag names (ASCII lower case) that are technical in every group: from
// PDF and drawing-program properties through image encoding to video, audio
// and Matroska container properties.
// clang-format off
inline constexpr std::array TECHNICAL_TAGS = std::to_array<std::string_view>({
    "pdfversion", "linearized", "pagecount", "pagemode", "pagelayout", "hasxfa", "taggedpdf",
    "encryption", "optimized", "containerversion", "creatorversion", "aibuildnumber",
    "aicolormodel", "aicolorusage", "aicreatorversion", "ainumlayers", "airulerunits",
    "airulerorigin", "aitargetresolution", "boundingbox", "imagewidth", "imageheight", "imagesize",
    "megapixels", "bitdepth", "colortype", "bitspersample", "colorcomponents", "compression",
    "filter", "interlace", "ycbcrsubsampling", "ycbcrpositioning", "planarconfiguration",
    "samplesperpixel", "resolutionunit", "xresolution", "yresolution", "jfifversion",
    "exifbyteorder", "encodingprocess", "pixelunits", "pixelsperunitx", "pixelsperunity", "palette",
    "gamma", "srgbrendering", "orientation", "duration", "majorbrand", "minorversion",
    "compatiblebrands", "mediadatasize", "mediadataoffset", "moviedatasize", "moviedataoffset",
    "movieheaderversion", "mediaheaderversion", "trackheaderversion", "timescale", "videoframerate",
    "framecount", "sourceimagewidth", "sourceimageheight", "audioformat", "audiochannels",
    "audiosamplerate", "audiobitspersample", "avgbitrate", "maxbitrate", "samplerate",
    "channelmode", "channels", "bitrate", "audiolayer", "mpegaudioversion", "samplesize",
    "handlertype", "handlerdescription", "medialanguagecode", "graphicsmode", "opcolor", "balance",
    "doctype", "doctypeversion", "ebmlversion", "ebmlreadversion", "currenttime", "matrixstructure",
    "nexttrackid", "postertime", "preferredrate", "preferredvolume", "previewduration",
    "previewtime", "selectionduration", "selectiontime", "averagebitrate", "buffersize",
    "compressorid", "compressorname", "trackid", "trackduration", "trackvolume", "tracklayer",
    "mediaduration", "mediatimescale", "rotation", "colorrepresentation", "videofullrangeflag",
    "chromaformat", "biterrorrate", "aspectratio", "pixelaspectratio", "fixedmodel",
});
// clang-format on

// Groups whose entries are all technical; groups beginning with "ICC" are too.
// MPEG is the MP3 frame header with its Xing/LAME header: the encoder's
// name there ("LAME3.100") belongs to the sound's own first frame, like a
// video's compressor name, and players trust that frame's gapless timing
// only while it names LAME or FFmpeg, so it stays and counts as technical.
inline constexpr std::array TECHNICAL_GROUPS = std::to_array<std::string_view>({
    "ZIP",
    "File",
    "JFIF",
    "System",
    "ExifTool",
    "Composite",
    "MPEG",
});

// Whether an entry is harmless technical information rather than private data:
// by its group, by a name of the table above (in any group), by a format's
// encoding field in that format's own group (reading/encoding_fields.h),
// as ExifTool's own warning, or as an empty date.
// `file_type` is ExifTool's name for the kind of file the entry comes from
// (File:FileType); where it is not known, the fields that only one format
// files under a group name that others share stay private.
bool is_technical(std::string_view group, std::string_view raw_tag, std::string_view value_text,
                  std::string_view file_type = {});

}  // namespace blanko
