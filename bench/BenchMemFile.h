#pragma once
// A file over a string, for writing a whole chunk-stream file into memory through the real
// writer; the benchmarks read it back through BufFile.
#include "os/File.h"
#include <cstring>
#include <string>

class BenchMemFile : public File {
public:
    explicit BenchMemFile(std::string *out) : mOut(out) {}
    int Read(void *, int) override { return 0; }
    bool ReadAsync(void *, int) override { return false; }
    int Write(const void *buf, int bytes) override {
        if ((size_t)mPos + bytes > mOut->size()) mOut->resize(mPos + bytes);
        memcpy(&(*mOut)[mPos], buf, bytes);
        mPos += bytes;
        return bytes;
    }
    int Seek(int offset, int) override { return mPos = offset; }
    int Tell() override { return mPos; }
    void Flush() override {}
    bool Eof() override { return false; }
    bool Fail() override { return false; }
    int Size() override { return (int)mOut->size(); }
    int UncompressedSize() override { return 0; }
    bool ReadDone(int &bytes) override {
        bytes = 0;
        return true;
    }

private:
    std::string *mOut;
    int mPos = 0;
};
