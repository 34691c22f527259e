// A road: how one kind of file is cleaned. Each road file exports one entry
// of this shape, and the table in roads.cpp lists them; the pipeline reads
// the entry and does the rest (the private folder, the copy, the reading
// before and after, the checks, the commit). Adding a kind of file is one
// entry, one file, and its tests.
//
// In order, for one file:
//   1. the check measures the file (what must not change): FFmpeg's packet
//      hashes, qpdf's page count, ...; a check that cannot be made on this
//      machine (its tool is missing) makes the road's own steps stand aside,
//      since nothing may change that cannot be checked;
//   2. the road's own step edits the working file;
//   3. ExifTool removes what is left, if the road says so;
//   4. the road's step after ExifTool (qpdf's rewrite of a PDF);
//   5. the check compares the result with what it measured; then the
//      pipeline reads the result with ExifTool and commits it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "blanko.h"
#include "reading/reading.h"
#include "removal/working_file.h"
#include "system/failure.h"
#include "system/process.h"

namespace blanko {

// One kind of file a road takes, by its extension (lower case).
struct FileKind {
    std::string_view extension;
    // FFmpeg's name for the format, for roads whose check hashes packets:
    // named, FFmpeg never guesses the kind from the contents (a "video" that
    // is a playlist would make it read other files).
    std::string_view demuxer = {};
};

// What a road's steps are handed.
struct RoadWork {
    const Tools& tools;
    const ProcessRunner& run;
    const FileKind& kind;       // the kind the user's file name says it is
    const TagLists& before;     // what ExifTool read before cleaning
    WorkingFile& file;          // the file the steps work on
    std::string measured = {};  // what the check measured, for steps that need it
    // Set by a road's own step that removed everything ExifTool's step
    // would: ExifTool then only reads the result.
    bool exiftool_not_needed = false;
    // How deep inside the user's file this file lies: 0 for the file
    // itself, 1 for a file attached to it or embedded in it. A road cleans
    // the files inside a file at depth 0 only; deeper ones stay, and are
    // listed as remaining.
    int depth = 0;
};

using Step = Result<void> (*)(RoadWork& work);

// What must not change, measured before and compared after.
struct Check {
    // What the file at `path` holds that must stay; nothing when this machine
    // cannot measure it.
    Result<std::optional<std::string>> (*measure)(const RoadWork& work,
                                                  const std::string& path) = nullptr;
    // Whether the result at `path` still holds what was measured.
    Result<void> (*compare)(const RoadWork& work, const std::string& measured,
                            const std::string& path) = nullptr;
};

// Whether ExifTool writes the file after the road's own step, and what its
// failure to do so means.
enum class ExiftoolStep {
    // ExifTool does not write files of this kind.
    Skipped,
    // A failed write fails the file, unless ExifTool cannot write the kind at
    // all or nothing private was found.
    Required,
    // A failed write leaves the file as the road's own step made it; only a
    // failure to start ExifTool fails the file.
    Optional,
    // Whatever happens, a failure to start included, the road goes on.
    Ignored,
};

// How the result's reading by ExifTool counts.
enum class ReadBack {
    // ExifTool must read the result as well as it read the file: a new
    // error of ExifTool fails the file.
    MustRead,
    // The road's check already judged the content; ExifTool may not know a
    // file whose only tags were what told it the kind (an AAC stream
    // without its ID3 tag).
    CheckedByRoad,
};

struct Road {
    std::string_view name;
    std::span<const FileKind> kinds;
    Check check = {};
    Step own_step = nullptr;
    ExiftoolStep exiftool = ExiftoolStep::Required;
    // Arguments of the ExifTool step beyond what it always removes and keeps.
    std::vector<std::string> (*exiftool_arguments)(const RoadWork& work) = nullptr;
    Step after_exiftool = nullptr;
    ReadBack read_back = ReadBack::MustRead;
    // What the file hides beneath ExifTool's report that this road removes:
    // private entries in groups of their own (German names), which the card
    // shows and the counts before and after include. Nothing when the file
    // holds none or cannot be looked into. `reported` is what ExifTool
    // reported of the same file.
    std::vector<MetaItem> (*hidden_entries)(const Tools& tools, const std::string& path,
                                            const ProcessRunner& run,
                                            const TagLists& reported) = nullptr;
};

// The roads in the order they are asked; the general road, last, takes
// every file no other road takes.
std::span<const Road* const> roads();

// The road for a file name, by its lower-cased extension.
const Road& road_for(std::string_view path);

// The kind of a file name on its road; the road's first kind when the name
// has none of its extensions (a file on the general road).
const FileKind& kind_for(const Road& road, std::string_view path);

}  // namespace blanko
