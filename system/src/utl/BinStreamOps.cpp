/*
 * Checks element counts read from a stream against the bytes left.
 */
#include "utl/BinStreamOps.h"
#include "utl/Fail.h"
#include "utl/ChunkStream.h"
#include "utl/MakeString.h"

int StreamReadLimit(BinStream &s) { return s.ReadLimit(); }

int ReadCount(BinStream &s) {
    int n = 0;
    s >> n;
    // A zero count skips the limit query.
    if (n == 0) return 0;
    int limit = StreamReadLimit(s);
    if (n < 0 || n > limit) {
        DebugFail(MakeString("Bad count %d in %s (%d bytes left)", n, s.Name(), limit));
        return 0;
    }
    return n;
}
