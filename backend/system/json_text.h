// Writing JSON text by hand where its exact form matters: the records' key
// order, numbers as the report gave them, UTF-8 left unescaped.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace blanko {

// Appends a JSON string literal: only what JSON requires is escaped. Bytes
// that are no UTF-8 (a file name from an old Latin-1 archive) travel one by
// one as the lone surrogates U+DC80 to U+DCFF ("\udcfc"), which a page shows
// as U+FFFD and sends back unchanged; parse_json_text turns them back into
// the bytes, so that every path handed out leads to its file again.
void append_json_string(std::string& out, std::string_view text);

// Parses JSON text as nlohmann::json does, and also takes the lone
// surrogates that append_json_string writes for bytes that are no UTF-8,
// giving those bytes back in the strings. Discarded (is_discarded) when the
// text is no JSON.
nlohmann::json parse_json_text(std::string_view text);

// A double in the shortest form that reads back to the same value; a whole
// value keeps ".0" (72.0), very large or small ones use an exponent (1e20, 1e-7).
std::string format_double(double value);

// A parsed document written back compactly, object members in byte order of
// their names, numbers as format_double and the integer types give them.
std::string compact_json(const nlohmann::json& value);

// A JSON list written element by element that never holds its text twice,
// as a string that grows would each time it outgrows its room: the text is
// kept in blocks and joined once at the end, each block freed as soon as it
// has been copied. The answer to thousands of files then costs its own size.
class JsonListWriter {
public:
    // Appends one element, given as its JSON text.
    void add(std::string_view element);
    // The whole list, "[" and "]" around the elements, separated by ",".
    std::string finish() &&;

private:
    static constexpr std::size_t kBlockSize = std::size_t{1} << 20;
    std::vector<std::string> blocks_;
    std::size_t size_ = 0;
};

}  // namespace blanko
