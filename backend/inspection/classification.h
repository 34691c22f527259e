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

// More names of how pictures and sound are stored, in every group like the
// table above: what the audio, video, web-page and TIFF roads rightly leave
// in a file, because the file cannot be read without it. The stream headers
// of WAV, AIFF and AVI, FLAC's stream information, Matroska's and
// QuickTime's track layout, HEIF's codec configuration, TIFF's strip layout,
// the colour and palette description of PNG, GIF and WebP, and a web page's
// instructions to the browser. A track's
// language and Matroska's random segment and track numbers are here too:
// players choose and link tracks by them, and they name nobody. Free texts
// of these containers (track names, codec names typed by a person) are not.
// clang-format off
inline constexpr std::array ENCODING_TAGS = std::to_array<std::string_view>({
    // WAV, AIFF and AVI stream headers
    "encoding", "numchannels", "avgbytespersec", "blockalignment", "numberofsamples",
    "numsampleframes", "compressiontype", "formatversiontime", "streamcount", "streamtype",
    "audiocodec", "videocodec", "codec", "framerate", "maxdatarate", "audiosamplecount",
    "videoframecount", "streamsamplerate", "streamsamplecount", "totalframecount", "quality",
    "planes", "numcolors", "numimportantcolors", "imagelength", "pixelspermeterx",
    "pixelspermetery", "bmpversion",
    // FLAC stream information
    "blocksizemin", "blocksizemax", "framesizemin", "framesizemax", "totalsamples",
    "md5signature",
    // Matroska track layout
    "doctypereadversion", "ebmlmaxidlength", "ebmlmaxsizelength", "timecodescale", "segmentuid",
    "tracknumber", "trackuid", "tracktype", "trackused", "trackdefault", "trackforced",
    "tracklacing", "tracklanguage", "tracklanguageietf", "tracktimecodescale", "trackoffset",
    "codecid", "videocodecid", "audiocodecid", "codecprivate", "codecdecodeall", "mincache",
    "maxcache", "maxblockadditionid", "defaultduration", "videoscantype", "stereo3dmode",
    "displaywidth", "displayheight", "displayunit", "aspectratiotype",
    "outputaudiosamplerate", "channelpositions", "cropbottom", "croptop", "cropleft", "cropright",
    // QuickTime and MP4 track layout, HEIF items and codec configuration
    "handlerclass", "purchasefileformat", "layoutflags", "audiochanneltypes", "chapterlisttrackid",
    "numchanneldescriptions", "genmediaversion", "genflags", "gengraphicsmode", "genopcolor",
    "genbalance", "otherformat", "metaformat", "playmode", "contentdescribes",
    "textfont", "textface", "textsize", "textcolor", "fontname", "cleanaperturedimensions",
    "productionaperturedimensions", "encodedpixelsdimensions", "colorprofiles", "colorprimaries",
    "transfercharacteristics", "matrixcoefficients", "avcconfigurationversion",
    "avcprofileindication", "profilecompatibility", "avclevelindication",
    "hevcconfigurationversion", "generalprofilespace", "generaltierflag", "generalprofileidc",
    "genprofilecompatibilityflags", "constraintindicatorflags", "generallevelidc",
    "minspatialsegmentationidc", "parallelismtype", "bitdepthluma", "bitdepthchroma",
    "averageframerate", "constantframerate", "numtemporallayers", "temporalidnested",
    "imagepixeldepth", "imagespatialextent", "metaimagesize", "primaryitemreference",
    "auxiliaryimagetype",
    // TIFF strip and tile layout, sample description
    "subfiletype", "oldsubfiletype", "photometricinterpretation", "fillorder", "predictor",
    "stripoffsets", "stripbytecounts", "rowsperstrip", "tileoffsets", "tilebytecounts",
    "tilewidth", "tilelength", "pagenumber", "xposition", "yposition", "whitepoint",
    "primarychromaticities", "ycbcrcoefficients", "referenceblackwhite", "transferfunction",
    "extrasamples", "sampleformat", "minsamplevalue", "maxsamplevalue", "smaxsamplevalue",
    "sminsamplevalue", "thresholding", "t4options", "t6options", "colormap", "inkset",
    "numberofinks", "dotrange", "halftonehints", "grayresponseunit", "grayresponsecurve",
    "jpegtables",
    // PNG, GIF and WebP colour, palette and animation
    "backgroundcolor", "whitepointx", "whitepointy", "redx", "redy", "greenx", "greeny", "bluex",
    "bluey", "significantbits", "transparency", "transparentcolor", "animationframes",
    "animationplays", "gifversion", "hascolormap", "colorresolutiondepth", "bitsperpixel",
    "animationiterations", "vp8version", "horizontalscale", "verticalscale", "webp_flags",
    "alphapreprocessing", "alphafiltering", "alphacompression", "animationloopcount",
    // How a browser is to show a web page: what the web-page road keeps
    "viewport", "contenttype", "contentlanguage", "contentstyletype", "contentscripttype",
    "httpequivxuacompatible",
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

// Whether an entry is harmless technical information rather than private data.
bool is_technical(std::string_view group, std::string_view raw_tag, std::string_view value_text);

}  // namespace blanko
