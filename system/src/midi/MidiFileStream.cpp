/*
 * Reads a whole file into a vector and serves it as the stream's buffer.
 */
#include "midi/MidiFileStream.h"
#include "utl/FileStream.h"

MidiFileStream::MidiFileStream(const char *file) : BufStream(nullptr, 0, false), mName(file), mFailed(true) {
    FileStream in(file, FileStream::kRead, false);
    if (in.Fail()) return;
    int size = in.Length();
    if (size < 0) return;
    // An empty file still gets one byte, so &mBytes[0] stays valid.
    mBytes.resize(size > 0 ? size : 1);
    if (size > 0) in.Read(&mBytes[0], size);
    if (in.Fail()) return;
    mBuffer = &mBytes[0];
    mSize = size;
    mFail = false;
    mFailed = false;
}
