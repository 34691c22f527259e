// The read_metadata command's body: the given paths expanded into files,
// each file read by the tag reader, one report per file.
#include "inspection/inspection.h"
#include "system/file_kinds.h"

namespace blanko {

std::vector<FileReport> read_metadata(const AppHandle& app, const std::vector<std::string>& paths) {
    Tools tools = Tools::locate(app);
    std::vector<FileReport> reports;
    for (auto& path : expand_paths(paths)) {
        FileReport report{.path = path, .name = base_name(path)};
        auto lists = read_tags(tools, path);
        if (lists) {
            report.private_items = std::move(lists->private_items);
            report.technical_items = std::move(lists->technical_items);
        } else {
            report.error = std::move(lists.error());
        }
        reports.push_back(std::move(report));
    }
    return reports;
}

}  // namespace blanko
