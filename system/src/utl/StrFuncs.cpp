/*
 * Text helpers that write into a caller's buffer of a given size, cutting what does not fit and
 * terminating the result.
 */
#include "utl/Fail.h"
#include "utl/Str.h"
#include <cstring>

bool StrNCopy(char *dst, const char *src, int size) {
    ORV_ASSERT_MSG(size, "n");
    if (size <= 0 || !dst) return false;
    if (!src) src = "";
    size_t len = strnlen(src, (size_t)size);
    // With size 4, "abc" has length 3 and is whole; "abcd" stops the scan at 4, is cut to 3
    // characters and gives false.
    bool whole = len < (size_t)size;
    if (!whole) len = (size_t)size - 1;
    memmove(dst, src, len);
    dst[len] = 0;
    return whole;
}

bool SearchReplace(const char *src, const char *from, const char *to, char *out, int outSize) {
    if (!out || outSize <= 0) return false;
    *out = 0;
    if (!src) return false;
    if (!to) to = "";
    int fromLen = from ? (int)strlen(from) : 0;
    int toLen = (int)strlen(to);
    int room = outSize - 1;
    char *o = out;
    bool replaced = false;
    const char *p = src;
    while (*p && room > 0) {
        // An empty `from` never matches, so the text is copied as it is. After a match the whole
        // of `from` is skipped and the inserted text is not searched again: "aaa" with "aa" to "b"
        // gives "ba".
        if (fromLen && strncmp(p, from, fromLen) == 0) {
            int n = toLen < room ? toLen : room;
            memcpy(o, to, n);
            o += n;
            room -= n;
            p += fromLen;
            replaced = true;
        } else {
            *o++ = *p++;
            room--;
        }
    }
    *o = 0;
    return replaced;
}

void RemoveSpaces(char *out, int size, const char *in) {
    ORV_ASSERT(out);
    ORV_ASSERT(in);
    ORV_ASSERT_MSG(size > 0, "len > 0");
    if (!out || size <= 0) return;
    if (!in) in = "";
    int n = 0;
    for (const char *p = in; *p && n < size - 1; p++) {
        if (*p == ' ') {
            // A run of spaces becomes one, and none before the first character.
            if (n == 0 || out[n - 1] == ' ') continue;
        }
        out[n++] = *p;
    }
    // Runs are already collapsed, so at most one trailing space is left to drop.
    if (n > 0 && out[n - 1] == ' ') n--;
    out[n] = 0;
}
