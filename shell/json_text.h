// Text as a JSON string literal.
#pragma once

#include <string>
#include <string_view>

// text quoted and escaped for JSON, always valid UTF-8: quote and backslash escaped, control
// characters as \u00XX, and every maximal ill-formed byte sequence of the input (a stray
// continuation byte, a truncated or overlong sequence, a surrogate, a code point past
// U+10FFFF) replaced by one U+FFFD. A file name is just bytes, so any may come in here.
std::string jsonString(std::string_view text);
