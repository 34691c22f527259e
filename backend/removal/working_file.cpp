/*
 * Path comparison alone decides whether the user's file still needs copying or a superseded one
 * gets deleted.
 */
#include "removal/working_file.h"

#include <unistd.h>

#include "removal/working_copy.h"

namespace blanko {

Result<std::string> WorkingFile::editable() {
    if (changed()) return current_;
    std::string copy = new_file("copy");
    if (auto copied = copy_into(original_, copy, *files_); !copied)
        return std::unexpected(copied.error());
    current_ = std::move(copy);
    return current_;
}

void WorkingFile::take(const std::string& result) {
    if (result == current_) return;
    // Before the first change, current_ is the user's own file, which must survive.
    if (changed()) ::unlink(current_.c_str());
    current_ = result;
}

}  // namespace blanko
