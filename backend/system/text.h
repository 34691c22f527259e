// Text helpers in the Unicode sense, shared by reading and removal.
#pragma once

#include <string>
#include <string_view>

namespace blanko {

// Bytes as UTF-8 text: each invalid sequence (its maximal invalid part)
// becomes U+FFFD, the way file names and tool output become text.
std::string lossy_utf8(std::string_view bytes);

// Unicode's Uppercase and Lowercase properties (not only the letter categories).
bool is_uppercase(char32_t c);
bool is_lowercase(char32_t c);

// The text without White_Space characters at either end.
std::string_view trim_white_space(std::string_view text);

// Full Unicode lower-casing, independent of the locale.
std::string to_lower_full(std::string_view text);

// Only A-Z turned into a-z; every other byte unchanged.
std::string ascii_lower(std::string_view text);

// The code points of UTF-8 text; an invalid sequence counts as one U+FFFD,
// exactly as lossy_utf8 would have replaced it.
std::u32string code_points(std::string_view text);

// Appends one code point as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace blanko
