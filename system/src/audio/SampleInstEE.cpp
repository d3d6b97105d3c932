/*
 * Drives voices on the sound module by sending a message for each change, and keeps local copies
 * of what the game asks about. Reports come back through UpdateAddr and SetDone into shared
 * tables. A done report waits in gTempStoppedSamples until PollAll moves it to gStoppedSamples,
 * where IsPlaying consumes it. Init has to reserve the tables first, since the reporting side
 * never makes them grow.
 */
#include "audio/SampleInstEE.h"
#include "os/Debug.h"
#include "audio/ADSR.h"
#include "audio/SynthSamplePs.h"
#include "utl/Mem.h"
#include <algorithm>
#include <vector>

namespace {

struct AddrInfo {
    int mID;
    int mOffset;
};

int gNextID = 0;
// Every live instance's id, ascending (ids only grow).
std::vector<int> gSamples;
// Written by the audio server thread: done since the last poll.
std::vector<int> gTempStoppedSamples;
// Done and not yet seen by IsPlaying.
std::vector<int> gStoppedSamples;
// Updated in place or appended to by the audio server thread.
std::vector<AddrInfo> gAddrInfo;

// Works only while gSamples is sorted, which holds because new ids are the highest and go at the
// end.
bool Live(int id) { return std::binary_search(gSamples.begin(), gSamples.end(), id); }

// The tables hold what the configuration allows; the audio server thread never makes them
// grow, so a report beyond that is dropped.
size_t Capacity() { return TheSynthConfig.mMaxSamples > 0 ? (size_t)TheSynthConfig.mMaxSamples : 0; }

} // namespace

void *SampleInstEE::operator new(size_t bytes) { return MemOrPoolAlloc((int)bytes, "SampleInstEE"); }

// The size has to match the one given to operator new, as it is passed on with the block.
void SampleInstEE::operator delete(void *mem, size_t bytes) { MemOrPoolFree((int)bytes, mem); }

SampleInstEE::SampleInstEE(const SynthSamplePs *sample)
    : mID(gNextID++), mPlaying(false), mProgress(0), mSize(sample->Data().SizeBytes()),
      mRate(sample->GetSampleRate()), mVolPan{32767, 0} {
    // The create message must come before any other that names this id.
    CreateSampleArg arg = {mID, (uint32_t)sample->GetSPUAddr(), mRate};
    CtlClientCall(kOpIOP_SampleCreate, arg);
    gSamples.push_back(mID);
}

SampleInstEE::~SampleInstEE() {
    auto it = std::lower_bound(gSamples.begin(), gSamples.end(), mID);
    // With the id gone from gSamples, PollAll drops the reports left behind for it.
    if (it != gSamples.end() && *it == mID) gSamples.erase(it);
    CtlClientCall(kOpIOP_SampleDestroy, (int32_t)mID);
}

bool SampleInstEE::IsPlaying() {
    if (!mPlaying) return false;
    auto it = std::find(gStoppedSamples.begin(), gStoppedSamples.end(), mID);
    if (it == gStoppedSamples.end()) return true;
    // The report is used up, so it cannot end a later start of the same voice.
    gStoppedSamples.erase(it);
    mPlaying = false;
    return false;
}

void SampleInstEE::Pause(bool pause) {
    SfxPauseArg arg = {mID, pause ? 1 : 0};
    CtlClientCall(kOpIOP_SamplePause, arg);
}

void SampleInstEE::SetADSR(const ADSR &adsr) {
    // Packing changes the object, so it is done on a copy.
    ADSR packed = adsr;
    packed.SyncPacked();
    SampleADSRArg arg = {mID, packed.Packed()};
    CtlClientCall(kOpIOP_SampleADSR, arg);
}

void SampleInstEE::SetFXCore(FXCore core) {
    SampleFXArg arg = {mID, (int32_t)core};
    CtlClientCall(kOpIOP_SampleFX, arg);
}

float SampleInstEE::GetProgress() {
    if (mSize <= 0) return mProgress;
    for (const AddrInfo &info : gAddrInfo) {
        if (info.mID != mID) continue;
        // Both are in bytes: offset 4096 of 16384 gives 0.25. A value outside 0 to 1 is ignored
        // and the last good one stays.
        float p = (float)info.mOffset / (float)mSize;
        if (p >= 0 && p < 1) mProgress = p;
    }
    return mProgress;
}

void SampleInstEE::SetStartProgress(float progress) {
    mProgress = progress;
    // Never into the last block; a progress out of range (or no number) still lands inside.
    double offset = (double)progress * mSize;
    // For 16384 bytes, 0.5 gives 8192 and 1.0 is cut to 16367. The negated tests also catch NaN,
    // for which each comparison is false. The lower limit comes second, so a sample of 17 bytes or
    // fewer starts at 0.
    if (!(offset < (double)(mSize - 17))) offset = mSize - 17;
    if (!(offset > 0)) offset = 0;
    SampleAddrArg arg = {mID, (int32_t)offset};
    CtlClientCall(kOpIOP_SampleStartOffset, arg);
}

void SampleInstEE::StartImpl() {
    mPlaying = true;
    CtlClientCall(kOpIOP_SampleStart, (int32_t)mID);
}

void SampleInstEE::StopImpl() {
    mPlaying = false;
    CtlClientCall(kOpIOP_SampleStop, (int32_t)mID);
}

void SampleInstEE::SetVolumeImpl(float ratio) {
    float r = ratio > 1 ? 1 : ratio;
    // Written this way so that NaN becomes silence too. A ratio of 0.5 is sent as 16383.
    if (!(r > 0)) r = 0;
    mVolPan.mVolume = (int16_t)(int)(r * 32767);
    SendVolPan();
}

void SampleInstEE::SetPanImpl(float pan) {
    mVolPan.SetFloatPan(pan);
    SendVolPan();
}

void SampleInstEE::SetSpeedImpl(float speed) {
    // Sent in thousandths, so 1.5 becomes 1500. The limits keep the conversion to int32_t in
    // range.
    double s = (double)speed * 1000;
    if (!(s > 0)) s = 0;
    if (s > 2147483647.0) s = 2147483647.0;
    SampleSpeedArg arg = {mID, (int32_t)s};
    CtlClientCall(kOpIOP_SampleSpeed, arg);
}

void SampleInstEE::SendVolPan() {
    SampleVolPanArg arg = {mID, mVolPan};
    CtlClientCall(kOpIOP_SampleVolPan, arg);
}

void SampleInstEE::Init() {
    gSamples.reserve(Capacity());
    gTempStoppedSamples.clear();
    gTempStoppedSamples.reserve(Capacity());
    gStoppedSamples.clear();
    gStoppedSamples.reserve(Capacity());
    gAddrInfo.clear();
    gAddrInfo.reserve(Capacity());
}

// The old list is cleaned before the new reports join it. A report for a deleted instance may thus
// stay until the next poll, but matches no one, as ids are not reused.
void SampleInstEE::PollAll() {
    gStoppedSamples.erase(
        std::remove_if(gStoppedSamples.begin(), gStoppedSamples.end(), [](int id) { return !Live(id); }),
        gStoppedSamples.end());
    gStoppedSamples.insert(gStoppedSamples.end(), gTempStoppedSamples.begin(), gTempStoppedSamples.end());
    gTempStoppedSamples.clear();
    gAddrInfo.erase(std::remove_if(gAddrInfo.begin(), gAddrInfo.end(), [](const AddrInfo &a) { return !Live(a.mID); }),
                    gAddrInfo.end());
}

void SampleInstEE::UpdateAddr(int id, int offset) {
    for (AddrInfo &info : gAddrInfo) {
        if (info.mID == id) {
            info.mOffset = offset;
            return;
        }
    }
    ORV_ASSERT_MSG(gAddrInfo.size() < Capacity(), "gAddrInfo.size() < TheSynthConfig.mMaxSamples");
    // Both limits count: the vector may hold more than the configuration now allows, or nothing
    // yet if Init has not run.
    if (gAddrInfo.size() < gAddrInfo.capacity() && gAddrInfo.size() < Capacity()) gAddrInfo.push_back({id, offset});
}

void SampleInstEE::SetDone(int id) {
    ORV_ASSERT_MSG(gTempStoppedSamples.size() < Capacity(), "gTempStoppedSamples.size() < TheSynthConfig.mMaxSamples");
    if (gTempStoppedSamples.size() < gTempStoppedSamples.capacity() && gTempStoppedSamples.size() < Capacity())
        gTempStoppedSamples.push_back(id);
}
