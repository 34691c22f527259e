// Placeholder until the cleaning pipeline lands; replaced by the removal unit.
#include "blanko.h"

namespace blanko {

std::vector<CleanResult> clean_files(const AppHandle&, const std::vector<std::string>&,
                                     PreserveMtime, WorkOnCopy) {
    return {};
}

}  // namespace blanko
