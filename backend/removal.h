// The inner parts of cleaning: the per-file pipeline, the working copy, the
// Office cleaner and the PDF road. Only the removal unit and its tests use them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "blanko.h"

namespace blanko {

// Starts an outside program. The pipeline takes one as a parameter so that a
// test can make a step fail in ways the real tools never do; everything else
// passes run_process.
using ProcessRunner = std::function<std::expected<ProcessOutput, std::string>(const ProcessSpec&)>;

// What cleaning one file achieved.
struct CleanOutcome {
    std::vector<MetaItem> remaining;  // the private entries still found afterwards
    std::uint64_t removed = 0;        // private entries before minus after, never below 0
    std::string output_path;          // the working file: the input path or its copy
};

// The whole pipeline for one file: copy, count, the road for its kind, the
// hidden flag, the modification time, and the count afterwards.
std::expected<CleanOutcome, std::string> clean_one(const Tools& tools, const std::string& path,
                                                   PreserveMtime preserve_mtime,
                                                   WorkOnCopy work_on_copy,
                                                   const ProcessRunner& run = run_process);

// The cleaning road a working file takes, chosen by its lower-cased extension.
enum class Road { General, Office, Pdf };
Road road_for(std::string_view path);

// ExifTool with the arguments that strip every tag in place, path last.
ProcessSpec exiftool_removal(const Tools& tools, const std::string& path);

// --- File names and copies -------------------------------------------------

// The extension of a path's file name: the part after its last dot. A name
// without a dot, or whose only dot is its first character, has none.
std::optional<std::string_view> file_extension(std::string_view path);

// The candidate names of a copy, in the input file's folder. Number 1 is the
// plain "Stem_clean.ext"; from 2 on the number is part of the name
// ("Stem_clean_2.ext").
constexpr int kFirstCopyNumber = 1;
std::string copy_name(std::string_view input_path, int number);

// The number of the first candidate at which nothing exists yet.
int first_free_copy_number(std::string_view input_path);

// Copies the input file to the candidate of that number, or to a later one
// when that name has been taken meanwhile: the copy is created exclusively,
// so it never replaces anything. Contents, permission bits and extended
// attributes are copied; the data is cloned where the file system allows it.
// Gives the copy's path, or the system's error text.
std::expected<std::string, std::string> copy_to_free_name(const std::string& input_path,
                                                          int number);

// The working copy of the pipeline: the first free name, then the copy.
std::expected<std::string, std::string> make_working_copy(const std::string& input_path);

// The path of a temporary file next to a file, named after it with the
// suffix ("Bericht.docx" -> "Bericht.docx.bloffice-tmp"); absent when the
// path has no parent folder.
std::optional<std::string> temporary_sibling(std::string_view path, std::string_view suffix);

// The permission bits of what the path leads to, if it can be read.
std::optional<mode_t> permission_bits(const std::string& path);

// --- The roads -----------------------------------------------------------

// Rewrites an Office Open XML package in place with empty document
// properties and every other entry copied unchanged. The message of the file
// system or of the ZIP library on failure; the document is then unchanged.
std::expected<void, std::string> clean_office(const std::string& path);

// The PDF road: Ghostscript rewrite, ExifTool step, qpdf rewrite. Every
// failure on it is ignored; the re-read tells what is left.
void run_pdf_road(const Tools& tools, const std::string& path, const ProcessRunner& run);

}  // namespace blanko
