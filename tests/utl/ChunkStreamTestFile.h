#pragma once
// A file over memory for stream and loader tests: reads can be made to take several polls (a
// slow disc), writes can be cut short (a full disc).
#include "os/File.h"
#include <cstring>
#include <functional>
#include <string>

class MemTestFile : public File {
public:
    explicit MemTestFile(std::string *data) : mData(data) {}

    // Each read reports done only after `polls` further ReadDone calls; `onPoll` runs on each.
    void SetSlow(int polls, std::function<void()> onPoll = nullptr) {
        mDelay = polls;
        mOnPoll = onPoll;
    }
    // Writes stop after this many bytes in all.
    void SetWriteLimit(long long bytes) { mWriteLimit = bytes; }
    int ReadsStarted() const { return mReads; }

    virtual int Read(void *buf, int bytes) {
        ReadAsync(buf, bytes);
        return mLast;
    }
    virtual bool ReadAsync(void *buf, int bytes) {
        int left = (int)mData->size() - mPos;
        int n = bytes < left ? bytes : left;
        if (n < 0) n = 0;
        memcpy(buf, mData->data() + mPos, n);
        mPos += n;
        mLast = n;
        mPending = mDelay;
        mReads++;
        return true;
    }
    virtual int Write(const void *buf, int bytes) {
        long long room = mWriteLimit - mWritten;
        int n = room < bytes ? (int)(room < 0 ? 0 : room) : bytes;
        if ((size_t)mPos + n > mData->size()) mData->resize(mPos + n);
        memcpy(&(*mData)[mPos], buf, n);
        mPos += n;
        mWritten += n;
        return n;
    }
    virtual int Seek(int offset, int type) {
        long long base = type == FILE_SEEK_CUR ? mPos : type == FILE_SEEK_END ? (long long)mData->size() : 0;
        long long to = base + offset;
        if (to < 0) return -1;
        mPos = (int)to;
        return mPos;
    }
    virtual int Tell() { return mPos; }
    virtual void Flush() {}
    virtual bool Eof() { return mPos >= (int)mData->size(); }
    virtual bool Fail() { return false; }
    virtual int Size() { return (int)mData->size(); }
    virtual int UncompressedSize() { return 0; }
    virtual bool ReadDone(int &bytes) {
        bytes = mPending > 0 ? 0 : mLast;
        if (mOnPoll) mOnPoll();
        if (mPending > 0) {
            mPending--;
            return false;
        }
        return true;
    }

private:
    std::string *mData;
    int mPos = 0;
    int mLast = 0;
    int mDelay = 0;
    int mPending = 0;
    int mReads = 0;
    long long mWriteLimit = 1LL << 40;
    long long mWritten = 0;
    std::function<void()> mOnPoll;
};
