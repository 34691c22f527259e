#include "removal/pdf_objects.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <set>

#include "inspection/inspection.h"
#include "removal/jpeg_segments.h"

namespace blanko {

namespace {

constexpr std::string_view kAnnotationsGroup = "Anmerkungen";
constexpr std::string_view kPhotosGroup = "Eingebettete Bilder";
constexpr std::string_view kFilesGroup = "Eingebettete Dateien";

// A document opened for reading; warnings (a damaged cross-reference table
// that qpdf rebuilt) are not printed, and a document that needs a password
// throws like any other that cannot be opened.
std::unique_ptr<QPDF> open_document(const std::string& path) {
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->processFile(path.c_str());
    return pdf;
}

bool is_name(QPDFObjectHandle object, const char* name) {
    return object.isNameAndEquals(name);
}

// The dictionary of a dictionary or a stream, or null.
QPDFObjectHandle dictionary_of(QPDFObjectHandle object) {
    if (object.isStream()) return object.getDict();
    if (object.isDictionary()) return object;
    return QPDFObjectHandle::newNull();
}

// A picture stored as JPEG alone, whose bytes are the JPEG file.
bool is_jpeg_image(QPDFObjectHandle object) {
    if (!object.isStream()) return false;
    auto dictionary = object.getDict();
    if (!is_name(dictionary.getKey("/Subtype"), "/Image")) return false;
    auto filter = dictionary.getKey("/Filter");
    if (filter.isArray() && filter.getArrayNItems() == 1) filter = filter.getArrayItem(0);
    return is_name(filter, "/DCTDecode");
}

std::string raw_stream(QPDFObjectHandle stream) {
    auto buffer = stream.getRawStreamData();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// Notes, their pop-ups and the replies to any annotation are a review's
// remarks; other annotations (links, highlights, stamps, form fields) are
// part of the page.
bool is_review_annotation(QPDFObjectHandle annotation) {
    auto subtype = annotation.getKey("/Subtype");
    return is_name(subtype, "/Text") || is_name(subtype, "/Popup") || annotation.hasKey("/IRT");
}

std::vector<QPDFObjectHandle> page_annotations(QPDFObjectHandle page) {
    auto annotations = page.getKey("/Annots");
    if (!annotations.isArray()) return {};
    std::vector<QPDFObjectHandle> found;
    for (auto annotation : annotations.aitems())
        if (annotation.isDictionary()) found.push_back(annotation);
    return found;
}

// "D:20240315101500+01'00'" as ExifTool shows a date: "2024:03:15 10:15:00+01:00".
std::string readable_date(std::string date) {
    if (date.starts_with("D:")) date.erase(0, 2);
    std::size_t digits = 0;
    while (digits < date.size() && digits < 14 &&
           std::isdigit(static_cast<unsigned char>(date[digits])))
        ++digits;
    if (digits < 8) return date;
    std::string shown = date.substr(0, 4) + ":" + date.substr(4, 2) + ":" + date.substr(6, 2);
    for (std::size_t at = 8; at + 2 <= digits; at += 2)
        shown += (at == 8 ? " " : ":") + date.substr(at, 2);
    std::string zone = date.substr(digits);
    std::erase(zone, '\'');
    if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-')) zone.insert(3, ":");
    return shown + zone;
}

std::string text_of(QPDFObjectHandle object) {
    return object.isString() ? object.getUTF8Value() : std::string();
}

void add_annotation_entries(QPDFObjectHandle annotation, std::vector<MetaItem>& entries) {
    const std::string group(kAnnotationsGroup);
    const bool widget = is_name(annotation.getKey("/Subtype"), "/Widget");
    // A form field's /T is its name, not an author.
    if (!widget) {
        if (auto author = text_of(annotation.getKey("/T")); !author.empty())
            entries.push_back({group, "Autor", author});
    }
    for (const char* key : {"/M", "/CreationDate"})
        if (auto date = text_of(annotation.getKey(key)); !date.empty())
            entries.push_back({group, "Datum", readable_date(date)});
    if (is_review_annotation(annotation) && !is_name(annotation.getKey("/Subtype"), "/Popup"))
        if (auto text = text_of(annotation.getKey("/Contents")); !text.empty())
            entries.push_back({group, "Text", text});
    // A file pinned to the page stays, like one attached to the document.
    if (is_name(annotation.getKey("/Subtype"), "/FileAttachment") &&
        annotation.getKey("/FS").isDictionary())
        entries.push_back({std::string(kFilesGroup), "Dateiname",
                           QPDFFileSpecObjectHelper(annotation.getKey("/FS")).getFilename()});
}

// Removes the review annotations from every page, and authors and dates
// from the others. A removed annotation's object becomes null, so that no
// other reference (a reply's /IRT, the structure tree's) keeps it alive.
void clean_annotations(QPDF& pdf) {
    std::set<QPDFObjGen> removed;
    for (auto page : pdf.getAllPages()) {
        auto annotations = page.getKey("/Annots");
        if (!annotations.isArray()) continue;
        std::vector<QPDFObjectHandle> kept;
        for (auto annotation : annotations.aitems()) {
            if (annotation.isDictionary() && is_review_annotation(annotation)) {
                if (annotation.isIndirect()) removed.insert(annotation.getObjGen());
                continue;
            }
            if (annotation.isDictionary()) {
                if (!is_name(annotation.getKey("/Subtype"), "/Widget")) annotation.removeKey("/T");
                for (const char* key : {"/M", "/CreationDate", "/Popup"}) annotation.removeKey(key);
            }
            kept.push_back(annotation);
        }
        if (kept.empty())
            page.removeKey("/Annots");
        else
            page.replaceKey("/Annots", QPDFObjectHandle::newArray(kept));
    }
    for (const auto& object : removed) pdf.replaceObject(object, QPDFObjectHandle::newNull());
}

// What any object may carry about who made it and when, wherever it sits.
void clean_object(QPDFObjectHandle object) {
    auto dictionary = dictionary_of(object);
    if (dictionary.isNull()) return;
    for (const char* key : {"/PieceInfo", "/LastModified"}) dictionary.removeKey(key);
    // Every XMP packet: the document's, its pages', its pictures' and fonts'.
    if (dictionary.getKey("/Metadata").isStream()) dictionary.removeKey("/Metadata");
    if (object.isStream() && is_name(dictionary.getKey("/Type"), "/EmbeddedFile")) {
        auto parameters = dictionary.getKey("/Params");
        if (parameters.isDictionary())
            for (const char* key : {"/CreationDate", "/ModDate"}) parameters.removeKey(key);
    }
    if (is_jpeg_image(object)) {
        std::string jpeg = raw_stream(object);
        if (!jpeg_has_metadata(jpeg)) return;
        if (auto stripped = strip_jpeg_metadata(jpeg))
            object.replaceStreamData(*stripped, dictionary.getKey("/Filter"),
                                     dictionary.getKey("/DecodeParms"));
    }
}

// ExifTool's private entries of one embedded photo, read from a file of its
// own in a private folder that is gone afterwards.
std::vector<MetaItem> photo_entries(const Tools& tools, const std::string& jpeg,
                                    const ProcessRunner& run) {
    std::string folder = (std::filesystem::temp_directory_path() / "blanko-pdf-XXXXXX").string();
    if (!::mkdtemp(folder.data())) return {};
    std::string path = folder + "/bild.jpg";
    std::vector<MetaItem> entries;
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
        bool written =
            ::write(descriptor, jpeg.data(), jpeg.size()) == static_cast<ssize_t>(jpeg.size());
        ::close(descriptor);
        if (written)
            if (auto tags = read_tags(tools, path, run))
                for (auto& item : tags->private_items)
                    entries.push_back(
                        {std::string(kPhotosGroup), std::move(item.tag), std::move(item.value)});
        ::unlink(path.c_str());
    }
    ::rmdir(folder.c_str());
    return entries;
}

// Reading a document with hundreds of photos stays quick: the first ones
// show what the document hides, and cleaning removes it from all of them.
constexpr int kPhotosRead = 20;

}  // namespace

bool ghostscript_keeps_everything(const std::string& path) {
    static const std::set<std::string> kCatalogKeys{"/Type",      "/Pages",   "/Metadata",
                                                    "/PieceInfo", "/Version", "/LastModified"};
    try {
        auto pdf = open_document(path);
        for (const auto& key : pdf->getRoot().getKeys())
            if (!kCatalogKeys.contains(key)) return false;
        for (auto page : pdf->getAllPages())
            if (!page_annotations(page).empty()) return false;
        // Ghostscript passes JPEG pictures through; any other it decodes
        // and encodes anew, which may change its depth or its compression.
        for (auto object : pdf->getAllObjects())
            if (object.isStream() && is_name(object.getDict().getKey("/Subtype"), "/Image") &&
                !is_jpeg_image(object))
                return false;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::expected<void, std::string> clean_pdf_objects(const std::string& input,
                                                   const std::string& output) {
    try {
        auto pdf = open_document(input);
        auto trailer = pdf->getTrailer();
        trailer.removeKey("/Info");
        // Without the old ID the writer makes both halves anew, so the
        // result cannot be matched to the original by it.
        trailer.removeKey("/ID");
        clean_annotations(*pdf);
        for (auto object : pdf->getAllObjects()) clean_object(object);
        QPDFWriter writer(*pdf, output.c_str());
        writer.setPreserveEncryption(false);
        writer.setLinearization(true);
        writer.write();
        return {};
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

std::vector<MetaItem> pdf_hidden_entries(const Tools& tools, const std::string& path,
                                         const ProcessRunner& run) {
    std::vector<MetaItem> entries;
    try {
        auto pdf = open_document(path);
        for (auto page : pdf->getAllPages())
            for (auto annotation : page_annotations(page))
                add_annotation_entries(annotation, entries);
        QPDFEmbeddedFileDocumentHelper attachments(*pdf);
        for (const auto& [key, file] : attachments.getEmbeddedFiles())
            entries.push_back({std::string(kFilesGroup), "Dateiname", file->getFilename()});
        int photos = 0;
        for (auto object : pdf->getAllObjects()) {
            if (photos == kPhotosRead || !is_jpeg_image(object)) continue;
            std::string jpeg = raw_stream(object);
            if (!jpeg_has_metadata(jpeg)) continue;
            ++photos;
            auto found = photo_entries(tools, jpeg, run);
            entries.insert(entries.end(), found.begin(), found.end());
        }
    } catch (const std::exception&) {
        return entries;
    }
    return entries;
}

}  // namespace blanko
