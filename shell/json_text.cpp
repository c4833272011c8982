/*
 * Walks the bytes once from left to right: ASCII is copied or escaped, and anything higher is
 * measured by sequenceLength, then copied whole or replaced.
 */
#include "shell/json_text.h"

#include <cstdio>

namespace {

constexpr char Replacement[] = "\xEF\xBF\xBD"; // U+FFFD

// Length of the sequence a lead byte starts and the range of its first continuation byte,
// which excludes overlong forms, surrogates and code points past U+10FFFF. 0: not a lead byte.
int sequenceLength(unsigned char lead, unsigned char& low, unsigned char& high) {
    low = 0x80;
    high = 0xBF;
    // C0 and C1 could only start overlong forms, so they fall through to 0, as do continuation
    // bytes and F5 to FF.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

} // namespace

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        unsigned char low, high;
        const int length = sequenceLength(c, low, high);
        // Counts the lead byte already, so i advances even past a stray byte.
        std::size_t taken = 1;
        while (length != 0 && static_cast<int>(taken) < length && i + taken < text.size()) {
            const unsigned char next = static_cast<unsigned char>(text[i + taken]);
            // The offending byte is not taken and is read again as a possible lead: E2 82 41 gives
            // one U+FFFD, then A.
            if (next < low || next > high) break;
            // Only the first continuation byte has a narrowed range.
            low = 0x80;
            high = 0xBF;
            ++taken;
        }
        if (length != 0 && static_cast<int>(taken) == length)
            out.append(text.substr(i, taken));
        else
            out += Replacement;
        i += taken;
    }
    return out + "\"";
}
