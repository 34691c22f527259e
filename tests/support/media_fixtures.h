// Small media files made by FFmpeg for the tests of the audio and video
// roads, and what the tests ask of a cleaned file.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace blanko::test {

// Half a second of a sine tone written by FFmpeg with the given output
// options (tags, muxer flags) to `name` in the folder.
std::string make_audio(const TempDir& dir, std::string_view name,
                       const std::vector<std::string>& options);

// Half a second of a test picture with a sine tone, encoded as the options
// say (codecs, tags, chapters) into `name` in the folder.
std::string make_video(const TempDir& dir, std::string_view name,
                       const std::vector<std::string>& options);

// A cover picture as Ogg files carry it, among their comments: the option
// "METADATA_BLOCK_PICTURE=..." (a FLAC picture block in Base64) for FFmpeg's
// "-metadata", the picture described as `description`.
std::string ogg_cover_comment(std::string_view description);

// One RIFF chunk: its name, its size (little-endian) and its body, padded to
// an even length.
std::string riff_chunk(std::string_view name, std::string_view body);

// The camera's Exif list of a WAV file: maker, model, maker notes and the
// time of the recording, as ExifTool reads it.
std::string wav_exif_list(std::string_view make, std::string_view model,
                          std::string_view maker_notes, std::string_view time);

// Appends the chunks to the WAV file and makes its RIFF size fit.
void append_wav_chunks(const std::string& path, const std::string& chunks);

// A Matroska file made by mkvmerge at `name`: the options (attachments,
// titles, the video's languages), a video of make_video, then `more_inputs`
// (subtitles).
std::string make_matroska(const TempDir& dir, std::string_view name,
                          const std::vector<std::string>& mkvmerge_options,
                          const std::vector<std::string>& more_inputs = {});

// FFmpeg's hash of every stream's packets ("0,v,SHA256=..." lines); only the
// sound with `audio_only`.
std::string packet_hashes(const std::string& path, bool audio_only = false);

// Whether FFmpeg decodes every stream of the file without a word of complaint.
bool decodes_cleanly(const std::string& path);

// The values a test planted, none of which may survive cleaning: not among
// the entries of the cleaned file and nowhere in its bytes.
void expect_none_left(const std::string& path, const std::vector<std::string>& planted);

// Every frame's pixels as ImageMagick decodes them (raw RGB).
std::string decoded_pixels(const std::string& path);

// One tag's value as ExifTool prints it in binary and numeric form ("6" for
// a rotated photo's Orientation).
std::string exiftool_value(const std::string& path, const std::string& tag);

// The private entries (group, tag) Blanko reads in the file.
std::set<std::pair<std::string, std::string>> private_entries(const std::string& path);

}  // namespace blanko::test
