#pragma once
#include "utl/Fail.h"
#include "utl/MakeString.h"

// A length, then that many characters into buf of size bytes with the terminator. A text that
// does not fit is cut to what fits and the rest skipped, with a failure, so a bad length never
// writes past the caller's buffer. The reader gives >> int, Name(), take(buf, n) and skip(n).
template <class Reader, class Take, class Skip>
void ReadLengthPrefixed(Reader &r, char *buf, int size, Take take, Skip skip) {
    ORV_ASSERT(buf && size > 0);
    if (!buf || size <= 0) return;
    int len = 0;
    r >> len;
    if (len < 0) {
        buf[0] = 0;
        ORV_FAIL("Bad string length %d in %s", len, r.Name());
        return;
    }
    if (len >= size) {
        buf[0] = 0;
        // In a wider type: a length of INT_MAX is only one more bad length.
        ORV_FAIL("String chars %lld > %d", (long long)len + 1, size);
        take(buf, size - 1);
        buf[size - 1] = 0;
        skip(len - (size - 1));
        return;
    }
    take(buf, len);
    buf[len] = 0;
}
