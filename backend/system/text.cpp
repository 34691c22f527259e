// Text helpers in the Unicode sense. Character properties and lower-casing
// come from ICU; the UTF-8 decoder is our own because its treatment of broken
// bytes has to be exactly the "maximal subpart" practice.
#include "system/text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <vector>

namespace blanko {

namespace {

constexpr char32_t kReplacement = U'\uFFFD';

// One step of decoding: the code point and how many bytes it took. An invalid
// sequence yields U+FFFD over its longest start that could still have become
// a valid character (at least the one byte where it went wrong).
struct DecodeStep {
    char32_t code_point;
    std::size_t length;
    bool valid;
};

DecodeStep decode_at(std::string_view bytes, std::size_t at) {
    auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) return {lead, 1, true};

    std::size_t width = 0;
    char32_t code_point = 0;
    // The second byte's range is narrower after some lead bytes: that is what
    // rules out overlong forms, surrogates and values beyond U+10FFFF.
    unsigned char second_low = 0x80, second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        width = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        width = 3;
        code_point = lead & 0x0F;
        if (lead == 0xE0) second_low = 0xA0;
        if (lead == 0xED) second_high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        width = 4;
        code_point = lead & 0x07;
        if (lead == 0xF0) second_low = 0x90;
        if (lead == 0xF4) second_high = 0x8F;
    } else {
        return {kReplacement, 1, false};
    }

    std::size_t length = 1;
    while (length < width) {
        if (at + length >= bytes.size()) return {kReplacement, length, false};
        auto byte = static_cast<unsigned char>(bytes[at + length]);
        unsigned char low = length == 1 ? second_low : 0x80;
        unsigned char high = length == 1 ? second_high : 0xBF;
        if (byte < low || byte > high) return {kReplacement, length, false};
        code_point = (code_point << 6) | (byte & 0x3F);
        ++length;
    }
    return {code_point, length, true};
}

bool is_white_space(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

}  // namespace

void append_utf8(std::string& out, char32_t code_point) {
    auto c = static_cast<std::uint32_t>(code_point);
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string lossy_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        auto step = decode_at(bytes, at);
        if (step.valid)
            text.append(bytes.substr(at, step.length));
        else
            append_utf8(text, kReplacement);
        at += step.length;
    }
    return text;
}

std::u32string code_points(std::string_view text) {
    std::u32string decoded;
    decoded.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        auto step = decode_at(text, at);
        decoded.push_back(step.code_point);
        at += step.length;
    }
    return decoded;
}

bool is_uppercase(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

bool is_lowercase(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

std::string_view trim_white_space(std::string_view text) {
    // The kept part runs from the first to the end of the last character that
    // is not white space; walking forwards keeps the decoding in one place.
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        auto step = decode_at(text, at);
        if (!is_white_space(step.code_point)) {
            if (begin == text.size()) begin = at;
            end = at + step.length;
        }
        at += step.length;
    }
    if (begin >= end) return text.substr(0, 0);
    return text.substr(begin, end - begin);
}

std::string to_lower_full(std::string_view text) {
    // ICU works on UTF-16: convert, lower-case with the root locale (so no
    // Turkish or Lithuanian rules, but with the final-sigma context), convert back.
    // ICU fails only on texts beyond its 32-bit lengths; those keep at least
    // the ASCII lower-casing.
    UErrorCode status = U_ZERO_ERROR;
    int32_t utf16_length = 0;
    auto input_length = static_cast<int32_t>(text.size());
    u_strFromUTF8WithSub(nullptr, 0, &utf16_length, text.data(), input_length, kReplacement,
                         nullptr, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return ascii_lower(text);
    std::vector<UChar> utf16(static_cast<std::size_t>(utf16_length) + 1);
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &utf16_length,
                         text.data(), input_length, kReplacement, nullptr, &status);
    if (U_FAILURE(status)) return ascii_lower(text);

    status = U_ZERO_ERROR;
    int32_t lower_length = u_strToLower(nullptr, 0, utf16.data(), utf16_length, "", &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return ascii_lower(text);
    std::vector<UChar> lower(static_cast<std::size_t>(lower_length) + 1);
    status = U_ZERO_ERROR;
    u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), utf16.data(), utf16_length, "",
                 &status);
    if (U_FAILURE(status)) return ascii_lower(text);

    std::string result;
    for (int32_t at = 0; at < lower_length;) {
        UChar32 c;
        U16_NEXT(lower.data(), at, lower_length, c);
        append_utf8(result, static_cast<char32_t>(c));
    }
    return result;
}

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

}  // namespace blanko
