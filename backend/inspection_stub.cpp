// Placeholder until the tag reader lands; replaced by the inspection unit.
#include "blanko.h"

namespace blanko {

std::expected<TagLists, std::string> read_tags(const Tools&, const std::string&) {
    return std::unexpected(std::string("nicht gebaut"));
}
std::string base_name(std::string_view path) { return std::string(path); }
std::vector<FileReport> read_metadata(const AppHandle&, const std::vector<std::string>&) {
    return {};
}
std::vector<std::string> expand_paths(const std::vector<std::string>& paths) { return paths; }
void collect_supported(const std::string&, std::vector<std::string>&) {}

}  // namespace blanko
