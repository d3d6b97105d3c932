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
            uint64_t a, b;
            memcpy(&a, from, 8);
            memcpy(&b, from + len - 8, 8);
            memcpy(to, &a, 8);
            memcpy(to + len - 8, &b, 8);
        } else if (len >= 4) {
            uint32_t a, b;
            memcpy(&a, from, 4);
            memcpy(&b, from + len - 4, 4);
            memcpy(to, &a, 4);
            memcpy(to + len - 4, &b, 4);
        } else {
            char a = from[0], b = from[len / 2], c = from[len - 1];
            to[0] = a;
            to[len / 2] = b;
            to[len - 1] = c;
        }
    }

    std::vector<Buf> mBuffers;
    char *mCurChar;
    // The end of the current buffer; null, as mCurChar is, before the first.
    char *mCurEnd;
    int mCurBuf;
};
