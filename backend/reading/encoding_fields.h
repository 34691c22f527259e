// How pictures and sound are stored, format by format: the fields that the
// audio, video, web-page and TIFF roads rightly leave in a file, because the
// file cannot be read without them. Each field counts as technical only in
// the groups where ExifTool files that format's own structure: a name alone
// says nothing, since ExifTool also makes tag names from keys that whoever
// wrote the file chose (PNG text chunks, HTML meta names, XMP properties,
// Vorbis and APE comments, QuickTime user data and keys, Matroska tags), and
// a camera's maker notes or an editor's crop settings reuse the same words.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace blanko {

// One format's fields. A group written "Track#" stands for the name with the
// number ExifTool counts tracks or directories by (Track1, IFD0, SubIFD2), a
// group written "XML-*" for every group that begins so, and the name "*"
// for every field of the groups.
// Field names are in ASCII lower case, compared like the general table's.
struct EncodingFields {
    std::span<const std::string_view> groups;
    std::span<const std::string_view> names;
    // ExifTool's file types (File:FileType) the fields belong to; none: any
    // file. Track1 is a Matroska track entry in a Matroska file, but in a
    // QuickTime file a track whose keys anyone may name.
    std::span<const std::string_view> file_types = {};
};

namespace encoding_fields {

// clang-format off

// RIFF: the WAV format chunk and fact chunk, AVI's main and stream headers,
// WebP's VP8, VP8X, ALPH and ANIM chunks. The INFO list shares the group but
// has its own fixed names, none of these.
inline constexpr auto RIFF_GROUPS = std::to_array<std::string_view>({"RIFF"});
inline constexpr auto RIFF = std::to_array<std::string_view>({
    "encoding", "numchannels", "avgbytespersec", "numberofsamples",
    "framerate", "maxdatarate", "streamcount", "totalframecount",
    "streamtype", "audiocodec", "videocodec", "codec", "streamsamplerate", "audiosamplecount",
    "videoframecount", "streamsamplecount", "quality",
    "vp8version", "horizontalscale", "verticalscale", "webp_flags", "alphapreprocessing",
    "alphafiltering", "alphacompression", "animationloopcount", "backgroundcolor",
});

// AIFF's common chunk and format version.
inline constexpr auto AIFF_GROUPS = std::to_array<std::string_view>({"AIFF"});
inline constexpr auto AIFF = std::to_array<std::string_view>({
    "numchannels", "numsampleframes", "compressiontype", "formatversiontime",
});

// FLAC's stream information; its Vorbis comments are group Vorbis.
inline constexpr auto FLAC_GROUPS = std::to_array<std::string_view>({"FLAC"});
inline constexpr auto FLAC = std::to_array<std::string_view>({
    "blocksizemin", "blocksizemax", "framesizemin", "framesizemax", "totalsamples",
    "md5signature",
});

// Opus's identification header in an Ogg file; its comments are group Vorbis.
inline constexpr auto OPUS_GROUPS = std::to_array<std::string_view>({"Opus"});
inline constexpr auto OPUS = std::to_array<std::string_view>({"opusversion", "outputgain"});

// Vorbis's identification header in an Ogg file. Its comments share the
// group under names made from their keys, so only these header fields, and
// only in an Ogg file (FLAC's comments are group Vorbis too).
inline constexpr auto VORBIS_FILE_TYPES = std::to_array<std::string_view>({"OGG"});
inline constexpr auto VORBIS_GROUPS = std::to_array<std::string_view>({"Vorbis"});
inline constexpr auto VORBIS = std::to_array<std::string_view>({
    "vorbisversion", "nominalbitrate", "maximumbitrate", "minimumbitrate",
});

// Matroska's segment information. Its tags share the group, under names
// made from whatever the tag was called, so only these named ones.
inline constexpr auto MATROSKA_GROUPS = std::to_array<std::string_view>({"Matroska"});
inline constexpr auto MATROSKA = std::to_array<std::string_view>({
    "doctypereadversion", "timecodescale", "segmentuid",
});

// Matroska's track entries. A track's language and its random number name
// nobody: players choose and link tracks by them.
inline constexpr auto MATROSKA_FILE_TYPES =
    std::to_array<std::string_view>({"MKV", "MKA", "MKS", "WEBM"});
inline constexpr auto TRACK_GROUPS = std::to_array<std::string_view>({"Track#"});
inline constexpr auto MATROSKA_TRACK = std::to_array<std::string_view>({
    "tracknumber", "trackuid", "tracktype", "trackused", "trackdefault", "trackforced",
    "tracklacing", "tracklanguage", "tracklanguageietf", "tracktimecodescale", "trackoffset",
    "codecid", "videocodecid", "audiocodecid", "codecprivate", "codecdecodeall", "mincache",
    "maxcache", "maxblockadditionid", "defaultduration", "framerate", "videoscantype",
    "stereo3dmode", "displaywidth", "displayheight", "displayunit", "aspectratiotype",
    "colorspace", "outputaudiosamplerate", "channelpositions",
    "cropbottom", "croptop", "cropleft", "cropright",
});

// QuickTime's and MP4's movie and track layout: handlers, sound channel
// layout, timecode and text media, apertures, colour and the codecs'
// configuration records, also of HEIF's image items.
inline constexpr auto QUICKTIME_GROUPS = std::to_array<std::string_view>({"QuickTime", "Track#"});
inline constexpr auto QUICKTIME = std::to_array<std::string_view>({
    "handlerclass", "purchasefileformat", "layoutflags", "audiochanneltypes",
    "numchanneldescriptions", "chapterlisttrackid", "contentdescribes", "maxdatarate",
    "genmediaversion", "genflags", "gengraphicsmode", "genopcolor", "genbalance", "otherformat",
    "metaformat", "textfont", "textface", "textsize", "textcolor", "fontname", "backgroundcolor",
    "cleanaperturedimensions", "productionaperturedimensions", "encodedpixelsdimensions",
    "colorprofiles", "colorprimaries", "transfercharacteristics", "matrixcoefficients",
    "avcconfigurationversion", "avcprofileindication", "profilecompatibility",
    "avclevelindication", "hevcconfigurationversion", "generalprofilespace", "generaltierflag",
    "generalprofileidc", "genprofilecompatibilityflags", "constraintindicatorflags",
    "generallevelidc", "minspatialsegmentationidc", "parallelismtype", "bitdepthluma",
    "bitdepthchroma", "averageframerate", "constantframerate", "numtemporallayers",
    "temporalidnested", "imagepixeldepth", "imagespatialextent", "auxiliaryimagetype",
});

// HEIF's item structure.
inline constexpr auto HEIF_META_GROUPS = std::to_array<std::string_view>({"Meta"});
inline constexpr auto HEIF_META = std::to_array<std::string_view>({
    "metaimagesize", "primaryitemreference",
});

// TIFF's strip and tile layout and sample description, in the image
// directories of TIFF files and of raw photos.
inline constexpr auto TIFF_GROUPS =
    std::to_array<std::string_view>({"IFD#", "SubIFD", "SubIFD#"});
inline constexpr auto TIFF = std::to_array<std::string_view>({
    "subfiletype", "oldsubfiletype", "photometricinterpretation", "fillorder", "predictor",
    "stripoffsets", "stripbytecounts", "rowsperstrip", "tileoffsets", "tilebytecounts",
    "tilewidth", "tilelength", "pagenumber", "xposition", "yposition", "whitepoint",
    "primarychromaticities", "ycbcrcoefficients", "referenceblackwhite", "transferfunction",
    "extrasamples", "sampleformat", "minsamplevalue", "maxsamplevalue", "smaxsamplevalue",
    "sminsamplevalue", "thresholding", "t4options", "t6options", "colormap", "inkset",
    "numberofinks", "dotrange", "halftonehints", "grayresponseunit", "grayresponsecurve",
    "jpegtables",
});

// PNG's chunks of colour, transparency and animation. Text chunks share the
// group PNG under their own keywords: these chunks' names are what a
// keyword would have to spell to pass.
inline constexpr auto PNG_GROUPS = std::to_array<std::string_view>({"PNG"});
inline constexpr auto PNG = std::to_array<std::string_view>({
    "whitepointx", "whitepointy", "redx", "redy", "greenx", "greeny", "bluex", "bluey",
    "backgroundcolor", "significantbits", "transparency", "animationframes", "animationplays",
});
inline constexpr auto PNG_CICP_GROUPS = std::to_array<std::string_view>({"PNG-cICP"});
inline constexpr auto PNG_CICP = std::to_array<std::string_view>({
    "colorprimaries", "transfercharacteristics", "matrixcoefficients",
});

// GIF's screen descriptor, version, transparency and looping.
inline constexpr auto GIF_GROUPS = std::to_array<std::string_view>({"GIF"});
inline constexpr auto GIF = std::to_array<std::string_view>({
    "gifversion", "hascolormap", "colorresolutiondepth", "bitsperpixel", "backgroundcolor",
    "transparentcolor", "animationiterations",
});

// A motion photo's pointers to the video appended to its picture: that it is
// one, the video's length and kind, and the moment the picture shows.
// Galleries play the video only with them, and none of them names anyone.
inline constexpr auto MOTION_PHOTO_GROUPS =
    std::to_array<std::string_view>({"XMP-GCamera", "XMP-Container"});
inline constexpr auto MOTION_PHOTO = std::to_array<std::string_view>({
    "motionphoto", "motionphotoversion", "motionphotopresentationtimestampus",
    "microvideo", "microvideoversion", "microvideooffset", "microvideopresentationtimestampus",
    "directoryitemmime", "directoryitemsemantic", "directoryitemlength", "directoryitempadding",
});
inline constexpr auto MOTION_PHOTO_FILE_TYPES = std::to_array<std::string_view>({"JPEG"});

// How a browser is to show a web page, what the web-page road keeps: the
// page's http-equiv instructions, and of the named meta elements only the
// viewport (every other name is the author's own key).
inline constexpr auto HTTP_EQUIV_GROUPS = std::to_array<std::string_view>({"HTTP-equiv"});
inline constexpr auto HTTP_EQUIV = std::to_array<std::string_view>({
    "contenttype", "contentlanguage", "contentstyletype", "contentscripttype",
    "httpequivxuacompatible",
});
inline constexpr auto HTML_GROUPS = std::to_array<std::string_view>({"HTML"});
inline constexpr auto HTML = std::to_array<std::string_view>({"viewport"});

// The document's language (the catalog's /Lang), which screen readers speak
// the text in and the PDF road keeps as part of the document. ExifTool files
// it in the PDF group with the Info dictionary, whose keys are free; only a
// key named "Language" there would pass as technical, and cleaning removes
// the Info dictionary whole.
inline constexpr auto PDF_GROUPS = std::to_array<std::string_view>({"PDF"});
inline constexpr auto PDF = std::to_array<std::string_view>({"language"});
inline constexpr auto PDF_FILE_TYPES = std::to_array<std::string_view>({"PDF"});

// How an SVG drawing is laid out: the outermost svg element's own attributes
// (ExifTool files them under "SVG") and the ids ExifTool names after the
// elements below it. Any other attribute there is its writer's own.
inline constexpr auto SVG_GROUPS = std::to_array<std::string_view>({"SVG"});
inline constexpr auto SVG = std::to_array<std::string_view>({
    "svgversion", "id", "xmlns", "viewbox", "preserveaspectratio", "baseprofile", "zoomandpan",
    "x", "y", "class", "style", "contentscripttype", "contentstyletype",
    "titleid", "descid", "metadataid",
});

// An EPUB book's package document, which ExifTool reads as XML and files
// under "XML" and "XML-" with each namespace's prefix. The EPUB road reads
// it itself, entry by entry (ExifTool keeps one of several entries of one
// name), and lists what it removes in groups of its own; what ExifTool reads
// there is the book's structure and what stays (title, language, identifier).
inline constexpr auto EPUB_GROUPS = std::to_array<std::string_view>({"XML", "XML-*"});
inline constexpr auto EPUB = std::to_array<std::string_view>({"*"});
inline constexpr auto EPUB_FILE_TYPES = std::to_array<std::string_view>({"EPUB"});

// clang-format on

}  // namespace encoding_fields

inline constexpr auto ENCODING_FIELDS = std::to_array<EncodingFields>({
    {encoding_fields::RIFF_GROUPS, encoding_fields::RIFF},
    {encoding_fields::AIFF_GROUPS, encoding_fields::AIFF},
    {encoding_fields::FLAC_GROUPS, encoding_fields::FLAC},
    {encoding_fields::OPUS_GROUPS, encoding_fields::OPUS},
    {encoding_fields::VORBIS_GROUPS, encoding_fields::VORBIS, encoding_fields::VORBIS_FILE_TYPES},
    {encoding_fields::MATROSKA_GROUPS, encoding_fields::MATROSKA},
    {encoding_fields::TRACK_GROUPS, encoding_fields::MATROSKA_TRACK,
     encoding_fields::MATROSKA_FILE_TYPES},
    {encoding_fields::QUICKTIME_GROUPS, encoding_fields::QUICKTIME},
    {encoding_fields::HEIF_META_GROUPS, encoding_fields::HEIF_META},
    {encoding_fields::TIFF_GROUPS, encoding_fields::TIFF},
    {encoding_fields::PNG_GROUPS, encoding_fields::PNG},
    {encoding_fields::PNG_CICP_GROUPS, encoding_fields::PNG_CICP},
    {encoding_fields::GIF_GROUPS, encoding_fields::GIF},
    {encoding_fields::MOTION_PHOTO_GROUPS, encoding_fields::MOTION_PHOTO,
     encoding_fields::MOTION_PHOTO_FILE_TYPES},
    {encoding_fields::HTTP_EQUIV_GROUPS, encoding_fields::HTTP_EQUIV},
    {encoding_fields::HTML_GROUPS, encoding_fields::HTML},
    {encoding_fields::PDF_GROUPS, encoding_fields::PDF, encoding_fields::PDF_FILE_TYPES},
    {encoding_fields::SVG_GROUPS, encoding_fields::SVG},
    {encoding_fields::EPUB_GROUPS, encoding_fields::EPUB, encoding_fields::EPUB_FILE_TYPES},
});

}  // namespace blanko
