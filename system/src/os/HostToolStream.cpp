/*
 * Receives length-prefixed chunks over a local socket and serves them as a byte stream. Connect
 * either adopts the descriptor given to the constructor or starts listening; in the second case
 * the peer is let in later, by Eof. Eof and ReadImpl both fetch through NextChunk, which refills
 * mBuffer only once the chunk before is used up, so mReadPos and mChunkSize describe the one chunk
 * held. Callers should find Eof false before they start a read, because a read itself does not
 * accept a peer.
 */
#include "os/HostToolStream.h"
#include "os/Debug.h"
#include "platform/ee/Kernel.h"
#include "utl/Mem.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

uint32_t Le32(const unsigned char *b) {
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

// A positive result also covers a peer that has hung up: poll reports that as an event, and the
// read that follows finds the end and disconnects.
bool Readable(int fd, int timeoutMs) {
    struct pollfd p = {fd, POLLIN, 0};
    int r;
    do {
        r = poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

}

ToolStream::ToolStream(bool littleEndian, int handle)
    : BinStream(littleEndian), mHandle(handle), mFd(-1), mListenFd(-1), mBuffer(nullptr),
      mChunkSize(0), mReadPos(0), mTell(0), mCounter(0), mAck(0), mFail(false) {
    mBuffer = (unsigned char *)MemAlloc(kDataSize, "ToolStream buf", 64);
}

ToolStream::~ToolStream() {
    Disconnect();
    if (mListenFd >= 0) close(mListenFd);
    // The socket file goes before its folder, since rmdir removes only an empty one.
    if (mPath.length()) unlink(mPath.c_str());
    if (mDir.length()) rmdir(mDir.c_str());
    MemFree(mBuffer);
}

bool ToolStream::Connect() {
    FlushCache(0);
    mChunkSize = mReadPos = mTell = 0;
    mCounter = mAck = 0;
    mFail = false;
    if (mHandle > 0) {
        mFd = mHandle;
        fcntl(mFd, F_SETFD, FD_CLOEXEC);
        TheDebug << MakeString("ToolStream handle: %d\n", mFd);
        return true;
    }
    // A folder only this user can enter keeps everyone else away from the socket.
    const char *tmp = getenv("TMPDIR");
    String dir = MakeString("%s/orv-tool-XXXXXX", tmp && *tmp ? tmp : "/tmp");
    char *made = mkdtemp(&dir[0]);
    if (!made) {
        TheDebug.Notify(MakeString("ToolStream: couldn't make a private folder: %s", strerror(errno)));
        return false;
    }
    mDir = made;
    mPath = MakeString("%s/link", mDir.c_str());
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    if (mPath.length() >= sizeof(addr.sun_path)) {
        TheDebug.Notify(MakeString("ToolStream: socket path too long: %s", mPath.c_str()));
        // Emptied so that the destructor does not unlink a file that was never bound; mDir stays,
        // for the folder exists and must be removed.
        mPath = "";
        return false;
    }
    strcpy(addr.sun_path, mPath.c_str());
    // Only the listening socket is non-blocking, so Accept returns at once when nobody has called;
    // the accepted one blocks, which the reads rely on.
    mListenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (mListenFd < 0 || bind(mListenFd, (struct sockaddr *)&addr, sizeof(addr)) != 0 ||
        chmod(mPath.c_str(), 0600) != 0 || listen(mListenFd, 1) != 0) {
        TheDebug.Notify(MakeString("ToolStream: couldn't listen on %s: %s", mPath.c_str(), strerror(errno)));
        if (mListenFd >= 0) close(mListenFd);
        mListenFd = -1;
        return false;
    }
    TheDebug << MakeString("ToolStream socket: %s\n", mPath.c_str());
    return true;
}

bool ToolStream::Accept() {
    if (mFd >= 0) return true;
    if (mListenFd < 0) return false;
    int fd = accept4(mListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return false;
    // The folder already keeps others out; a peer of another user is refused all the same.
    struct ucred cred;
    socklen_t len = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
        close(fd);
        return false;
    }
    mFd = fd;
    mChunkSize = mReadPos = 0;
    mFail = false;
    return true;
}

void ToolStream::Disconnect() {
    // A handed-down descriptor is ours to close too: the tool keeps its own end.
    if (mFd >= 0) close(mFd);
    mFd = -1;
    mChunkSize = mReadPos = 0;
}

void ToolStream::Drop() {
    Disconnect();
    mFail = false;
}

bool ToolStream::ReadAll(void *data, int bytes) {
    unsigned char *p = (unsigned char *)data;
    while (bytes > 0) {
        ssize_t n = read(mFd, p, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        bytes -= (int)n;
    }
    return true;
}

void ToolStream::Acknowledge() {
    mAck = mCounter;
    if (mFd < 0) return;
    unsigned char b[4] = {(unsigned char)mAck, (unsigned char)(mAck >> 8), (unsigned char)(mAck >> 16),
                          (unsigned char)(mAck >> 24)};
    // MSG_NOSIGNAL turns a write to a closed peer into an error here rather than a SIGPIPE, which
    // by default would end the program.
    if (send(mFd, b, 4, MSG_NOSIGNAL) != 4) Disconnect();
}

// The next chunk into the data area, the current one being used up.
bool ToolStream::NextChunk(bool wait) {
    for (;;) {
        // A waiting read gives up when the link is gone: the bytes of a new peer would not
        // continue the command being read. Only the check without waiting may accept.
        if (mFd < 0 && (wait || !Accept())) return false;
        if (!wait && !Readable(mFd, 0)) return false;
        unsigned char header[4];
        if (!ReadAll(header, 4)) {
            Disconnect();
            return false;
        }
        uint32_t size = Le32(header);
        if (size > (uint32_t)kDataSize) {
            // Refused, never copied: the rest of the link cannot be trusted either.
            TheDebug.Notify(MakeString("ToolStream: refused a chunk of %u bytes (the data area holds %d); "
                                       "the link is closed",
                                       size, kDataSize));
            Disconnect();
            return false;
        }
        if (!ReadAll(mBuffer, (int)size)) {
            Disconnect();
            return false;
        }
        mCounter++;
        mChunkSize = (int)size;
        mReadPos = 0;
        if (size > 0) return true;
        // An empty chunk is used up on arrival, so it is acknowledged and the loop looks for the
        // next; Eof must not promise data where there is none.
        Acknowledge();
    }
}

bool ToolStream::Eof() {
    if (mReadPos < mChunkSize) return false;
    return !NextChunk(false);
}

void ToolStream::ReadImpl(void *data, int bytes) {
    if (bytes <= 0) return;
    unsigned char *out = (unsigned char *)data;
    if (mFail || (mReadPos >= mChunkSize && !NextChunk(true))) {
        // Failure sticks: further reads give zeros without touching the link until Drop, Accept or
        // Connect clears mFail.
        memset(out, 0, bytes);
        mFail = true;
        return;
    }
    // With 2 bytes left in a chunk, a request for 6 copies 2, acknowledges, and takes 4 from the
    // next chunk. A request that ends exactly at the chunk's end does not enter the loop and is
    // acknowledged below.
    while (mReadPos + bytes > mChunkSize) {
        int rest = mChunkSize - mReadPos;
        memcpy(out, mBuffer + mReadPos, rest);
        out += rest;
        bytes -= rest;
        mTell += rest;
        mReadPos = mChunkSize;
        Acknowledge();
        if (!NextChunk(true)) {
            memset(out, 0, bytes);
            mFail = true;
            return;
        }
    }
    memcpy(out, mBuffer + mReadPos, bytes);
    mReadPos += bytes;
    mTell += bytes;
    if (mReadPos == mChunkSize) Acknowledge();
}

void ToolStream::WriteImpl(const void *, int) { TheDebug.Fail("Can't write to a PS ToolStream"); }
