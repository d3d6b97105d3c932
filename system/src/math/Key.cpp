/*
 * Reads the count stored ahead of a track's keys and turns an impossible one into 0.
 */
#include "math/Key.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"

int ReadKeyCount(BinStream &bs, int minBytes) {
    int n = 0;
    bs >> n;
    if (bs.Fail() || n == 0) return 0;
    int limit = StreamReadLimit(bs);
    // Dividing the limit avoids the overflow that n * minBytes could give.
    if (n < 0 || n > limit / minBytes) {
        DebugFail(MakeString("Bad key count %d in %s (%d bytes left)", n, bs.Name(), limit));
        return 0;
    }
    return n;
}
