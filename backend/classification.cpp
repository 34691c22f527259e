// The rule that separates private metadata from technical file information.
// It is an allow-list: an entry is private unless a test below marks it
// technical, so a tag nobody thought of is offered for removal.
#include <algorithm>

#include "tag_reading.h"
#include "text.h"

namespace blanko {

const std::array<std::string_view, 6> TECHNICAL_GROUPS{
    "ZIP", "File", "JFIF", "System", "ExifTool", "Composite",
};

// From PDF and drawing-program properties through image encoding to video,
// audio and Matroska container properties.
// clang-format off
const std::array<std::string_view, 115> TECHNICAL_TAGS{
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
};
// clang-format on

namespace {

bool is_technical_group(std::string_view group) {
    // ICC_Profile, ICC-header, ICC-meas and the like: colour profile data.
    if (group.starts_with("ICC")) return true;
    return std::ranges::find(TECHNICAL_GROUPS, group) != TECHNICAL_GROUPS.end();
}

// A date field that holds nothing, or the zero date that some cameras write
// when their clock was never set, tells nothing about the owner.
bool is_empty_date(std::string_view lower_tag, std::string_view value_text) {
    if (lower_tag.find("date") == std::string_view::npos) return false;
    auto trimmed = trim_white_space(value_text);
    return trimmed.empty() || trimmed.starts_with("0000:00:00") ||
           trimmed.starts_with("0000-00-00");
}

}  // namespace

bool is_technical(std::string_view group, std::string_view raw_tag, std::string_view value_text) {
    if (is_technical_group(group)) return true;
    auto lower_tag = ascii_lower(raw_tag);
    if (std::ranges::find(TECHNICAL_TAGS, lower_tag) != TECHNICAL_TAGS.end()) return true;
    return is_empty_date(lower_tag, value_text);
}

}  // namespace blanko
