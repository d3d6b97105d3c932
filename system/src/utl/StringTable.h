#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

// Stores texts end to end in large buffers that never move, so a stored text keeps its address
// for the life of the table.
class StringTable {
public:
    struct Buf {
        int size;
        char *chars;
    };

    explicit StringTable(int size);
    ~StringTable();
    StringTable(const StringTable &) = delete;
    StringTable &operator=(const StringTable &) = delete;

    const char *Add(const char *text);
    // Add of a text whose length is known: text[length] is its terminator. Inline while the
    // current buffer has room: a scene load stores a name per object.
    const char *Add(const char *text, int length) {
        int len = length + 1;
        if (len <= 0 || len > mCurEnd - mCurChar) return AddToNewBuf(text, length);
        char *copy = mCurChar;
        CopyText(copy, text, len);
        mCurChar += len;
        return copy;
    }
    void AddBuf(int size);
    void Reserve(int total);
    int Size() const;
    int UsedSize() const;

    int NumBufs() const { return (int)mBuffers.size(); }
    const Buf &GetBuf(int i) const { return mBuffers[i]; }
    int CurBuf() const { return mCurBuf; }

private:
    int UsedInCurrent() const { return int(mCurChar - mBuffers[mCurBuf].chars); }
    // Add where the current buffer is full, or there is none.
    const char *AddToNewBuf(const char *text, int length);
    void SetCurrent(int buf);
    // len bytes, 1 or more: up to 16 as two overlapping moves, not a library call.
    static void CopyText(char *to, const char *from, int len) {
        if (len > 16) {
            memcpy(to, from, (size_t)len);
        } else if (len >= 8) {
            CopyEnds<uint64_t>(to, from, len);
        } else if (len >= 4) {
            CopyEnds<uint32_t>(to, from, len);
        } else {
            char a = from[0], b = from[len / 2], c = from[len - 1];
            to[0] = a;
            to[len / 2] = b;
            to[len - 1] = c;
        }
    }
    // The first and the last word of len bytes, len at least a word: all of them.
    template <class W> static void CopyEnds(char *to, const char *from, int len) {
        W a, b;
        memcpy(&a, from, sizeof(W));
        memcpy(&b, from + len - sizeof(W), sizeof(W));
        memcpy(to, &a, sizeof(W));
        memcpy(to + len - sizeof(W), &b, sizeof(W));
    }

    std::vector<Buf> mBuffers;
    char *mCurChar;
    // The end of the current buffer; null, as mCurChar is, before the first.
    char *mCurEnd;
    int mCurBuf;
};
