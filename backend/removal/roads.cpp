// The table of roads: every kind of file Blanko cleans, and how.
#include <algorithm>
#include <array>

#include "removal/audio.h"
#include "removal/general.h"
#include "removal/office.h"
#include "removal/ogg.h"
#include "removal/open_document.h"
#include "removal/pdf.h"
#include "removal/quicktime.h"
#include "removal/removal.h"
#include "removal/road.h"
#include "removal/svg.h"
#include "removal/tiff.h"
#include "removal/video.h"
#include "removal/web_page.h"
#include "system/file_kinds.h"

namespace blanko {

namespace {

// Asked in this order; no two roads share an extension, and the general
// road, which takes whatever is left, comes last.
constexpr auto kRoads = std::to_array<const Road*>({
    &kPdfRoad,
    &kOfficeRoad,
    &kOpenDocumentRoad,
    &kAudioRoad,
    &kOggRoad,
    &kVideoRoad,
    &kQuickTimeRoad,
    &kWebPageRoad,
    &kSvgRoad,
    &kTiffRoad,
    &kGeneralRoad,
});

// The pointer leads into the road's own table of kinds, so it stays valid as long as that table
// does. A name without an extension matches no road.
const FileKind* find_kind(const Road& road, const std::optional<std::string>& extension) {
    if (!extension) return nullptr;
    auto found = std::ranges::find(road.kinds, *extension, &FileKind::extension);
    return found == road.kinds.end() ? nullptr : &*found;
}

}  // namespace

std::span<const Road* const> roads() {
    return kRoads;
}

const Road& road_for(std::string_view path) {
    auto extension = lower_extension(path);
    // The first match wins, so the table's order would decide if two roads ever listed the same
    // extension.
    for (const Road* road : kRoads)
        if (find_kind(*road, extension)) return *road;
    return kGeneralRoad;
}

const FileKind& kind_for(const Road& road, std::string_view path) {
    // Static because a reference to it is returned. A name with none of the road's extensions gets
    // this kind, whose extension and demuxer are both empty.
    static constexpr FileKind kUnknownKind{};
    const FileKind* kind = find_kind(road, lower_extension(path));
    return kind ? *kind : kUnknownKind;
}

namespace {

std::vector<MetaItem> hidden_entries(const Tools& tools, const std::string& path,
                                     const ProcessRunner& run, const TagLists& reported) {
    // The road is picked from the path's extension, not from the contents, so a working file must
    // carry the extension of the file it stands for.
    const Road& road = road_for(path);
    if (!road.hidden_entries) return {};
    return road.hidden_entries(tools, path, run, reported);
}

}  // namespace

const RoadKnowledge& road_knowledge() {
    // Hands these functions out as pointers, so that reading can use the table of roads without
    // including it. Being static, it can be returned by reference and kept.
    static constexpr RoadKnowledge knowledge{.taken_from_folders = taken_from_folders,
                                             .hidden_entries = hidden_entries};
    return knowledge;
}

// Unlike road_for this has no fallback: the general road counts here only for extensions it lists
// itself, so a file of unknown kind is passed over in a folder though road_for would still give it
// a road.
bool taken_from_folders(std::string_view path) {
    auto extension = lower_extension(path);
    return std::ranges::any_of(kRoads,
                               [&](const Road* road) { return find_kind(*road, extension); });
}

}  // namespace blanko
