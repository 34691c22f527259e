// Finding the tool directory and the programs in it.

#include "blanko.h"
#include "system/file_system.h"
#include "system/platform.h"

#ifndef BLANKO_SOURCE_TOOLS_DIR
#define BLANKO_SOURCE_TOOLS_DIR ""
#endif

namespace blanko {

std::optional<std::filesystem::path> resource_dir_of_running_executable() {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    // <prefix>/bin/blanko -> <prefix>/share/blanko
    return executable.parent_path().parent_path() / "share" / "blanko";
}

Tools Tools::locate_among(const std::vector<std::filesystem::path>& candidates) {
    for (const auto& candidate : candidates) {
        // qpdf's presence is what marks a folder as the tool directory.
        if (exists_following_links(candidate / "bin" / "qpdf")) return Tools{candidate};
    }
    return Tools{};
}

Tools Tools::locate(const AppHandle& app) {
    std::vector<std::filesystem::path> candidates;
    if (app.resource_dir) {
        candidates.push_back(*app.resource_dir / "tools");
        candidates.push_back(*app.resource_dir / "resources" / "tools");
    }
    // The source tree's tool directory, so that a development build finds the
    // tools that the setup step linked there.
    std::string_view source_tools = BLANKO_SOURCE_TOOLS_DIR;
    if (!source_tools.empty()) candidates.emplace_back(source_tools);
    return locate_among(candidates);
}

namespace {

// ExifTool holds what it extracts in memory: a 1.6 MB document whose
// property part inflates to a gigabyte costs it four. With this bound it
// fails instead, after about half a gigabyte; ordinary files, large videos
// included, need a few dozen megabytes.
constexpr std::size_t kExiftoolMemoryLimit = std::size_t{1} << 30;
// A report is kilobytes; one this large is all held and parsed at once.
constexpr std::size_t kExiftoolOutputLimit = std::size_t{64} << 20;

}  // namespace

ProcessSpec Tools::exiftool() const {
    ProcessSpec process{.memory_limit = kExiftoolMemoryLimit, .output_limit = kExiftoolOutputLimit};
    if (tool_dir) {
        // The script's own interpreter line is not used: the system Perl runs
        // it with the tool directory's library, whatever PERL5LIB said before.
        process.program = "/usr/bin/perl";
        process.arguments = {exiftool_script()->string()};
        process.environment = {{"PERL5LIB", (*tool_dir / "exiftool" / "lib" / "perl5").string()}};
        return process;
    }
    auto found = find_tool_opt("exiftool");
    process.program = found ? found->string() : std::string("exiftool");
    return process;
}

std::optional<std::filesystem::path> Tools::exiftool_script() const {
    if (!tool_dir) return std::nullopt;
    return *tool_dir / "exiftool" / "bin" / "exiftool";
}

namespace {

std::optional<std::filesystem::path> bundled_or_system_program(const Tools& tools,
                                                               std::string_view name) {
    // A tool directory without them (a bundle holds only what it needs) has
    // the system's own serve.
    if (tools.tool_dir) {
        auto bundled = *tools.tool_dir / "bin" / name;
        if (exists_following_links(bundled)) return bundled;
    }
    return find_tool_opt(name);
}

}  // namespace

std::optional<std::filesystem::path> Tools::ffmpeg() const {
    return bundled_or_system_program(*this, "ffmpeg");
}

std::optional<std::filesystem::path> Tools::mkvpropedit() const {
    return bundled_or_system_program(*this, "mkvpropedit");
}

std::optional<std::filesystem::path> Tools::mkvmerge() const {
    return bundled_or_system_program(*this, "mkvmerge");
}

std::optional<std::filesystem::path> find_tool_in(std::string_view name,
                                                  const std::vector<std::string>& folders) {
    for (const auto& folder : folders) {
        std::filesystem::path candidate = folder + std::string(name);
        if (exists_following_links(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> find_tool_opt(std::string_view name) {
    return find_tool_in(name, platform::program_folders());
}

std::vector<std::string> Tools::readable_with(std::vector<std::string> files) const {
    if (tool_dir) files.push_back(tool_dir->string());
    return files;
}

}  // namespace blanko
