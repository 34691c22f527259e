// What kind of file a name stands for: the one place that knows the
// supported extensions, which of them are Office documents and PDF, and how
// the extension and the file name are read off a path.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace blanko {

// The extensions (lower case) of the files taken from inside folders.
inline constexpr std::array SUPPORTED_EXTENSIONS = std::to_array<std::string_view>({
    "pdf",                                           // PDF
    "docx", "xlsx", "pptx", "docm", "xlsm", "pptm",  // Office Open XML
    "jpg",  "jpeg", "png",  "tif",  "tiff", "heic", "heif", "webp", "gif", "bmp",  // images
    "mp4",  "mov",  "m4v",  "avi",  "mkv",                                         // video
    "mp3",  "flac", "wav",  "m4a",  "aac",  "aiff",                                // audio
    "html", "htm",                                                                 // web pages
});

// Office Open XML packages, cleaned by rewriting their property parts.
inline constexpr std::array OFFICE_EXTENSIONS =
    std::to_array<std::string_view>({"docx", "xlsx", "pptx", "docm", "xlsm", "pptm"});

inline constexpr std::string_view PDF_EXTENSION = "pdf";

// Audio files whose tag blocks (ID3v1, ID3v2, APE, Vorbis comments, RIFF and
// AIFF chunks) ExifTool cannot write; the audio road removes them. M4A is not
// among them: ExifTool rewrites its item list itself.
inline constexpr std::array AUDIO_EXTENSIONS =
    std::to_array<std::string_view>({"mp3", "flac", "wav", "aiff", "aac"});

// Video containers ExifTool cannot write; the video road rewrites them.
inline constexpr std::array VIDEO_EXTENSIONS = std::to_array<std::string_view>({"avi", "mkv"});

// QuickTime and MP4 files, whose movie, track and media headers carry dates
// that ExifTool can only set to zero, not remove.
inline constexpr std::array QUICKTIME_EXTENSIONS =
    std::to_array<std::string_view>({"mp4", "mov", "m4v", "m4a"});

// Web pages, whose meta elements the web-page road cuts out.
inline constexpr std::array WEB_PAGE_EXTENSIONS = std::to_array<std::string_view>({"html", "htm"});

// TIFF images, whose first directory ExifTool keeps whole on "-all=".
inline constexpr std::array TIFF_EXTENSIONS = std::to_array<std::string_view>({"tif", "tiff"});

// The parts of a path's last component around its extension.
struct NameParts {
    std::string_view folder;  // everything up to and including the last slash
    std::string_view stem;    // the file name without ".extension"
    std::optional<std::string_view> extension;
};

// The extension is the part of the file name after its last dot. A name
// without a dot, a name whose only dot is its first character (a hidden
// file) and ".." have none.
NameParts split_path(std::string_view path);

// The extension as split_path finds it, as written.
std::optional<std::string_view> file_extension(std::string_view path);

// The extension in full Unicode lower case ("Foto.JPG" -> "jpg"), invalid
// UTF-8 read as U+FFFD; absent when the name has none.
std::optional<std::string> lower_extension(std::string_view path);

bool is_supported_file(std::string_view path);
bool is_office_file(std::string_view path);
bool is_pdf_file(std::string_view path);
bool is_audio_file(std::string_view path);
bool is_video_file(std::string_view path);
bool is_quicktime_file(std::string_view path);
bool is_web_page_file(std::string_view path);
bool is_tiff_file(std::string_view path);

// The file-name part of a path, or the whole path when it has none; trailing
// slashes and "." components do not count. As UTF-8 text.
std::string base_name(std::string_view path);

}  // namespace blanko
