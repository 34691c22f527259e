// Times clean_files as the window runs it: the page has just listed the
// files, so read_metadata has read them and kept its reports, and the
// cleaning takes the "before" lists from there.
//   blanko-clean-after-reading FILE...
// Prints the cleaning's wall and processor time in seconds (its tools
// included) and how many files came out without private entries.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "reading/reading.h"
#include "reading/report_cache.h"
#include "removal/removal.h"
#include "system/platform.h"

namespace {

double processor_seconds() {
    double seconds = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        ::getrusage(who, &usage);
        for (const timeval& time : {usage.ru_utime, usage.ru_stime})
            seconds += static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace blanko;
    platform::reuse_file_buffers();
    const std::vector<std::string> files(argv + 1, argv + argc);
    ReportCache reports;
    const FileWork work{.reports = &reports};
    read_metadata(AppHandle{}, files, road_knowledge(), work);

    const double processor_before = processor_seconds();
    const auto started = std::chrono::steady_clock::now();
    auto results = clean_files(AppHandle{}, files, PreserveMtime::No, WorkOnCopy::No, work);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
    std::size_t clean = 0;
    for (const auto& result : results) clean += result.ok;
    std::printf("%.2f %.2f %zu\n", wall.count(), processor_seconds() - processor_before, clean);
    return clean == files.size() ? 0 : 1;
}
