// The PDF road's work on the document's objects, with qpdf's library: what
// Ghostscript's rewrite would lose, what a document hides beneath its
// properties, and the clean that keeps every part of the document.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "blanko.h"
#include "system/process.h"

namespace blanko {

// Whether Ghostscript's rewrite keeps everything the document holds: pages
// of text, drawings and JPEG pictures (passed through as they are), and
// nothing of what its rewrite drops or draws flat: form fields, signatures,
// the structure tree and language, bookmarks, links and other annotations,
// attached files, layers, page labels, and pictures it would encode anew.
// False also when the document cannot be read.
bool ghostscript_keeps_everything(const std::string& path);

// Writes the document at `input` anew into `output`, linearized and without
// encryption: no Info dictionary, no XMP metadata stream anywhere, no
// PieceInfo; review annotations (notes, their pop-ups and replies) removed,
// the other annotations without author and dates; embedded JPEG pictures
// without their metadata segments; attached files without their dates; a
// fresh document ID; only the objects the document still uses. qpdf's own
// words on failure.
//
// Each attached file (the document's embedded files and files pinned to a
// page) is handed to `clean_attachment` with its own name: the cleaned bytes
// it gives back take the old ones' place; nothing leaves the file as it is.
// Either way the file dictionary loses its description, its dates and
// its checksum, and its names keep only their last component (no folder).
using AttachmentCleaning =
    std::function<std::optional<std::string>(std::string_view name, const std::string& bytes)>;
std::expected<void, std::string> clean_pdf_objects(const std::string& input,
                                                   const std::string& output,
                                                   const AttachmentCleaning& clean_attachment = {});

// What the document hides beneath ExifTool's report: annotations' authors,
// dates and notes ("Anmerkungen"), signatures' signer, date, place and
// reason ("Signatur"), embedded photos' metadata ("Eingebettete Bilder", as
// ExifTool reads the photo), and of attached files their descriptions, dates
// and folders and, for a kind Blanko cleans, what ExifTool reads in them
// ("Anhänge", each tag with the file's name); an attached file of another
// kind, and one attached to an attached document, by name ("Eingebettete
// Dateien"). Nothing when the document cannot be read.
std::vector<MetaItem> pdf_hidden_entries(const Tools& tools, const std::string& path,
                                         const ProcessRunner& run);

}  // namespace blanko
