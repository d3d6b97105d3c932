/*
 * Keeps what the two stream layouts share: the open files, the rings and rates of the channels,
 * the conversion between time and bytes, and the pending jump. A derived reader calls SetChannels
 * from its header, and each channel then needs its ring from SetBuffer before polling. SetJump
 * turns times into positions with the derived class's MsToBytes, and the derived reader calls
 * SwitchToJumpFile before it seeks to the target.
 */
#include "audio/VAGFileReader.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "os/File.h"
#include "os/System.h"
#include "utl/Str.h"
#include <cmath>

VAGFileReader::VAGFileReader(File *file)
    : mFile(file), mNumChannels(-1), mJumpActive(false), mJumpByteFrom(0), mJumpByteTo(0), mJumpFile(nullptr),
      mDataPos(0), mReadsEnabled(true) {
    ORV_ASSERT(mFile);
}

VAGFileReader::~VAGFileReader() {
    delete mFile;
    delete mJumpFile;
}

int VAGFileReader::OpenMode() {
    int readahead = SystemConfig(Symbol("synth"), Symbol("stream_readahead"))->Int(1);
    // Only the low three bits of the setting survive, so 9 acts as 1.
    return ((readahead & 7) << FILE_OPEN_READAHEAD_SHIFT) | FILE_OPEN_READ;
}

void VAGFileReader::SetChannels(const std::vector<int> &rates) {
    mNumChannels = (int)rates.size();
    mSampleRates = rates;
    mDestBuffers.assign(rates.size(), nullptr);
}

void VAGFileReader::SetBuffer(int channel, StreamingBuffer *buffer) {
    ORV_ASSERT(channel >= 0 && channel < GetNumChannels());
    if (channel < 0 || channel >= GetNumChannels()) return;
    ORV_ASSERT(!mDestBuffers[channel]);
    mDestBuffers[channel] = buffer;
}

int VAGFileReader::GetSampleRate(int channel) const {
    if (channel < 0 || channel >= (int)mSampleRates.size()) return 0;
    return mSampleRates[channel];
}

int VAGFileReader::GetDataRate() const {
    int rate = 0;
    // A channel at 44100 Hz adds 25200 bytes a second, so two of them give 50400.
    for (int r : mSampleRates) rate += r * 16 / 28;
    return rate;
}

float VAGFileReader::BytesToMs(int64_t bytes) const {
    int rate = GetDataRate();
    if (rate <= 0) return 0;
    return (float)((double)bytes * 1000.0 / rate);
}

int64_t VAGFileReader::MsToRawBytes(float ms) const {
    double b = (double)ms / 1000.0 * GetDataRate();
    // The negated comparison also catches a NaN time, which would be undefined to convert to an
    // integer.
    if (!(b > -2147483647.0)) b = -2147483647.0;
    if (b > 2147483647.0) b = 2147483647.0;
    return (int64_t)b;
}

void VAGFileReader::SetJump(float fromMs, float toMs, const char *file) {
    mJumpActive = true;
    mJumpByteFrom = MsToBytes(fromMs);
    mJumpByteTo = MsToBytes(toMs);
    ORV_ASSERT(mJumpByteFrom);
    if (!file || !*file) return;
    int mode = OpenMode();
    ORV_ASSERT(!mJumpFile);
    delete mJumpFile;
    mJumpFile = NewFile(MakeString("%s.vgs", file), mode);
    if (!mJumpFile) TheDebug << MakeString("WARNING: VAGFileReader: couldn't read %s\n", file);
}

void VAGFileReader::ClearJump() {
    mJumpActive = false;
    delete mJumpFile;
    mJumpFile = nullptr;
}

bool VAGFileReader::SwitchToJumpFile() {
    // With no second file the jump stays active, which lets a loop repeat until ClearJump.
    if (!mJumpFile) return false;
    delete mFile;
    mFile = mJumpFile;
    mJumpFile = nullptr;
    mJumpActive = false;
    return true;
}
