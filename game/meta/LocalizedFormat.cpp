/*
 * Walks the text once, spending one number per placeholder: "%d/%d %s" with 3 and 5 gives "3/5
 * %s", and a null text gives an empty string.
 */
#include "game/meta/LocalizedFormat.h"
#include <cstdio>

String FormatLocalized(const char *format, std::initializer_list<int> numbers) {
    String out;
    const int *next = numbers.begin();
    for (const char *p = format ? format : ""; *p; p++) {
        if (p[0] == '%' && (p[1] == 'd' || p[1] == 'i') && next != numbers.end()) {
            char digits[16];
            snprintf(digits, sizeof digits, "%d", *next++);
            out += digits;
            p++;
        } else {
            out += *p;
        }
    }
    return out;
}
