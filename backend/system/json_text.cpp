#include "system/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace blanko {

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
                out += escape;
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

std::string format_double(double value) {
    if (!std::isfinite(value)) return "null";  // JSON has no such numbers
    // The shortest round-trip digits in scientific form: "d.dddde±x".
    char buffer[64];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
    std::string sign;
    if (scientific.starts_with('-')) {
        sign = "-";
        scientific.remove_prefix(1);
    }
    auto e_at = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e_at))
        if (c != '.') digits.push_back(c);
    int exponent = std::stoi(std::string(scientific.substr(e_at + 1)));
    // The value is 0.digits × 10^point.
    int length = static_cast<int>(digits.size());
    int point = exponent + 1;

    std::string text = sign;
    if (length <= point && point <= 16) {  // a whole number: digits, zeros, ".0"
        text += digits + std::string(static_cast<std::size_t>(point - length), '0') + ".0";
    } else if (0 < point && point <= 16) {  // the point falls inside the digits
        text += digits.substr(0, static_cast<std::size_t>(point)) + "." +
                digits.substr(static_cast<std::size_t>(point));
    } else if (-5 < point && point <= 0) {  // 0.000ddd
        text += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else {  // d.ddde-x, or de20: no sign for a positive exponent
        text += digits.substr(0, 1);
        if (length > 1) text += "." + digits.substr(1);
        text += "e" + std::to_string(exponent);
    }
    return text;
}

namespace {

void append_compact(std::string& out, const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
    case Type::null: out += "null"; break;
    case Type::boolean: out += value.get<bool>() ? "true" : "false"; break;
    case Type::number_integer: out += std::to_string(value.get<std::int64_t>()); break;
    case Type::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); break;
    case Type::number_float: out += format_double(value.get<double>()); break;
    case Type::string: append_json_string(out, value.get_ref<const std::string&>()); break;
    case Type::array: {
        out.push_back('[');
        bool first = true;
        for (const auto& element : value) {
            if (!first) out.push_back(',');
            first = false;
            append_compact(out, element);
        }
        out.push_back(']');
        break;
    }
    case Type::object: {
        out.push_back('{');
        bool first = true;
        for (const auto& [name, member] : value.items()) {
            if (!first) out.push_back(',');
            first = false;
            append_json_string(out, name);
            out.push_back(':');
            append_compact(out, member);
        }
        out.push_back('}');
        break;
    }
    default: out += "null"; break;  // binary values never come from a parse
    }
}

}  // namespace

std::string compact_json(const nlohmann::json& value) {
    std::string out;
    append_compact(out, value);
    return out;
}

void JsonListWriter::add(std::string_view element) {
    const bool first = size_ == 0;
    const std::size_t needed = element.size() + (first ? 0 : 1);
    if (blocks_.empty() || blocks_.back().size() + needed > blocks_.back().capacity()) {
        blocks_.emplace_back();
        blocks_.back().reserve(std::max(kBlockSize, needed));
    }
    if (!first) blocks_.back().push_back(',');
    blocks_.back() += element;
    size_ += needed;
}

std::string JsonListWriter::finish() && {
    std::string list;
    list.reserve(size_ + 2);
    list.push_back('[');
    for (auto& block : blocks_) {
        list += block;
        std::string().swap(block);
    }
    list.push_back(']');
    return list;
}

}  // namespace blanko
