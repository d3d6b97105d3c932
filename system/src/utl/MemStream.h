#pragma once
#include "utl/BinStream.h"
#include "utl/StlAlloc.h"
#include <vector>

// A binary stream over a growable buffer that it owns.
class MemStream : public BinStream {
public:
    MemStream(bool littleEndian = true);
    virtual ~MemStream() {}
    virtual void Flush() {}
    virtual int Tell() { return mTell; }
    virtual bool Eof() { return mTell == (int)mData.size(); }
    virtual bool Fail() { return mFail; }

    // Appends `bytes` read from `src` (through its Read, so its scrambling applies) at the position.
    void WriteStream(BinStream &src, int bytes);
    void SetLittleEndian(bool b) { mLittleEndian = b; }
    // Empties the buffer (keeping its capacity) and clears a failure.
    void Clear();
    const char *Buffer() const { return mData.data(); }
    int BufferSize() const { return (int)mData.size(); }
    int Capacity() const { return (int)mData.capacity(); }

protected:
    virtual void ReadImpl(void *data, int bytes);
    virtual void WriteImpl(const void *data, int bytes);
    virtual void SeekImpl(int offset, SeekType type);
    // Makes room for the bytes up to `end`; false when that cannot be.
    bool Grow(long long end);

    bool mFail;
    int mTell;
    std::vector<char, StlNodeAlloc<char>> mData;
};
