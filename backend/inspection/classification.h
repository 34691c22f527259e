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
inline constexpr std::array TECHNICAL_GROUPS = std::to_array<std::string_view>({
    "ZIP",
    "File",
    "JFIF",
    "System",
    "ExifTool",
    "Composite",
});

// Whether an entry is harmless technical information rather than private data.
bool is_technical(std::string_view group, std::string_view raw_tag, std::string_view value_text);

}  // namespace blanko
