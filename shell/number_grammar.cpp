// The number grammar of every numeric option, apart from the parser so that the bench tools
// built on the core can take it alone.
#include "shell/command_line.h"

bool parseNumber(const char* text, long long lo, long long hi, long long& out) {
    if (text == nullptr || *text == '\0' || (text[0] == '0' && text[1] != '\0')) return false;
    // At most 19 digits fit in a long long; the digits alone decide, no locale, sign or blank.
    long long value = 0;
    int digits = 0;
    for (const char* c = text; *c; ++c, ++digits) {
        if (*c < '0' || *c > '9' || digits == 18) return false;
        value = value * 10 + (*c - '0');
    }
    if (value < lo || value > hi) return false;
    out = value;
    return true;
}
