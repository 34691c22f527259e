/*
 * Turns JSON text into nlohmann values and back without losing string bytes that are no UTF-8. On
 * the way in, parse_json_text rewrites the escapes for such bytes into marks nlohmann accepts,
 * lets it parse, then walks the resulting tree and puts the bytes back. On the way out,
 * compact_json recurses through a value and appends each piece to a single string, with
 * append_json_string escaping names and strings and format_double writing floating-point numbers.
 * JsonListWriter stands apart: it joins elements that are JSON text already and does not look
 * inside them.
 */
#include "system/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace blanko {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`
// (RFC 3629: no overlong forms, no surrogates, nothing past U+10FFFF), or 0.
std::size_t utf8_sequence_length(std::string_view text) {
    // The first byte is read unchecked, so `text` must not be empty.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(0);
    if (first < 0x80) return 1;
    std::size_t length = 0;
    // The range allowed for the second byte. Four first bytes narrow it: E0 80 80 would be an
    // overlong form, ED A0 80 the surrogate U+D800, F0 80 80 80 overlong again, and F4 90 80 80
    // would be U+110000.
    unsigned char low = 0x80, high = 0xBF;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        if (first == 0xE0) low = 0xA0;
        if (first == 0xED) high = 0x9F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        if (first == 0xF0) low = 0x90;
        if (first == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The size is tested first, because a sequence cut off at the end of the text has no second
    // byte to read.
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

// Inside parse_json_text, between nlohmann's parser and the strings it
// gives: U+FDD0, a noncharacter that Unicode keeps for such internal use,
// followed by U+0080 to U+00FF stands for that one byte, and doubled for
// itself.
constexpr std::string_view kByteMark = "\xEF\xB7\x90";

// The number must use up all the digits: from_chars stops at the "g" of "12g4" and still reports
// success, so the end is compared as well.
std::optional<unsigned> hex_value(std::string_view digits) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// The JSON text with each lone "\udc80" … "\udcff" turned into the byte mark
// and the byte, and every U+FDD0 doubled, so that nlohmann's parser (which
// refuses lone surrogates) takes it.
std::string with_byte_marks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Escapes mean something only inside strings, so the scan follows the quotes. An escaped quote
    // does not reach the toggle below, since the backslash branch takes it together with its
    // backslash.
    bool in_string = false;
    bool after_high_surrogate = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!in_string || c == '"') {
            if (c == '"') in_string = !in_string;
            out.push_back(c);
            after_high_surrogate = false;
            continue;
        }
        if (c == '\\' && i + 1 < text.size()) {
            auto value = text[i + 1] == 'u' && i + 6 <= text.size()
                             ? hex_value(text.substr(i + 2, 4))
                             : std::nullopt;
            if (!value) {
                out.append(text.substr(i, 2));
                ++i;
                after_high_surrogate = false;
                continue;
            }
            if (*value >= 0xDC80 && *value <= 0xDCFF && !after_high_surrogate) {
                char escape[16];
                std::snprintf(escape, sizeof escape, "\\ufdd0\\u00%02x", *value & 0xFF);
                out += escape;
            } else if (*value == 0xFDD0) {
                out += "\\ufdd0\\ufdd0";
            } else {
                out.append(text.substr(i, 6));
            }
            after_high_surrogate = *value >= 0xD800 && *value <= 0xDBFF;
            // The loop adds the sixth character of the escape itself.
            i += 5;
            continue;
        }
        after_high_surrogate = false;
        if (text.substr(i).starts_with(kByteMark)) {
            out += "\\ufdd0\\ufdd0";
            i += kByteMark.size() - 1;
            continue;
        }
        out.push_back(c);
    }
    return out;
}

// A parsed string with the byte marks turned back into bytes.
std::string without_byte_marks(const std::string& text) {
    if (text.find(kByteMark) == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (!std::string_view(text).substr(i).starts_with(kByteMark)) {
            out.push_back(text[i++]);
            continue;
        }
        i += kByteMark.size();
        std::string_view rest = std::string_view(text).substr(i);
        // The doubled mark is tested first and taken whole. A real U+FDD0 followed by a real "ü"
        // arrives as mark, mark, "ü", and the "ü" is then copied as text instead of being read as
        // a byte.
        if (rest.starts_with(kByteMark)) {
            out += kByteMark;
            i += kByteMark.size();
        } else if (rest.size() >= 2 && (rest[0] == '\xC2' || rest[0] == '\xC3')) {
            // U+0080 to U+00FF take two bytes in UTF-8, led by C2 or C3. For C3 BC this gives (3
            // << 6) | 0x3C = 0xFC.
            out.push_back(static_cast<char>(((rest[0] & 0x03) << 6) | (rest[1] & 0x3F)));
            i += 2;
        } else {
            out += kByteMark;
        }
    }
    return out;
}

nlohmann::json with_bytes(nlohmann::json value) {
    if (value.is_string()) return without_byte_marks(value.get_ref<const std::string&>());
    if (value.is_array()) {
        for (auto& element : value) element = with_bytes(std::move(element));
        return value;
    }
    if (value.is_object()) {
        // Names can carry marks too, and a member's name cannot be changed in place, so the object
        // is built anew while its values are moved over.
        nlohmann::json object = nlohmann::json::object();
        for (auto& [key, member] : value.items())
            object[without_byte_marks(key)] = with_bytes(std::move(member));
        return object;
    }
    return value;
}

}  // namespace

nlohmann::json parse_json_text(std::string_view text) {
    // Only the escaped form brings odd bytes in: a raw byte that is no UTF-8 passes
    // with_byte_marks unchanged, and nlohmann then discards the text.
    auto parsed = nlohmann::json::parse(with_byte_marks(text), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return parsed;
    return with_bytes(std::move(parsed));
}

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            if (std::size_t length = utf8_sequence_length(text.substr(i))) {
                out.append(text.substr(i, length));
                i += length - 1;
            } else {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\udc%02x", static_cast<unsigned char>(c));
                out += escape;
            }
            continue;
        }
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
    // The buffer cannot run out: the longest shortest-form double, such as
    // -1.7976931348623157e+308, has 24 characters.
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
    // 72 comes as "7.2e+01", so digits "72", exponent 1 and point 2: 0.72 × 10^2. Length 2 <=
    // point 2 then gives "72.0". Zero comes as "0e+00" with point 1 and gives "0.0".
    int point = exponent + 1;

    std::string text = sign;
    // The limit of 16 puts 1e15 (point 16) out as "1000000000000000.0" and 1e16 (point 17) as
    // "1e16".
    if (length <= point && point <= 16) {  // a whole number: digits, zeros, ".0"
        text += digits + std::string(static_cast<std::size_t>(point - length), '0') + ".0";
    } else if (0 < point && point <= 16) {  // the point falls inside the digits
        text += digits.substr(0, static_cast<std::size_t>(point)) + "." +
                digits.substr(static_cast<std::size_t>(point));
    } else if (-5 < point && point <= 0) {  // 0.000ddd
        // 0.00001 has point -4 and is written "0." + "0000" + "1"; 0.000001 has point -5 and
        // becomes "1e-6".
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
    // Kept apart from the signed case, since values above the int64 maximum would come out
    // negative there.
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

// A discarded value is written as "null", just like a real null, so a caller that must tell them
// apart has to ask is_discarded first.
std::string compact_json(const nlohmann::json& value) {
    std::string out;
    append_compact(out, value);
    return out;
}

void JsonListWriter::add(std::string_view element) {
    // An element is JSON text and so not empty, which lets a size of 0 stand for "no element yet".
    const bool first = size_ == 0;
    const std::size_t needed = element.size() + (first ? 0 : 1);
    // A block is filled only up to the room it reserved, so appending does not move its text. An
    // element larger than kBlockSize gets a block of its own size.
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
        // Swapping with a temporary frees the block's memory at once; clear() could keep it.
        std::string().swap(block);
    }
    list.push_back(']');
    return list;
}

}  // namespace blanko
