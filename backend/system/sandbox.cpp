#include "system/sandbox.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <string_view>

#include "system/child_process.h"
#include "system/expected.h"
#include "system/process.h"
#include "texts.h"

namespace blanko {

namespace {

// The rights that came after the system headers this is built against (Linux
// 6.1): the kernel's values, which never change once released.
constexpr std::uint64_t kTruncate = 1ULL << 14;                // version 3
constexpr std::uint64_t kIoctlDevice = 1ULL << 15;             // version 5
constexpr std::uint64_t kBindTcp = 1ULL << 0;                  // version 4, network
constexpr std::uint64_t kConnectTcp = 1ULL << 1;               // version 4, network
constexpr std::uint64_t kScopeAbstractUnixSocket = 1ULL << 0;  // version 6
constexpr std::uint64_t kScopeSignal = 1ULL << 1;              // version 6

// The ruleset's attributes as the kernel reads them; a kernel takes the
// leading part it knows, so the size passed follows the version.
struct RulesetAttributes {
    std::uint64_t handled_access_fs = 0;
    std::uint64_t handled_access_net = 0;
    std::uint64_t scoped = 0;
};

constexpr std::uint64_t kReadFile = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE;
constexpr std::uint64_t kReadFolder = kReadFile | LANDLOCK_ACCESS_FS_READ_DIR;
// What only a folder's rule may hold: the rest are rights on a file.
constexpr std::uint64_t kFolderOnly =
    LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
    LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
    LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
    LANDLOCK_ACCESS_FS_MAKE_SYM | LANDLOCK_ACCESS_FS_REFER;

// Every file-system right the given version knows: all are denied unless a
// rule grants them.
std::uint64_t handled_file_rights(int version) {
    std::uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;  // version 1
    if (version >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
    if (version >= 3) rights |= kTruncate;
    if (version >= 5) rights |= kIoctlDevice;
    return rights;
}

long create_ruleset(const RulesetAttributes* attributes, std::size_t size, std::uint32_t flags) {
    return ::syscall(SYS_landlock_create_ruleset, attributes, size, flags);
}

// The system files every dynamically linked program reads, and the devices
// it may use; missing ones are left out.
constexpr auto kSystemFiles = std::to_array<std::string_view>({
    "/usr/lib",
    "/usr/lib64",
    "/lib",
    "/lib64",
    "/usr/libexec",
    "/etc/ld.so.cache",
    "/usr/share/locale",
    "/etc/locale.alias",
    "/usr/share/zoneinfo",
    "/etc/localtime",
    "/dev/urandom",
    "/dev/random",
});

// The data a tool reads beyond its program and libraries, by its name.
struct ToolData {
    std::string_view tool;
    std::vector<std::string_view> folders;
};
const std::vector<ToolData>& tool_data() {
    static const std::vector<ToolData> data{
        // Perl and its modules, for ExifTool; also the Perl of a script of its own.
        {"perl", {"/usr/share/perl", "/usr/share/perl5", "/etc/perl"}},
        {"exiftool", {"/usr/share/perl", "/usr/share/perl5", "/etc/perl"}},
        // Ghostscript's resources, its fonts and the character maps they point into.
        {"gs",
         {"/usr/share/ghostscript", "/usr/share/fonts", "/usr/share/poppler", "/usr/share/color",
          "/etc/ghostscript", "/var/lib/ghostscript", "/etc/papersize", "/etc/fonts",
          "/usr/share/fontconfig", "/var/cache/fontconfig"}},
        {"ffmpeg", {"/usr/share/ffmpeg"}},
        {"ffprobe", {"/usr/share/ffmpeg"}},
    };
    return data;
}

// Adds a rule for `path` to the ruleset: `folder_rights` when it is a folder,
// its file rights when it is a file. A path that this process cannot reach
// (missing, or behind a folder it may not enter) is left out: the tool could
// not reach it either. Gives the error number of a failure.
int add_rule(int ruleset, const std::string& path, std::uint64_t folder_rights,
             std::uint64_t handled) {
    FileDescriptor target(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (target.get() < 0) return 0;
    struct stat info;
    if (::fstat(target.get(), &info) != 0) return errno;
    std::uint64_t rights = folder_rights & handled;
    if (!S_ISDIR(info.st_mode)) rights &= ~kFolderOnly;
    landlock_path_beneath_attr rule{.allowed_access = rights, .parent_fd = target.get()};
    if (::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0)
        return errno;
    return 0;
}

void say_once_that_there_is_no_sandbox() {
    static std::once_flag said;
    std::call_once(said, [] { std::cerr << texts::NO_SANDBOX << '\n'; });
}

}  // namespace

bool same_sandbox(const std::shared_ptr<const Sandbox>& a,
                  const std::shared_ptr<const Sandbox>& b) {
    if (a == b) return true;
    return a && b && *a == *b;
}

int landlock_version() {
    static const int version = [] {
        long found = create_ruleset(nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
        return found < 0 ? 0 : static_cast<int>(found);
    }();
    return version;
}

std::vector<std::string> program_files(const ProcessSpec& process) {
    std::vector<std::string> files(kSystemFiles.begin(), kSystemFiles.end());
    files.push_back(process.program);
    const std::string name = tool_name(process);
    // A Perl runs a script, which is the tool's program as much as Perl is.
    if (name != tool_name(ProcessSpec{.program = process.program}))
        files.push_back(process.arguments.front());
    for (std::string_view tool : {std::string_view(name), std::string_view("perl")}) {
        if (tool == "perl" && !process.program.ends_with("perl")) continue;
        for (const auto& data : tool_data())
            if (data.tool == tool)
                files.insert(files.end(), data.folders.begin(), data.folders.end());
    }
    // Where the tool's environment points it to its modules or resources.
    for (const auto& [variable, value] : process.environment) {
        if (variable != "PERL5LIB" && variable != "GS_LIB") continue;
        std::string_view rest = value;
        while (!rest.empty()) {
            auto colon = rest.find(':');
            if (auto folder = rest.substr(0, colon); !folder.empty()) files.emplace_back(folder);
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    return files;
}

std::expected<FileDescriptor, std::string> sandbox_rules(const ProcessSpec& process) {
    if (!process.sandbox) return FileDescriptor();
    const int version = landlock_version();
    if (version < 1) {
        say_once_that_there_is_no_sandbox();
        return FileDescriptor();
    }
    RulesetAttributes attributes{.handled_access_fs = handled_file_rights(version)};
    std::size_t size = sizeof attributes.handled_access_fs;
    if (version >= 4) {
        // No rule grants a port: the tool can neither connect nor listen.
        attributes.handled_access_net = kBindTcp | kConnectTcp;
        size += sizeof attributes.handled_access_net;
    }
    if (version >= 6) {
        // Nor reach another program's abstract socket, nor signal one
        // outside the sandbox.
        attributes.scoped = kScopeAbstractUnixSocket | kScopeSignal;
        size += sizeof attributes.scoped;
    }
    FileDescriptor ruleset(static_cast<int>(create_ruleset(&attributes, size, 0)));
    if (ruleset.get() < 0) return std::unexpected(texts::sandbox_failed(system_error_text(errno)));

    const std::uint64_t handled = attributes.handled_access_fs;
    const auto add = [&](const std::string& path,
                         std::uint64_t rights) -> std::expected<void, std::string> {
        if (int error = add_rule(ruleset.get(), path, rights, handled); error != 0)
            return std::unexpected(texts::sandbox_failed(system_error_text(error)));
        return {};
    };
    for (const auto& path : program_files(process)) BLANKO_TRY(add(path, kReadFolder));
    for (const auto& path : process.sandbox->read_only) BLANKO_TRY(add(path, kReadFolder));
    for (const auto& path : process.sandbox->read_write) BLANKO_TRY(add(path, handled));
    // Where a tool throws away what it does not want.
    BLANKO_TRY(add("/dev/null", LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                                    kTruncate | kIoctlDevice));
    return ruleset;
}

int enter_sandbox(int rules) {
    if (rules < 0) return 0;
    // Required of a process without the right to manage the system, and
    // right for every tool: nothing it runs gains rights by being run.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
    if (::syscall(SYS_landlock_restrict_self, rules, 0) != 0) return errno;
    return 0;
}

}  // namespace blanko
