#pragma once
#include "utl/Symbol.h"
#include <cstdint>
#include <cstring>

class Rand;
class String;

// The binary stream under every Save and Load. Numbers go in the stream's byte order;
// texts and symbols as an int32 length and the characters.
class BinStream {
public:
    enum SeekType { kSeekBegin = 0, kSeekCur = 1, kSeekEnd = 2 };

    BinStream(bool littleEndian);
    virtual ~BinStream();
    virtual void Flush() = 0;
    virtual int Tell() = 0;
    virtual bool Eof() = 0;
    virtual bool Fail() = 0;
    virtual const char *Name() const;

    // Reads served from the window of bytes a stream may keep open are copied inline; any
    // other goes to the stream.
    void Read(void *data, int bytes) {
        if (!mCrypto && bytes > 0 && bytes <= mReadEnd - mReadAt) {
            memcpy(data, mReadAt, bytes);
            mReadAt += bytes;
            return;
        }
        ReadThrough(data, bytes);
    }
    void Write(const void *data, int bytes);
    void ReadEndian(void *data, int bytes) {
        if (mLittleEndian) {
            Read(data, bytes);
            return;
        }
        ReadSwapped(data, bytes);
    }
    void WriteEndian(const void *data, int bytes);
    void Seek(int offset, SeekType type);
    int Length();
    bool LittleEndian() const { return mLittleEndian; }

    // Reads a length-prefixed text into buf (size bytes with the terminator).
    void ReadString(char *buf, int size);
    // ReadString of a text that lies whole in the read window and fits: nothing can fail, so
    // it is copied inline, and its length returned. -1, with nothing read, for any other.
    int ReadWindowText(char *buf, int size) {
        if (mCrypto || mReadEnd - mReadAt < 4) return -1;
        uint32_t word;
        memcpy(&word, mReadAt, 4);
        if (!mLittleEndian) word = __builtin_bswap32(word);
        int len = (int)word;
        if (len < 0 || len >= size || len > mReadEnd - mReadAt - 4) return -1;
        if (len <= 16 && size >= 17 && mReadEnd - mReadAt >= 20) {
            // A short text in two word moves; the bytes past it are overwritten or unused.
            memcpy(buf, mReadAt + 4, 16);
        } else {
            memcpy(buf, mReadAt + 4, (size_t)len);
        }
        buf[len] = 0;
        mReadAt += 4 + len;
        return len;
    }
    // Where in the window the next read starts; null without one. The bytes before it, back
    // to where the window opened, are the ones read from it.
    const char *WindowAt() const { return mReadAt; }
    // Bytes open in the read window are bytes still to come: the stream is not at its end.
    bool WindowHasBytes() const { return mReadAt < mReadEnd; }
    // Reads the next bytes when they lie in the read window and equal `bytes`; false, with
    // nothing read, otherwise.
    bool SkipWindowBytes(const void *bytes, int n) {
        if (mCrypto || n > mReadEnd - mReadAt || !SameBytes(mReadAt, bytes, n)) return false;
        mReadAt += n;
        return true;
    }
    void EnableReadEncryption();
    void DisableEncryption();
    bool Crypting() const { return mCrypto != nullptr; }

    BinStream &operator<<(const char *str);
    BinStream &operator<<(const Symbol &sym);
    BinStream &operator<<(const String &str);
    // An empty symbol (a type left unset, say) whole in the window is read inline.
    BinStream &operator>>(Symbol &sym) {
        static const char kNoText[4] = {0, 0, 0, 0};
        if (SkipWindowBytes(kNoText, 4)) {
            sym = Symbol();
            return *this;
        }
        return ReadSymbol(sym);
    }
    BinStream &operator>>(String &str);

#define BS_BYTE(T)                                                  \
    BinStream &operator<<(T x) { Write(&x, 1); return *this; }    \
    BinStream &operator>>(T &x) { Read(&x, 1); return *this; }
#define BS_ENDIAN(T)                                                      \
    BinStream &operator<<(T x) { WriteEndian(&x, sizeof(T)); return *this; } \
    BinStream &operator>>(T &x) { ReadEndian(&x, sizeof(T)); return *this; }
    BS_BYTE(char)
    BS_BYTE(signed char)
    BS_BYTE(unsigned char)
    BS_ENDIAN(short)
    BS_ENDIAN(unsigned short)
    BS_ENDIAN(int)
    BS_ENDIAN(unsigned int)
    BS_ENDIAN(float)
    BS_ENDIAN(int64_t)
    BS_ENDIAN(uint64_t)
    BS_ENDIAN(double)
#undef BS_BYTE
#undef BS_ENDIAN
    BinStream &operator<<(bool b) { unsigned char c = b ? 1 : 0; Write(&c, 1); return *this; }
    BinStream &operator>>(bool &b) { unsigned char c = 0; Read(&c, 1); b = c != 0; return *this; }

    // What a record may still read: the bytes left in the stream.
    virtual int ReadLimit();

protected:
    virtual void ReadImpl(void *data, int bytes) = 0;
    virtual void WriteImpl(const void *data, int bytes) = 0;
    virtual void SeekImpl(int offset, SeekType type) = 0;

    // A stream that holds its next bytes in memory opens them as [mReadAt, mReadEnd): each
    // read taken from there moves mReadAt on, and the stream reads its place back from it.
    // Both stay null while nothing is open.
    const char *mReadAt;
    const char *mReadEnd;
    bool mLittleEndian;
    Rand *mCrypto;

private:
    // memcmp(a, b, n) == 0, inline for up to sixteen bytes as two words from each end, which
    // may overlap: a short record (a class name and its length) is compared without a call.
    static bool SameBytes(const void *a, const void *b, int n) {
        const char *x = (const char *)a, *y = (const char *)b;
        if (n >= 8 && n <= 16) return SameEnds<uint64_t>(x, y, n);
        if (n >= 4 && n < 8) return SameEnds<uint32_t>(x, y, n);
        return n <= 0 || memcmp(x, y, (size_t)n) == 0;
    }
    // Whether the first and the last word of n bytes, n at least a word, match.
    template <class W> static bool SameEnds(const char *x, const char *y, int n) {
        W x0, y0, x1, y1;
        memcpy(&x0, x, sizeof(W));
        memcpy(&y0, y, sizeof(W));
        memcpy(&x1, x + n - sizeof(W), sizeof(W));
        memcpy(&y1, y + n - sizeof(W), sizeof(W));
        return ((x0 ^ y0) | (x1 ^ y1)) == 0;
    }

    BinStream &ReadSymbol(Symbol &sym);
    void ReadThrough(void *data, int bytes);
    void ReadSwapped(void *data, int bytes);
};
