// The video road: AVI and Matroska files, which ExifTool cannot write,
// rewritten without their tags, titles and chapter names, every audio, video
// and subtitle packet kept as it was.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "blanko.h"
#include "system/process.h"

namespace blanko {

// A Matroska file is edited by mkvpropedit, which keeps the file's structure
// (cues, attachments, languages) and only drops what names or dates it; an
// AVI file, or a Matroska file without mkvpropedit, is remuxed by FFmpeg
// (stream copy, bit-exact, no metadata). Either way the result is made beside
// the file and replaces it only when FFmpeg finds every stream's packets
// unchanged. Without FFmpeg the road stands aside (success, file unchanged).
// The German message on failure; the file is then unchanged.
std::expected<void, std::string> clean_video(const Tools& tools, const std::string& path,
                                             const ProcessRunner& run = run_process);

// The programs the road uses, as Tools finds them; a test leaves one out.
struct VideoTools {
    std::optional<std::filesystem::path> ffmpeg;
    std::optional<std::filesystem::path> mkvpropedit;
};
std::expected<void, std::string> clean_video(const VideoTools& tools, const std::string& path,
                                             const ProcessRunner& run = run_process);

}  // namespace blanko
