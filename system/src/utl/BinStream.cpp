/*
 * Turns typed reads and writes into the raw transfers that a subclass supplies through ReadImpl,
 * WriteImpl and SeekImpl. On the way out WriteEndian reverses the bytes for a big-endian stream
 * and Write then scrambles them; on the way in ReadThrough unscrambles and ReadSwapped then
 * reverses. The scrambler mCrypto draws one value for each byte, so both sides must pass the same
 * bytes in the same order from the same seed.
 */
#include "utl/BinStream.h"
#include "utl/BinStreamString.h"
#include "utl/BinStreamOps.h"
#include "utl/Rand.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/Str.h"
#include "utl/Symbol.h"
#include <cstring>

// Little-endian streams pass bytes through untouched, which is only right on a little-endian host.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the host must be little-endian");

namespace {
const int kBufSize = 512;
// Symbols read through one shared buffer, so their texts stay below its size.
char gSymbolBuf[kBufSize];

// Swaps from both ends towards the middle: 12 34 56 78 becomes 78 56 34 12.
void SwapBytes(unsigned char *p, int bytes) {
    for (int i = 0, j = bytes - 1; i < j; i++, j--) {
        unsigned char c = p[i];
        p[i] = p[j];
        p[j] = c;
    }
}

// The largest size here must fit the 16-byte scratch array in WriteEndian.
bool SwappableSize(int bytes) { return bytes == 2 || bytes == 4 || bytes == 8 || bytes == 16; }
}

BinStream::BinStream(bool littleEndian)
    : mReadAt(nullptr), mReadEnd(nullptr), mLittleEndian(littleEndian), mCrypto(nullptr) {}

BinStream::~BinStream() { delete mCrypto; }

const char *BinStream::Name() const { return "<unnamed>"; }

int BinStream::ReadLimit() {
    int left = Length() - Tell();
    return left > 0 ? left : 0;
}

void BinStream::ReadThrough(void *data, int bytes) {
    ReadImpl(data, bytes);
    if (mCrypto && bytes > 0) {
        unsigned char *p = (unsigned char *)data;
        // XOR with the same sequence undoes what Write did. One draw per byte means a read of 4
        // and reads of 1 and 3 unscramble alike.
        for (int i = 0; i < bytes; i++) p[i] ^= (unsigned char)mCrypto->Int();
    }
}

void BinStream::Write(const void *data, int bytes) {
    if (!mCrypto) {
        WriteImpl(data, bytes);
        return;
    }
    // Scramble through a scratch buffer so the caller's data stay as they were.
    unsigned char scratch[kBufSize];
    const unsigned char *src = (const unsigned char *)data;
    while (bytes > 0) {
        // 1200 bytes go out as 512, 512 and 176.
        int n = bytes < kBufSize ? bytes : kBufSize;
        for (int i = 0; i < n; i++) scratch[i] = src[i] ^ (unsigned char)mCrypto->Int();
        WriteImpl(scratch, n);
        src += n;
        bytes -= n;
    }
}

void BinStream::ReadSwapped(void *data, int bytes) {
    Read(data, bytes);
    if (SwappableSize(bytes)) {
        SwapBytes((unsigned char *)data, bytes);
    } else {
        ORV_ASSERT(0);
    }
}

void BinStream::WriteEndian(const void *data, int bytes) {
    if (mLittleEndian) {
        Write(data, bytes);
        return;
    }
    if (!SwappableSize(bytes)) {
        ORV_ASSERT(0);
        Write(data, bytes);
        return;
    }
    // Reversed in a copy, so the caller's value stays as it was.
    unsigned char tmp[16];
    memcpy(tmp, data, bytes);
    SwapBytes(tmp, bytes);
    Write(tmp, bytes);
}

void BinStream::Seek(int offset, SeekType type) {
    // The scrambler's sequence cannot follow a jump.
    ORV_ASSERT(!mCrypto);
    SeekImpl(offset, type);
}

int BinStream::Length() {
    int here = Tell();
    // Goes to SeekImpl directly because Seek asserts that no scrambler is on; the position is put
    // back, so the sequence stays in step.
    SeekImpl(0, kSeekEnd);
    int len = Tell();
    SeekImpl(here, kSeekBegin);
    return len;
}

BinStream &BinStream::operator<<(const char *str) {
    ORV_ASSERT(str);
    if (!str) str = "";
    int len = (int)strlen(str);
    *this << len;
    Write(str, len);
    return *this;
}

BinStream &BinStream::operator<<(const Symbol &sym) {
    int len = (int)strlen(sym.Str());
    // ReadSymbol has room for 511 characters and the terminator.
    ORV_ASSERT_MSG(len < kBufSize, "len < BUF_SIZE");
    *this << len;
    Write(sym.Str(), len);
    return *this;
}

// The length is taken by strlen, so a text with a zero inside is written only up to it.
BinStream &BinStream::operator<<(const String &str) { return *this << str.c_str(); }

void BinStream::ReadString(char *buf, int size) {
    // A result of -1 has consumed nothing, so the slow path can start again at the length.
    if (size > 0 && buf && ReadWindowText(buf, size) >= 0) return;
    ReadLengthPrefixed(*this, buf, size, [this](char *to, int n) { Read(to, n); },
                       [this](int left) {
                           char skip[256];
                           while (left > 0) {
                               int n = left < (int)sizeof(skip) ? left : (int)sizeof(skip);
                               Read(skip, n);
                               // Without this stop, a corrupt length would keep reading a failed
                               // stream until the whole count was used up.
                               if (Fail()) break;
                               left -= n;
                           }
                       });
}

BinStream &BinStream::ReadSymbol(Symbol &sym) {
    // A longer text is cut to 511 characters, with a failure.
    ReadString(gSymbolBuf, kBufSize);
    sym = Symbol(gSymbolBuf);
    return *this;
}

BinStream &BinStream::operator>>(String &str) {
    int len = 0;
    *this >> len;
    if (len < 0) {
        str.erase();
        ORV_FAIL("Bad string length %d in %s", len, Name());
        return *this;
    }
    // A length the stream cannot hold is a corrupt record, not a huge allocation.
    if (len > 256 && len > StreamReadLimit(*this)) {
        str.erase();
        ORV_FAIL("Bad string length %d in %s", len, Name());
        return *this;
    }
    str.resize(len);
    if (len > 0) Read(&str[0], len);
    return *this;
}

void BinStream::EnableReadEncryption() {
    ORV_ASSERT(!mCrypto);
    delete mCrypto;
    mCrypto = nullptr;
    int seed = 0;
    // The seed itself is stored unscrambled, so it must be read while mCrypto is null.
    ReadEndian(&seed, 4);
    mCrypto = new Rand(seed);
}

void BinStream::DisableEncryption() {
    ORV_ASSERT(mCrypto);
    delete mCrypto;
    mCrypto = nullptr;
}
