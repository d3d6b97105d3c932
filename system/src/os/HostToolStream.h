#pragma once
#include "utl/BinStream.h"
#include "utl/Str.h"

// The receiving end of the link a development tool drives the program through: a local
// socket that only the same user can reach, in a private folder the program creates (or a
// descriptor the tool hands down). The tool sends chunks, each a little-endian 32-bit length
// and at most 16,384 bytes; the program answers each chunk it has used up with its count, a
// little-endian 32-bit number. A longer chunk is refused and the link closed. Reads wait for
// the next chunk when a request runs past the current one.
class ToolStream : public BinStream {
public:
    static constexpr int kDataSize = 16384;

    // handle: a connected descriptor from the tool, or 0 to listen on a socket of our own.
    explicit ToolStream(bool littleEndian, int handle = 0);
    virtual ~ToolStream();

    // Opens the link and prints where the tool finds it ("ToolStream socket: %s\n").
    bool Connect();
    // The socket's path; empty for a handed-down descriptor.
    const char *SocketPath() const { return mPath.c_str(); }

    virtual void Flush() {}
    virtual int Tell() { return mTell; }
    // Nothing unread: no chunk is waiting (checked without waiting).
    virtual bool Eof();
    // The link broke or refused a chunk in the middle of a read; cleared by the next link.
    virtual bool Fail() { return mFail; }

    // Throws away what is unread and closes the link: what follows a command that could not
    // be read cannot be trusted to start a command.
    void Drop();

    // Chunks received and chunks used up.
    int Counter() const { return mCounter; }
    int Acknowledged() const { return mAck; }

protected:
    virtual void ReadImpl(void *data, int bytes);
    virtual void WriteImpl(const void *data, int bytes);
    virtual void SeekImpl(int, SeekType) {}

private:
    bool Accept();
    bool NextChunk(bool wait);
    bool ReadAll(void *data, int bytes);
    void Acknowledge();
    void Disconnect();

    int mHandle;
    int mFd;
    int mListenFd;
    String mDir;
    String mPath;
    unsigned char *mBuffer;
    int mChunkSize;
    int mReadPos;
    int mTell;
    int mCounter;
    int mAck;
    bool mFail;
};
