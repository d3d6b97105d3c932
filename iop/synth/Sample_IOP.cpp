/*
 * Keeps a fixed table of samples, looked up by id, and plays each through a voice borrowed for the
 * duration. The free functions find the table entry and forward to it; an unknown id is ignored.
 * Settings are stored in the sample and, where they can act at once, also passed to the live
 * voice. SamplePoll drives progress and completion messages. SampleInit must come first, since
 * both the table and the pool behind operator new are made there.
 */
#include "iop/synth/Sample_IOP.h"
#include "iop/synth/Debug_IOP.h"
#include "platform/iop/IopKernel.h"
#include "audio/ControlLink.h"

namespace SynthIop {

namespace {

const char kSource[] = "Sample_IOP";

Sample **gSample = nullptr;
int gNumSamples = 0;

// Linear search that skips empty entries and returns the lowest match, or -1. Ids are not checked
// for duplicates on creation, so a second sample with the same id stays hidden until the first is
// destroyed.
int FindIndex(int id) {
    for (int i = 0; i < gNumSamples; i++)
        if (gSample[i] && gSample[i]->ID() == id) return i;
    return -1;
}

} // namespace

IopPool *Sample::sSamplePool = nullptr;

void *Sample::operator new(size_t size) {
    IOP_ASSERT(kSource, size == sizeof(Sample));
    void *block = sSamplePool ? sSamplePool->Alloc() : nullptr;
    // The table holds as many samples as the pool: a free entry has a block.
    if (!block) FAIL("no sample block for a free table entry");
    return block;
}

void Sample::operator delete(void *mem) {
    if (sSamplePool) sSamplePool->Free(mem);
}

void Sample::Init() {
    IOP_ASSERT(kSource, !sSamplePool);
    sSamplePool = IopPool::Make((int)sizeof(Sample), TheSynthConfig.mMaxSamples, kSource);
    IOP_ASSERT(kSource, sSamplePool);
}

void Sample::Terminate() {
    IopPool::Destroy(sSamplePool);
    sSamplePool = nullptr;
}

Sample::Sample(int id, unsigned int addr, int sampleRate)
    : mID(id), mAddr(addr), mStartOffset(0), mSampleRate(sampleRate), mStarted(false), mSpeed(1000),
      mFXCore(kFXCoreNone), mVoice(nullptr) {
    mVolPan.mVolume = 0x7fff;
    mVolPan.mPan = 0;
}

// Stopping here gives the voice back, so destroying a playing sample does not leak it.
Sample::~Sample() { Stop(); }

void Sample::Start() {
    Stop();
    // Set before the voice is acquired, so that a start without a voice still leads Poll to send
    // the done message.
    mStarted = true;
    mVoice = mFXCore == kFXCoreNone ? Voice::Acquire() : Voice::Acquire(mFXCore);
    if (!mVoice) {
        // The next poll reports it finished.
        Iop::printf("WARNING: couldn't acquire voice for audio sample\n");
        return;
    }
    // The voice is borrowed, so every stored setting is applied before its key-on.
    mVoice->SetVolumePan(mVolPan);
    mVoice->SetPitch((unsigned short)CalcPitchFromSpeed(mSampleRate, mSpeed));
    mVoice->SetADSR(mADSR);
    mVoice->SetStartAddr(mAddr + (unsigned int)mStartOffset);
    mVoice->SetFX(mFXCore != kFXCoreNone);
    mVoice->Start();
}

// Clears mStarted, so a sample stopped by request sends no done message; only a sound found ended
// by Poll does.
void Sample::Stop() {
    if (mVoice) {
        // The key-off lets the envelope's release play.
        mVoice->Stop();
        mVoice->Release();
        mVoice = nullptr;
    }
    mStarted = false;
}

// The pause is not stored: without a voice it has no effect on a later start.
void Sample::Pause(bool pause) {
    if (mVoice) mVoice->Pause(pause);
}

void Sample::SetVolumePan(const VolumePan &volPan) {
    mVolPan = volPan;
    if (mVoice) mVoice->SetVolumePan(volPan);
}

void Sample::SetSpeed(int speed) {
    mSpeed = speed;
    if (mVoice) mVoice->SetPitch((unsigned short)CalcPitchFromSpeed(mSampleRate, speed));
}

void Sample::SetADSR(const Ps2ADSR &adsr) {
    mADSR = adsr;
    if (mVoice) mVoice->SetADSR(adsr);
}

void Sample::SetFXCore(FXCore core) { mFXCore = core; }

// Rounds down to a 16-byte block, the unit of the sound data: 100 becomes 96.
void Sample::SetStartOffset(int bytes) { mStartOffset = bytes & ~15; }

// Reports the position relative to the sample's own address, start offset included: with an offset
// of 96 and the key-on still pending, it sends 96. Once the voice has ended, or if none was
// acquired, it clears the started flag and sends the done message once.
void Sample::Poll() {
    if (!mStarted) return;
    if (mVoice && mVoice->IsPlaying()) {
        // Until its key-on reaches the chip the voice is at its start, whatever it played before.
        uint32_t at = mVoice->KeyOnPending() ? mAddr + (uint32_t)mStartOffset : mVoice->GetAddr();
        SampleAddrArg arg = {mID, (int32_t)(at - mAddr)};
        CtlClientCall(kOpEE_SampleAddr, arg);
        return;
    }
    // It has ended on its own: no key-off.
    if (mVoice) mVoice->Release();
    mVoice = nullptr;
    mStarted = false;
    CtlClientCall(kOpEE_SampleDone, mID);
}

void SampleInit() {
    Sample::Init();
    gNumSamples = TheSynthConfig.mMaxSamples > 0 ? TheSynthConfig.mMaxSamples : 0;
    gSample = (Sample **)IopAlloc(gNumSamples * (int)sizeof(Sample *));
    IOP_ASSERT(kSource, gSample);
    for (int i = 0; i < gNumSamples; i++) gSample[i] = nullptr;
}

// Deletes the samples before the pool goes, because each destructor stops its voice and operator
// delete returns the block to that pool.
void SampleTerminate() {
    for (int i = 0; i < gNumSamples && gSample; i++) {
        delete gSample[i];
        gSample[i] = nullptr;
    }
    IopFree(gSample);
    gSample = nullptr;
    gNumSamples = 0;
    Sample::Terminate();
}

// Runs no destructors, so voices held by samples are neither stopped nor released here.
void SampleReset() {
    IopFree(gSample);
    gSample = nullptr;
    gNumSamples = 0;
    Sample::Terminate();
}

Sample *SampleFind(int id) {
    int i = FindIndex(id);
    return i < 0 ? nullptr : gSample[i];
}

// Takes the first empty entry; when the table is full it prints a notice and creates nothing, so
// later calls with that id find no sample.
void SampleCreate(int id, unsigned int addr, int sampleRate) {
    for (int i = 0; i < gNumSamples; i++) {
        if (gSample[i]) continue;
        gSample[i] = new Sample(id, addr, sampleRate);
        return;
    }
    Iop::printf("Sample: too many sample objects!\n");
}

void SampleDestroy(int id) {
    int i = FindIndex(id);
    if (i < 0) return;
    delete gSample[i];
    gSample[i] = nullptr;
}

void SampleStart(int id) {
    if (Sample *s = SampleFind(id)) s->Start();
}

void SampleStop(int id) {
    if (Sample *s = SampleFind(id)) s->Stop();
}

void SamplePause(int id, bool pause) {
    if (Sample *s = SampleFind(id)) s->Pause(pause);
}

void SampleSetVolumePan(int id, const VolumePan &volPan) {
    if (Sample *s = SampleFind(id)) s->SetVolumePan(volPan);
}

void SampleSetSpeed(int id, int speed) {
    if (Sample *s = SampleFind(id)) s->SetSpeed(speed);
}

void SampleSetADSR(int id, const Ps2ADSR &adsr) {
    if (Sample *s = SampleFind(id)) s->SetADSR(adsr);
}

void SampleSetFX(int id, int core) {
    if (Sample *s = SampleFind(id)) s->SetFXCore(ToFXCore(core));
}

void SampleSetStartOffset(int id, int bytes) {
    if (Sample *s = SampleFind(id)) s->SetStartOffset(bytes);
}

void SamplePoll() {
    for (int i = 0; i < gNumSamples; i++)
        if (gSample[i]) gSample[i]->Poll();
}

} // namespace SynthIop
