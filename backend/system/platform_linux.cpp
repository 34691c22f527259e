#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>

#include "system/platform.h"

namespace blanko::platform {

const std::vector<std::string>& program_folders() {
    // The program folders of the systems Blanko is built for; Homebrew's
    // belongs to macOS. Asked once: a folder that is not there on this
    // machine is not asked about for every file again.
    static const std::vector<std::string> folders = [] {
        std::vector<std::string> present;
        for (const char* folder : {"/opt/homebrew/bin/", "/usr/local/bin/", "/usr/bin/"}) {
            struct stat info;
            if (::stat(folder, &info) == 0 && S_ISDIR(info.st_mode)) present.emplace_back(folder);
        }
        return present;
    }();
    return folders;
}

void clear_hidden_flag(const std::string&) {}

void reuse_file_buffers() {
    // Buffers up to 64 MiB come from the heap, and up to 128 MiB freed at its
    // top stay with the process; glibc's defaults (128 KiB, growing with what
    // was freed) map a photo read whole afresh each time.
    ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

}  // namespace blanko::platform
