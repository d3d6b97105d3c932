#pragma once
#include "utl/Rand.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/BinStream.h"
#include "utl/BinStreamString.h"
#include "utl/Symbol.h"
#include <cstdint>
#include <cstring>
#include <memory>

// The longest name a node record may hold.
constexpr int kDtbNameChars = 511;
// The longest text a string record may hold.
constexpr int kDtbTextChars = 2047;
// Where text, variable and function names and object records are read to. A record cut short
// by the end of the data keeps what the buffer held past what was read (scrambled), which a
// failure text may show, so a memory read leaves in it what a stream read would.
extern char gDtbText[kDtbTextChars + 1];

// The cached script form read from memory: the rest of a scrambled stream, read a window at a
// time and descrambled in bulk just before it is read, while it is in the cache, with the
// reading operations of BinStream. Running off the end behaves as a memory stream does: what is
// left is copied, the stream fails, and the bytes not read are still XORed with the draws a
// scrambled stream would have used on them.
class DtbMemReader {
public:
    // The next left bytes of bs are scrambled with crypto's draws from here on; crypto itself
    // is not advanced.
    DtbMemReader(BinStream &bs, int left, const char *name, const Rand &crypto)
        : mBuffer(new unsigned char[kWindow + kSlack]), mData(mBuffer.get()), mSize(0), mPos(0), mBase(0),
          mLeft(left > 0 ? left : 0), mFail(false), mName(name), mCrypto(crypto), mStream(bs) {
        memset(mBuffer.get() + kWindow, 0, kSlack);
    }
    DtbMemReader(const DtbMemReader &) = delete;
    DtbMemReader &operator=(const DtbMemReader &) = delete;

    bool Fail() const { return mFail; }
    const char *Name() const { return mName; }
    // The bytes taken up to the end of the data.
    int Used() const { return mBase + mPos; }

    DtbMemReader &operator>>(unsigned char &x) { return Get(x); }
    DtbMemReader &operator>>(short &x) { return Get(x); }
    DtbMemReader &operator>>(int &x) { return Get(x); }
    DtbMemReader &operator>>(float &x) { return Get(x); }

    // As BinStream::ReadString: a length, then the characters into buf of size bytes.
    void ReadString(char *buf, int size) {
        ReadLengthPrefixed(*this, buf, size, [this](char *to, int n) { Take(to, n); },
                           [this](int n) { Skip(n); });
    }

    // The kind word of the next record and the word after it, when the window holds both;
    // nothing is taken. The window then holds a whole name record too, if one is next.
    bool Peek(int &kind, int &word) {
        const int kAhead = 2 * (int)sizeof(int) + kDtbNameChars + 1;
        if (__builtin_expect(mSize - mPos < kAhead, 0)) {
            if (mLeft > 0) Fill();
            if (mSize - mPos < 2 * (int)sizeof(int)) return false;
        }
        memcpy(&kind, mData + mPos, sizeof(int));
        memcpy(&word, mData + mPos + sizeof(int), sizeof(int));
        return true;
    }
    // Past bytes already looked at with Peek.
    void Advance(int bytes) { mPos += bytes; }

    // After Peek found a name record of len bytes next: its interned text, when the window holds
    // the whole record and len is one a record may hold (below size); else null and nothing read.
    const char *TakeSymbolRecord(int len, char *buf, int size) {
        const char *text = TakeTextRecord(len, size);
        return text ? Intern(text, len, buf) : nullptr;
    }
    // After Peek found a record of a text of len bytes next: the text where it lies in the
    // window, when the window holds the whole record and len is below size; else null and
    // nothing read.
    const char *TakeTextRecord(int len, int size) {
        if (len < 0 || len >= size || len > mSize - mPos - 2 * (int)sizeof(int)) return nullptr;
        const char *text = (const char *)mData + mPos + 2 * sizeof(int);
        mPos += 2 * (int)sizeof(int) + len;
        return text;
    }
    // The next bytes where they lie, when the window holds them all; else null. Nothing is taken.
    const unsigned char *PeekWhole(int bytes) {
        Ensure(bytes);
        return mSize - mPos < bytes ? nullptr : mData + mPos;
    }

    // ReadString, then the text's symbol; the same names recur through a file, so each is
    // interned once a read and found again by its bytes, which are hashed and compared where
    // they lie. A slot keeps a name's first 16 bytes, so most names compare in two words.
    const char *ReadSymbol(char *buf, int size) {
        Ensure((int)sizeof(int) + size);
        int len = 0;
        if (mSize - mPos < (int)sizeof(int)) return ReadSymbolSlow(buf, size);
        memcpy(&len, mData + mPos, sizeof(int));
        if (len < 0 || len >= size || len > mSize - mPos - (int)sizeof(int)) return ReadSymbolSlow(buf, size);
        const char *text = (const char *)mData + mPos + sizeof(int);
        mPos += (int)sizeof(int) + len;
        return Intern(text, len, buf);
    }
private:
    // The symbol of len bytes of text in the window, through buf (at least len + 1 bytes).
    const char *Intern(const char *text, int len, char *buf) {
        uint64_t head[2];
        Named &slot = mNamed[Hash(text, len, head) & (kNamedSlots - 1)];
        if (slot.text && slot.len == len && slot.head[0] == head[0] && slot.head[1] == head[1] &&
            (len <= 16 || memcmp(slot.text + 16, text + 16, len - 16) == 0))
            return slot.text;
        memcpy(buf, text, len);
        buf[len] = 0;
        const char *interned = Symbol(buf).Str();
        // A text with a zero inside is its part before the zero, which is shorter than len.
        if (!memchr(text, 0, len)) slot = {interned, len, {head[0], head[1]}};
        return interned;
    }
    struct Named {
        const char *text;
        int len;
        // The text's first 16 bytes, zero past its end.
        uint64_t head[2];
    };
    static constexpr int kNamedSlots = 1024;
    // Far more than any one value, so that a value always lies whole in the window, and small
    // enough that the window stays in the first-level cache from its copy, through its
    // descrambling, to its reading.
    static constexpr int kWindow = 8 << 10;
    // Bytes past the window, so that a word of a name's last bytes is read whole wherever the
    // name lies; they are zero, though the bytes read past a name are masked off.
    static constexpr int kSlack = 8;

    // At least bytes ready past the position, as far as the stream has them.
    void Ensure(int bytes) {
        if (__builtin_expect(mSize - mPos < bytes, 0) && mLeft > 0) Fill();
    }
    // What is left of the window moves to its start, and the rest of it is read and descrambled.
    [[gnu::noinline]] void Fill() {
        int keep = mSize - mPos;
        memmove(mBuffer.get(), mBuffer.get() + mPos, keep);
        mBase += mPos;
        mPos = 0;
        int n = kWindow - keep < mLeft ? kWindow - keep : mLeft;
        mStream.Read(mBuffer.get() + keep, n);
        mCrypto.XorBytes(mBuffer.get() + keep, n);
        mSize = keep + n;
        mLeft -= n;
    }

    [[gnu::noinline]] const char *ReadSymbolSlow(char *buf, int size) {
        ReadString(buf, size);
        return Symbol(buf).Str();
    }
    // The eight bytes of text at i, zero past len: a word read whole (the window's slack
    // holds what lies past its end) and masked where the text ends inside it.
    uint64_t Word(const char *text, int i, int len) const {
        uint64_t w = 0;
        int rest = len - i;
        if (rest >= 8) {
            memcpy(&w, text + i, 8);
        } else if (rest > 0) {
            if (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
                memcpy(&w, text + i, 8);
                w &= ~0ull >> (64 - 8 * rest);
            } else {
                for (int j = 0; j < rest; j++) w |= (uint64_t)(unsigned char)text[i + j] << (8 * j);
            }
        }
        return w;
    }
    // Eight bytes at a time; the first 16 go to head.
    uint32_t Hash(const char *text, int len, uint64_t head[2]) const {
        head[0] = Word(text, 0, len);
        head[1] = Word(text, 8, len);
        uint64_t h = (uint64_t)len * 0x9E3779B97F4A7C15ull;
        h = (h ^ head[0]) * 0xFF51AFD7ED558CCDull;
        h = (h ^ head[1]) * 0xFF51AFD7ED558CCDull;
        for (int i = 16; i < len; i += 8) h = (h ^ Word(text, i, len)) * 0xFF51AFD7ED558CCDull;
        return (uint32_t)(h >> 32) ^ (uint32_t)h;
    }
    // A whole value in one copy of its size, so it is read back from one store.
    template <class T> DtbMemReader &Get(T &x) {
        if (mSize - mPos < (int)sizeof(T)) return Take(&x, sizeof(T));
        memcpy(&x, mData + mPos, sizeof(T));
        mPos += sizeof(T);
        return *this;
    }
    [[gnu::noinline]] DtbMemReader &Take(void *out, int bytes) {
        Ensure(bytes);
        int left = mSize - mPos;
        int n = bytes < left ? bytes : left;
        if (n > 0) memcpy(out, mData + mPos, n);
        mPos += n;
        if (n < bytes) {
            mFail = true;
            mCrypto.XorBytes((unsigned char *)out + n, bytes - n);
        }
        return *this;
    }
    // What a stream skipping in pieces does: past the end, one more piece is drawn for.
    void Skip(int bytes) {
        const int kPiece = 256;
        unsigned char scratch[kPiece];
        while (bytes > 0) {
            int n = bytes < kPiece ? bytes : kPiece;
            Ensure(n);
            if (n <= mSize - mPos) {
                mPos += n;
            } else {
                Take(scratch, n);
                return;
            }
            bytes -= n;
        }
    }

    std::unique_ptr<unsigned char[]> mBuffer;
    // The window: mSize descrambled bytes, mBase of the stream's before them.
    const unsigned char *mData;
    int mSize;
    int mPos;
    int mBase;
    // Bytes of the stream not yet read into the window.
    int mLeft;
    bool mFail;
    const char *mName;
    RandByteStream mCrypto;
    BinStream &mStream;
    Named mNamed[kNamedSlots] = {};
};

class DataArray;
// The presence byte and the array record, from a stream or a DtbMemReader.
template <class In> void DataReadArrayRecord(In &in, DataArray *&a);
