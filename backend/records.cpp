// The JSON form of the records: written field by field, so the key order is
// the field order whatever a JSON library would keep in memory.
#include "blanko.h"
#include "system/json_text.h"

namespace blanko {

namespace {

// Writes the key and its colon but no comma: the callers put the commas between members
// themselves, so a new member needs its own.
void append_key(std::string& out, std::string_view key) {
    append_json_string(out, key);
    out.push_back(':');
}

// An absent text becomes a bare null, while a present but empty one is still written as a string;
// the key is there in both cases.
void append_optional(std::string& out, const std::optional<std::string>& text) {
    if (text)
        append_json_string(out, *text);
    else
        out += "null";
}

void append_item(std::string& out, const MetaItem& item) {
    out.push_back('{');
    append_key(out, "group");
    append_json_string(out, item.group);
    out.push_back(',');
    append_key(out, "tag");
    append_json_string(out, item.tag);
    out.push_back(',');
    append_key(out, "value");
    append_json_string(out, item.value);
    out.push_back('}');
}

// Calls append with the output and one record at a time, and puts the comma before every record
// but the first. Two records give [a,b], and an empty list gives [] with no special case.
template <typename Record, typename Append>
std::string array_of(const std::vector<Record>& records, Append append) {
    std::string out = "[";
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0) out.push_back(',');
        append(out, records[i]);
    }
    out.push_back(']');
    return out;
}

void append_items(std::string& out, const std::vector<MetaItem>& items) {
    out += array_of(items, append_item);
}

// Both lists are written even when reading failed, as empty arrays beside the message:
// {"path":"/a/b.jpg","name":"b.jpg","private":[],"technical":[],"error":"…"}. After a successful
// read the error is null.
void append_report(std::string& out, const FileReport& report) {
    out.push_back('{');
    append_key(out, "path");
    append_json_string(out, report.path);
    out.push_back(',');
    append_key(out, "name");
    append_json_string(out, report.name);
    out.push_back(',');
    append_key(out, "private");
    append_items(out, report.private_items);
    out.push_back(',');
    append_key(out, "technical");
    append_items(out, report.technical_items);
    out.push_back(',');
    append_key(out, "error");
    append_optional(out, report.error);
    out.push_back('}');
}

// The count and the ok flag go out without quotes, as a JSON number and a JSON boolean; output and
// error are null when absent.
void append_result(std::string& out, const CleanResult& result) {
    out.push_back('{');
    append_key(out, "path");
    append_json_string(out, result.path);
    out.push_back(',');
    append_key(out, "name");
    append_json_string(out, result.name);
    out.push_back(',');
    append_key(out, "output");
    append_optional(out, result.output);
    out.push_back(',');
    append_key(out, "removed");
    out += std::to_string(result.removed);
    out.push_back(',');
    append_key(out, "remaining");
    append_items(out, result.remaining);
    out.push_back(',');
    append_key(out, "ok");
    out += result.ok ? "true" : "false";
    out.push_back(',');
    append_key(out, "error");
    append_optional(out, result.error);
    out.push_back('}');
}

}  // namespace

// Uses the same append function as the arrays inside the reports, so an entry has one form
// wherever it appears.
std::string to_json(const MetaItem& item) {
    std::string out;
    append_item(out, item);
    return out;
}

std::string to_json(const FileReport& report) {
    std::string out;
    append_report(out, report);
    return out;
}

std::string to_json(const CleanResult& result) {
    std::string out;
    append_result(out, result);
    return out;
}

// The reports keep the order of the vector, and no reports at all give [] rather than null.
std::string to_json(const std::vector<FileReport>& reports) {
    return array_of(reports, append_report);
}

std::string to_json(const std::vector<CleanResult>& results) {
    return array_of(results, append_result);
}

}  // namespace blanko
