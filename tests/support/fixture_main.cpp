// blanko-fixture: the fixture makers for the window's tests and the
// benchmarks, the same ones the unit tests use.
//   blanko-fixture jpeg FILE [-TAG=VALUE...]   a 48×32 photo, tagged by ExifTool
//   blanko-fixture bmp FILE                    a bitmap without metadata
//   blanko-fixture pdf FILE [PAGES]            a PDF with author and title
//   blanko-fixture docx FILE                   a Word document with creator, title and company
//   blanko-fixture audio FILE [FFMPEG-OPTION...]   half a second of sound
//   blanko-fixture video FILE [FFMPEG-OPTION...]   half a second of picture and sound
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace {

using Arguments = std::vector<std::string>;
using namespace blanko;

const std::map<std::string, std::function<void(const std::string&, const Arguments&)>> kMakers{
    {"jpeg", [](const auto& file,
                const auto& rest) { fixture::jpeg(file, rest, "48x32", "gradient:red-blue"); }},
    {"bmp", [](const auto& file, const auto&) { fixture::bmp(file); }},
    {"pdf",
     [](const auto& file, const auto& rest) {
         fixture::pdf(file, rest.empty() ? 1 : std::stoi(rest.front()));
     }},
    {"docx", [](const auto& file, const auto&) { fixture::docx(file); }},
    {"audio", [](const auto& file, const auto& rest) { fixture::audio(file, rest); }},
    {"video", [](const auto& file, const auto& rest) { fixture::video(file, rest); }},
};

}  // namespace

int main(int argc, char** argv) {
    const Arguments arguments(argv + 1, argv + argc);
    auto maker = arguments.size() >= 2 ? kMakers.find(arguments[0]) : kMakers.end();
    if (maker == kMakers.end()) {
        std::fputs("usage: blanko-fixture jpeg|bmp|pdf|docx|audio|video FILE [ARGUMENT...]\n",
                   stderr);
        return 2;
    }
    try {
        maker->second(arguments[1], Arguments(arguments.begin() + 2, arguments.end()));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "blanko-fixture: %s\n", error.what());
        return 1;
    }
    return 0;
}
