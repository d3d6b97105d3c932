/*
 * Streams 16-bit stereo frames into a PCM WAV file whose length is known only at the end. Open
 * writes a header with a data size of 0 to hold its place, Write appends samples and counts
 * frames, and Close goes back to the start, writes the header again with the real size and commits
 * the file. A write that fails or would grow too long is only noted at the time; the caller learns
 * of it from Close.
 */
#include "platform/spu2/Spu2Wav.h"
#include <cerrno>
#include <cstring>

namespace {

const int kHeaderBytes = 44;
// The RIFF sizes are 32 bits.
const uint64_t kMaxDataBytes = 0xffffffffull - kHeaderBytes;

// Lowest byte first whatever the host's byte order: 48000 (0xBB80) is stored as 80 BB 00 00.
void Put32(unsigned char *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (8 * i));
}

void Put16(unsigned char *p, uint16_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}

void Header(unsigned char *h, uint32_t dataBytes) {
    memcpy(h, "RIFF", 4);
    // The RIFF size leaves out the chunk's own first 8 bytes: 44 - 8 = 36 on top of the data.
    Put32(h + 4, 36 + dataBytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1);
    Put16(h + 22, 2);
    Put32(h + 24, kSpu2Rate);
    Put32(h + 28, kSpu2Rate * 4);
    Put16(h + 32, 4);
    Put16(h + 34, 16);
    memcpy(h + 36, "data", 4);
    Put32(h + 40, dataBytes);
}

std::string Reason(const char *what, const std::string &path) {
    return std::string(what) + " " + path + ": " + strerror(errno);
}

} // namespace

Spu2WavSink::~Spu2WavSink() { Abandon(); }

void Spu2WavSink::Failed() {
    if (!mFailed) mError = Reason("cannot write the audio output", mPath);
    mFailed = true;
}

void Spu2WavSink::Abandon() {
    mOut.Abandon();
    mFile = nullptr;
}

bool Spu2WavSink::Open(const char *path, std::string &error) {
    Abandon();
    mPath = path ? path : "";
    if (mPath.empty()) {
        error = "no file named for the audio output";
        return false;
    }
    mFile = mOut.Open(mPath) ? mOut.Stream() : nullptr;
    if (!mFile) {
        error = Reason("cannot write the audio output", mPath);
        Abandon();
        return false;
    }
    mFrames = 0;
    mFailed = mTooLong = false;
    mError.clear();
    unsigned char h[kHeaderBytes];
    Header(h, 0);
    if (fwrite(h, 1, sizeof(h), mFile) != sizeof(h)) Failed();
    return true;
}

void Spu2WavSink::Write(const int16_t *frames, int count) {
    if (!mFile || mFailed || count <= 0) return;
    // Checked before anything is written, so a block that would pass the limit is left out whole.
    // The sum is 64-bit and cannot wrap; 1073741812 frames still fit.
    if ((mFrames + count) * 4 > kMaxDataBytes) {
        mTooLong = true;
        return;
    }
    unsigned char bytes[4 * 256];
    for (int done = 0; done < count;) {
        int n = count - done < 256 ? count - done : 256;
        for (int i = 0; i < 2 * n; i++) Put16(bytes + 2 * i, (uint16_t)frames[2 * done + i]);
        if (fwrite(bytes, 4, n, mFile) != (size_t)n) {
            Failed();
            return;
        }
        done += n;
    }
    mFrames += count;
}

bool Spu2WavSink::Close(std::string &error) {
    if (!mFile) return true;
    unsigned char h[kHeaderBytes];
    Header(h, (uint32_t)(mFrames * 4));
    bool ok = !mFailed && !mTooLong && fseek(mFile, 0, SEEK_SET) == 0 && fwrite(h, 1, sizeof(h), mFile) == sizeof(h);
    // Earlier failures already hold their reason; only a seek or header write that failed just now
    // still needs one.
    if (!ok && !mFailed && !mTooLong) Failed();
    mFile = nullptr;
    if (ok && !mOut.Commit(true)) Failed();
    if (mFailed || mTooLong) {
        error = mTooLong ? "the audio output " + mPath + " is longer than a WAV file can hold" : mError;
        Abandon();
        return false;
    }
    return true;
}
