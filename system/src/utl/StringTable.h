#pragma once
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
    // Add of a text whose length is known: text[length] is its terminator.
    const char *Add(const char *text, int length);
    void AddBuf(int size);
    void Reserve(int total);
    int Size() const;
    int UsedSize() const;

    int NumBufs() const { return (int)mBuffers.size(); }
    const Buf &GetBuf(int i) const { return mBuffers[i]; }
    int CurBuf() const { return mCurBuf; }

private:
    int UsedInCurrent() const { return int(mCurChar - mBuffers[mCurBuf].chars); }

    std::vector<Buf> mBuffers;
    char *mCurChar;
    int mCurBuf;
};
