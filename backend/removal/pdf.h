// The PDF road: Ghostscript rewrite, ExifTool step, qpdf rewrite.
#pragma once

#include <expected>
#include <string>

#include "blanko.h"
#include "system/file_system.h"
#include "system/process.h"
#include "system/replacement.h"

namespace blanko {

// Runs the road on `input` inside the replacement's folder: qpdf first tells
// whether the document can be opened without a password, is unprotected and
// whole, and how many pages it has; Ghostscript writes it anew (its result is
// used only when it keeps every page), ExifTool removes what is left, qpdf
// rewrites it linearized. Gives the finished file, checked by qpdf to parse
// and to keep the page count, or the German failure message; nothing outside
// the replacement's folder changes.
std::expected<std::string, std::string> write_cleaned_pdf(const Tools& tools,
                                                          const std::string& input,
                                                          Replacement& replacement,
                                                          const ProcessRunner& run);

// The road on its own: the document cleaned and put in its place. The German
// failure message; the document is then unchanged.
std::expected<void, std::string> run_pdf_road(
    const Tools& tools, const std::string& path, const ProcessRunner& run,
    const FileOperations& files = system_file_operations());

}  // namespace blanko
