#include "removal/pdf_objects.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <set>

#include "reading/reading.h"
#include "removal/inner_files.h"
#include "removal/jpeg_segments.h"
#include "removal/removal.h"
#include "texts.h"

namespace blanko {

namespace {

constexpr std::string_view kAnnotationsGroup = "Anmerkungen";
constexpr std::string_view kPhotosGroup = "Eingebettete Bilder";
constexpr std::string_view kFilesGroup = texts::HIDDEN_ATTACHED_FILES;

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
}

// A file attached to the document: its file dictionary and the streams that
// hold its bytes, each once.
struct Attachment {
    std::string name;  // as the document names it, perhaps with a folder
    QPDFObjectHandle file_dictionary;
    std::vector<QPDFObjectHandle> streams;
};

// The name's last component: what follows its last folder separator of any
// system that writes PDFs.
std::string without_folder(const std::string& name) {
    auto separator = name.find_last_of("/\\:");
    return separator == std::string::npos ? name : name.substr(separator + 1);
}

// The document's embedded files and the files pinned to its pages, each
// file dictionary once.
std::vector<Attachment> attachments_of(QPDF& pdf) {
    std::vector<Attachment> found;
    std::set<QPDFObjGen> file_dictionaries;
    std::set<QPDFObjGen> streams;
    auto add = [&](QPDFObjectHandle file_dictionary) {
        if (!file_dictionary.isDictionary()) return;
        if (file_dictionary.isIndirect() &&
            !file_dictionaries.insert(file_dictionary.getObjGen()).second)
            return;
        Attachment attachment{.name = QPDFFileSpecObjectHelper(file_dictionary).getFilename(),
                              .file_dictionary = file_dictionary};
        auto files = file_dictionary.getKey("/EF");
        if (files.isDictionary())
            for (auto& [key, stream] : files.ditems())
                if (stream.isStream() &&
                    (!stream.isIndirect() || streams.insert(stream.getObjGen()).second))
                    attachment.streams.push_back(stream);
        found.push_back(std::move(attachment));
    };
    QPDFEmbeddedFileDocumentHelper embedded(pdf);
    for (const auto& [key, file] : embedded.getEmbeddedFiles()) add(file->getObjectHandle());
    for (auto page : pdf.getAllPages())
        for (auto annotation : page_annotations(page))
            if (is_name(annotation.getKey("/Subtype"), "/FileAttachment"))
                add(annotation.getKey("/FS"));
    return found;
}

// An attached file's bytes, decoded; nothing when qpdf cannot decode them.
std::optional<std::string> attached_bytes(QPDFObjectHandle stream) {
    try {
        auto buffer = stream.getStreamData(qpdf_dl_all);
        return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Whether an attached file is cleaned by its own road: a kind Blanko cleans.
bool cleaned_by_its_road(const Attachment& attachment) {
    return !attachment.streams.empty() && taken_from_folders(without_folder(attachment.name));
}

// The leaves of a name tree: each key with its value, wherever it sits
// (a tree need not be sorted for this), each node once and within a depth
// no real tree reaches.
void collect_names(QPDFObjectHandle node, int depth, std::set<QPDFObjGen>& visited,
                   std::vector<std::pair<std::string, QPDFObjectHandle>>& found) {
    if (!node.isDictionary() || depth > 32) return;
    if (node.isIndirect() && !visited.insert(node.getObjGen()).second) return;
    if (auto names = node.getKey("/Names"); names.isArray())
        for (int at = 0; at + 1 < names.getArrayNItems(); at += 2)
            if (auto key = names.getArrayItem(at); key.isString())
                found.emplace_back(key.getUTF8Value(), names.getArrayItem(at + 1));
    if (auto kids = node.getKey("/Kids"); kids.isArray())
        for (auto kid : kids.aitems()) collect_names(kid, depth + 1, visited, found);
}

// The names the document lists its embedded files by may hold the folder
// each came from too: the list is written anew, one sorted level, each name
// without its folder (and numbered where two would be the same).
void list_embedded_files_without_folders(QPDF& pdf) {
    auto names = pdf.getRoot().getKey("/Names");
    if (!names.isDictionary()) return;
    auto tree = names.getKey("/EmbeddedFiles");
    std::vector<std::pair<std::string, QPDFObjectHandle>> files;
    std::set<QPDFObjGen> visited;
    collect_names(tree, 0, visited, files);
    bool with_folder = std::ranges::any_of(
        files, [](const auto& file) { return without_folder(file.first) != file.first; });
    if (!with_folder) return;
    std::map<std::string, QPDFObjectHandle> listed;
    for (auto& [key, file_dictionary] : files) {
        std::string shown = without_folder(key);
        std::string unique = shown;
        for (int number = 2; listed.contains(unique); ++number)
            unique = shown + " (" + std::to_string(number) + ")";
        listed.emplace(unique, file_dictionary);
    }
    auto flat = QPDFObjectHandle::newArray();
    for (auto& [key, file_dictionary] : listed) {
        flat.appendItem(QPDFObjectHandle::newUnicodeString(key));
        flat.appendItem(file_dictionary);
    }
    auto rewritten = QPDFObjectHandle::newDictionary();
    rewritten.replaceKey("/Names", flat);
    names.replaceKey("/EmbeddedFiles", pdf.makeIndirectObject(rewritten));
}

// The attachments' descriptions, dates and checksums go, their names keep
// no folder, and a file's cleaned bytes take its old ones' place.
void clean_attachments(QPDF& pdf, const AttachmentCleaning& clean_attachment) {
    list_embedded_files_without_folders(pdf);
    for (auto& attachment : attachments_of(pdf)) {
        auto file_dictionary = attachment.file_dictionary;
        file_dictionary.removeKey("/Desc");
        for (const char* key : {"/F", "/UF", "/DOS", "/Mac", "/Unix"}) {
            auto name = file_dictionary.getKey(key);
            if (!name.isString()) continue;
            auto shown = without_folder(name.getUTF8Value());
            if (shown != name.getUTF8Value())
                file_dictionary.replaceKey(key, QPDFObjectHandle::newUnicodeString(shown));
        }
        const bool clean = clean_attachment && cleaned_by_its_road(attachment);
        for (auto stream : attachment.streams) {
            auto parameters = stream.getDict().getKey("/Params");
            // A checksum of the old bytes would name the original file.
            if (parameters.isDictionary())
                for (const char* key : {"/CreationDate", "/ModDate", "/CheckSum"})
                    parameters.removeKey(key);
            if (!clean) continue;
            auto bytes = attached_bytes(stream);
            if (!bytes) continue;
            auto cleaned = clean_attachment(without_folder(attachment.name), *bytes);
            if (!cleaned || *cleaned == *bytes) continue;
            stream.replaceStreamData(*cleaned, QPDFObjectHandle::newNull(),
                                     QPDFObjectHandle::newNull());
            if (parameters.isDictionary())
                parameters.replaceKey(
                    "/Size", QPDFObjectHandle::newInteger(static_cast<long long>(cleaned->size())));
        }
    }
}

// The signatures the document carries: each signed signature field's value
// (with its signer, date, place, reason and certificate), each once, with
// the dictionary that holds it.
struct Signature {
    QPDFObjectHandle holder;
    QPDFObjectHandle value;
};

std::vector<Signature> signatures_of(QPDF& pdf) {
    std::vector<Signature> found;
    std::set<QPDFObjGen> seen;
    QPDFAcroFormDocumentHelper form(pdf);
    for (auto& field : form.getFormFields()) {
        if (field.getFieldType() != "/Sig") continue;
        // The value may be the field's own or inherited from a parent field.
        auto holder = field.getObjectHandle();
        for (int up = 0; up < 32 && holder.isDictionary() && !holder.hasKey("/V"); ++up)
            holder = holder.getKey("/Parent");
        if (!holder.isDictionary() || !holder.getKey("/V").isDictionary()) continue;
        if (holder.isIndirect() && !seen.insert(holder.getObjGen()).second) continue;
        found.push_back({holder, holder.getKey("/V")});
    }
    return found;
}

void add_signature_entries(QPDFObjectHandle signature, std::vector<MetaItem>& entries) {
    const std::string group(texts::HIDDEN_SIGNATURE);
    struct Field {
        const char* key;
        std::string_view tag;
    };
    for (const auto& [key, tag] :
         {Field{"/Name", texts::HIDDEN_TAG_SIGNER}, Field{"/M", texts::HIDDEN_TAG_DATE},
          Field{"/Location", texts::HIDDEN_TAG_PLACE}, Field{"/Reason", texts::HIDDEN_TAG_REASON},
          Field{"/ContactInfo", texts::HIDDEN_TAG_CONTACT}}) {
        auto text = text_of(signature.getKey(key));
        if (text.empty()) continue;
        entries.push_back(
            {group, std::string(tag), key == std::string_view("/M") ? readable_date(text) : text});
    }
}

// A signature covers the document's bytes as they were signed, so any
// rewrite breaks it, and a broken signature would still name its signer and
// carry the certificate. The value goes; the field stays, unsigned, ready
// to be signed again. The permissions that signatures grant (/Perms) and the
// form's note that signatures exist go with them.
void remove_signatures(QPDF& pdf) {
    auto signatures = signatures_of(pdf);
    for (auto& signature : signatures) signature.holder.removeKey("/V");
    auto root = pdf.getRoot();
    if (root.hasKey("/Perms")) root.removeKey("/Perms");
    auto form = root.getKey("/AcroForm");
    if (!signatures.empty() && form.isDictionary()) form.removeKey("/SigFlags");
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
    TemporaryFolder folder("blanko-pdf");
    std::vector<MetaItem> entries;
    if (auto tags = read_inner_file(tools, run, folder.path(), 0, "bild.jpg", jpeg))
        for (auto& item : tags->private_items)
            entries.push_back(
                {std::string(kPhotosGroup), std::move(item.tag), std::move(item.value)});
    return entries;
}

// Reading a document with hundreds of photos stays quick: the first ones
// show what the document hides, and cleaning removes it from all of them.
constexpr int kPhotosRead = 20;

// The files attached to an attached document, by name: they lie one level
// deeper than Blanko cleans.
void add_deeper_attachments(const std::string& bytes, const std::string& shown,
                            std::vector<MetaItem>& entries) {
    try {
        QPDF inner;
        inner.setSuppressWarnings(true);
        inner.processMemoryFile(shown.c_str(), bytes.data(), bytes.size());
        for (const auto& attachment : attachments_of(inner))
            entries.push_back({std::string(kFilesGroup),
                               texts::inner_file_tag(texts::HIDDEN_TAG_FILE_NAME, shown),
                               attachment.name});
    } catch (const std::exception&) {
    }
}

void add_attachments_entries(const Tools& tools, const ProcessRunner& run, QPDF& pdf,
                             std::vector<MetaItem>& entries) {
    const std::string group(texts::HIDDEN_ATTACHMENTS);
    auto attachments = attachments_of(pdf);
    if (attachments.empty()) return;
    TemporaryFolder folder("blanko-pdf");
    int read = 0;
    for (std::size_t number = 0; number < attachments.size(); ++number) {
        auto& attachment = attachments[number];
        const std::string shown = without_folder(attachment.name);
        if (shown != attachment.name)
            entries.push_back(
                {group, texts::inner_file_tag(texts::HIDDEN_TAG_PATH, shown), attachment.name});
        if (auto description = text_of(attachment.file_dictionary.getKey("/Desc"));
            !description.empty())
            entries.push_back(
                {group, texts::inner_file_tag(texts::HIDDEN_TAG_DESCRIPTION, shown), description});
        for (auto stream : attachment.streams) {
            auto parameters = stream.getDict().getKey("/Params");
            if (!parameters.isDictionary()) continue;
            for (const char* key : {"/CreationDate", "/ModDate"})
                if (auto date = text_of(parameters.getKey(key)); !date.empty())
                    entries.push_back({group, texts::inner_file_tag(texts::HIDDEN_TAG_DATE, shown),
                                       readable_date(date)});
        }
        if (!cleaned_by_its_road(attachment)) {
            entries.push_back(
                {std::string(kFilesGroup), std::string(texts::HIDDEN_TAG_FILE_NAME), shown});
            continue;
        }
        if (read == kPhotosRead) continue;
        ++read;
        auto bytes = attached_bytes(attachment.streams.front());
        auto tags = bytes ? read_inner_file(tools, run, folder.path(), number, shown, *bytes)
                          : std::nullopt;
        // A file that ExifTool finds damaged is one its road may refuse:
        // it is listed by name, which stays true whether it is cleaned or not.
        if (!tags || std::ranges::any_of(tags->technical_items, [](const MetaItem& item) {
                return item.group == "ExifTool" &&
                       (item.tag == "Error" ||
                        (item.tag == "Warning" && !item.value.starts_with("[minor]")));
            })) {
            entries.push_back(
                {std::string(kFilesGroup), std::string(texts::HIDDEN_TAG_FILE_NAME), shown});
            continue;
        }
        for (auto& item : tags->private_items)
            entries.push_back(
                {group, texts::inner_file_tag(item.tag, shown), std::move(item.value)});
        if (inner_extension(shown) == "pdf") add_deeper_attachments(*bytes, shown, entries);
    }
}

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
                                                   const std::string& output,
                                                   const AttachmentCleaning& clean_attachment) {
    try {
        auto pdf = open_document(input);
        auto trailer = pdf->getTrailer();
        trailer.removeKey("/Info");
        // Without the old ID the writer makes both halves anew, so the
        // result cannot be matched to the original by it.
        trailer.removeKey("/ID");
        clean_annotations(*pdf);
        remove_signatures(*pdf);
        clean_attachments(*pdf, clean_attachment);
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
        // A signature that grants permissions is usually also a field's value.
        std::set<QPDFObjGen> signatures;
        auto add_signature = [&](QPDFObjectHandle value) {
            if (!value.isIndirect() || signatures.insert(value.getObjGen()).second)
                add_signature_entries(value, entries);
        };
        for (auto& signature : signatures_of(*pdf)) add_signature(signature.value);
        if (auto permissions = pdf->getRoot().getKey("/Perms"); permissions.isDictionary())
            for (auto& [key, signature] : permissions.ditems())
                if (signature.isDictionary()) add_signature(signature);
        add_attachments_entries(tools, run, *pdf, entries);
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
