/*
 * Gives an inner file a neutral name on disk, writes its bytes there and has ExifTool read the
 * tags inside a sandbox limited to that folder, removing the file before the result is judged.
 */
#include "removal/inner_files.h"

#include <unistd.h>

#include "system/file_kinds.h"
#include "system/file_system.h"
#include "system/sandbox.h"
#include "system/text.h"

namespace blanko {

std::string inner_extension(std::string_view name) {
    auto extension = lower_extension(name);
    // An extension that fails these tests becomes "bin", so no slash or space of the original name
    // reaches the path: "Photo.JPG" with role "read" and number 3 gives "read-3.jpg".
    if (!extension || extension->empty() || extension->size() > 8) return "bin";
    for (char c : *extension)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return "bin";
    return *extension;
}

std::string inner_file_name(std::string_view role, std::size_t number, std::string_view name) {
    return std::string(role) + "-" + std::to_string(number) + "." + inner_extension(name);
}

std::optional<TagLists> read_inner_file(const Tools& tools, const ProcessRunner& run,
                                        const std::string& folder, std::size_t number,
                                        std::string_view name, std::string_view bytes) {
    // With an empty folder the path built below would start at the root directory.
    if (folder.empty()) return std::nullopt;
    const auto sandbox = std::make_shared<const Sandbox>(Sandbox{.read_only = {folder}});
    const ProcessRunner read_in_folder = [&](const ProcessSpec& process) {
        ProcessSpec confined = process;
        confined.sandbox = sandbox;
        return run(confined);
    };
    std::string file = folder + "/" + inner_file_name("read", number, name);
    if (!write_new_file(file, bytes)) return std::nullopt;
    auto tags = read_tags(tools, file, read_in_folder);
    ::unlink(file.c_str());
    if (!tags) return std::nullopt;
    return std::move(*tags);
}

}  // namespace blanko
