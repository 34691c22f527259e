// The PDF road: Ghostscript rewrite, ExifTool step, qpdf rewrite.
#pragma once

#include <string>

#include "blanko.h"
#include "system/file_system.h"
#include "system/process.h"

namespace blanko {

// Every failure on the road is ignored; the re-read tells what is left.
void run_pdf_road(const Tools& tools, const std::string& path, const ProcessRunner& run,
                  const FileOperations& files = system_file_operations());

}  // namespace blanko
