#include "utl/Compress.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include <climits>
#include <cstring>
#include <zlib.h>

void *ZAlloc(void *, unsigned items, unsigned size) {
    unsigned long long bytes = (unsigned long long)items * size;
    if (bytes > INT_MAX) return Z_NULL;
    return MemAlloc((int)bytes, "zlib", 0);
}

void ZFree(void *, void *p) { MemFree(p); }

namespace {

void InitStream(z_stream &s) {
    memset(&s, 0, sizeof(s));
    s.zalloc = ZAlloc;
    s.zfree = ZFree;
    s.opaque = Z_NULL;
}

// A failure of the debug configuration; the final one only answers false.
bool InflateFailed(int code) {
#ifdef ORV_DEBUG
    DebugFail(MakeString("Inflate error: %d", code));
#endif
    return false;
}

// The end of one inflation: a whole stream, all input used.
bool FinishInflate(z_stream &s, int ret, int &dstLen) {
    dstLen = (int)s.total_out;
    int left = (int)s.avail_in;
    int end = inflateEnd(&s);
    ORV_ASSERT_MSG(end == Z_OK, "inflateEnd(&s) == Z_OK");
    (void)end;
    if (ret != Z_STREAM_END) return InflateFailed(ret == Z_OK ? Z_BUF_ERROR : ret);
    if (left != 0) {
        ORV_ASSERT_MSG(left == 0, "s.avail_in == 0");
        return false;
    }
    return true;
}

}

int CompressBound(int srcLen) {
    if (srcLen < 0) return 0;
    // deflateBound of a stream set up as CompressMem sets it up; the margin covers the empty stream.
    z_stream s;
    InitStream(s);
    if (deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK)
        return (int)compressBound((uLong)srcLen) + 64;
    uLong bound = deflateBound(&s, (uLong)srcLen);
    deflateEnd(&s);
    return bound + 64 > (uLong)INT_MAX ? INT_MAX : (int)bound + 64;
}

bool CompressMem(const void *src, int srcLen, void *dst, int &dstLen) {
    z_stream s;
    InitStream(s);
    int room = dstLen;
    dstLen = 0;
    int init = deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY);
    ORV_ASSERT(init == Z_OK);
    if (init != Z_OK || srcLen < 0 || room < 0) return false;
    s.next_in = (Bytef *)src;
    s.avail_in = (uInt)srcLen;
    s.next_out = (Bytef *)dst;
    s.avail_out = (uInt)room;
    int ret = deflate(&s, Z_FINISH);
    int out = (int)s.total_out;
    deflateEnd(&s);
    if (ret != Z_STREAM_END) return false;
    dstLen = out;
    return true;
}

bool DecompressMem(const void *src, int srcLen, void *dst, int &dstLen) {
    int room = dstLen;
    dstLen = 0;
    if (srcLen < 0 || room < 0) return InflateFailed(Z_DATA_ERROR);
    z_stream s;
    InitStream(s);
    int init = inflateInit2(&s, -MAX_WBITS);
    ORV_ASSERT(init == Z_OK);
    if (init != Z_OK) return InflateFailed(init);
    s.next_in = (Bytef *)src;
    s.avail_in = (uInt)srcLen;
    s.next_out = (Bytef *)dst;
    s.avail_out = (uInt)room;
    int ret = inflate(&s, Z_NO_FLUSH);
    return FinishInflate(s, ret, dstLen);
}

bool DecompressInPlace(void *buf, int bufSize, int srcOffset, int srcLen, int &dstLen) {
    dstLen = 0;
    if (bufSize < 0 || srcOffset < 0 || srcLen < 0 || srcOffset > bufSize || srcLen > bufSize - srcOffset)
        return InflateFailed(Z_DATA_ERROR);
    unsigned char *base = (unsigned char *)buf;
    unsigned char *end = base + bufSize;
    z_stream s;
    InitStream(s);
    int init = inflateInit2(&s, -MAX_WBITS);
    ORV_ASSERT(init == Z_OK);
    if (init != Z_OK) return InflateFailed(init);
    s.next_in = base + srcOffset;
    s.avail_in = (uInt)srcLen;
    s.next_out = base;
    unsigned char *scratch = nullptr;
    int ret = Z_OK;
    for (;;) {
        // While the input still lies in the buffer, output may go up to its first unread byte.
        unsigned char *limit = (!scratch && s.avail_in > 0 && s.next_in < end) ? s.next_in : end;
        if (limit <= s.next_out && limit != end) {
            // Rare: the output caught up with the input. Move what is left out of the way.
            scratch = (unsigned char *)MemAllocTemp((int)s.avail_in, "ChunkStreamBuf");
            if (!scratch) {
                ret = Z_MEM_ERROR;
                break;
            }
            memcpy(scratch, s.next_in, s.avail_in);
            s.next_in = scratch;
            continue;
        }
        // With the room used up inflate can still take the end of the stream.
        s.avail_out = limit > s.next_out ? (uInt)(limit - s.next_out) : 0;
        ret = inflate(&s, Z_NO_FLUSH);
        if (ret != Z_OK) break;
    }
    if (scratch) MemFree(scratch);
    return FinishInflate(s, ret, dstLen);
}
