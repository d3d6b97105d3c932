/*
 * Drives a separate sound module over a two-way control link. Setters on the main thread keep a
 * local copy of each setting and send it with CtlClientCall, and getters answer from that copy
 * without asking the module. Messages coming back arrive on the server thread, where Dispatch
 * either stores them in fields or hands them to the stream and sample code; Poll then acts on them
 * under the critical section. ThePs2Synth is the server thread's only way to the object, so it is
 * set before the thread starts and cleared before the thread is stopped or the microphones are
 * deleted.
 */
#include "audio/SynthEE.h"
#include "math/Decibels.h"
#include "obj/AutoTimer.h"
#include "os/Debug.h"
#include "os/File.h"
#include "os/IopModule.h"
#include "os/System.h"
#include "platform/ee/Kernel.h"
#include "audio/CritSecLock.h"
#include "audio/MicEE.h"
#include "audio/SPUAlloc.h"
#include "audio/SampleInstEE.h"
#include "audio/StreamEE.h"
#include "audio/SynthHud.h"
#include "audio/SynthSamplePs.h"
#include "utl/Mem.h"
#include "utl/SharedHost.h"
#include <algorithm>
#include <cmath>
#include <cstring>

SynthEE *ThePs2Synth = nullptr;

namespace {

const int kServerPriority = 1;
const int kTerminatePollMs = 10;

// The audio server thread; it outlives the synth on the console, here it ends with it.
int gServerThread = 0;
// Set once its end is asked for, so a thread that has not run yet serves nothing.
bool gServerStopping = false;

void ServerThreadEntry(void *) {
    if (gServerStopping) return;
    CtlServerInit(GetThreadId(), kRpcIdEE, SynthEE::CtlDispatch);
    CtlServerLoop();
}

// The flag covers a thread that has not run yet, and CtlServerStop one already in its loop.
// DeleteThread is retried while it returns a negative result, at most 1000 times with 100
// microseconds between tries, so the wait is about a tenth of a second plus the calls themselves.
void StopServerThread() {
    if (gServerThread <= 0) return;
    gServerStopping = true;
    CtlServerStop();
    // The loop returns at its thread's next turn.
    for (int i = 0; i < 1000 && DeleteThread(gServerThread) < 0; i++) SharedHost::SleepUs(100);
    gServerThread = 0;
}

int SynthIopInt(const char *key) { return SystemConfig(Symbol("synth"), Symbol("iop"), Symbol(key))->Int(1); }

// A linear 0 to 1 ratio of a dB value, times `scale`, rounded half away from zero.
int Scaled(float db, int scale) {
    // The clamp keeps a positive dB value at full scale, so a result for scale 32767 still fits
    // the short that SetFXVolume stores. A ratio of 0.5 at scale 127 gives 63.5 and becomes 64.
    float ratio = std::min(std::max(DbToRatio(db), 0.0f), 1.0f);
    return (int)std::lround(ratio * scale);
}

// A received record: the payload must hold it.
template <class T> bool Payload(int op, const unsigned char *data, int size, T &out) {
    // Only a payload that is too short is refused; bytes beyond the record are ignored. On false,
    // `out` is left unwritten, so callers must not use it.
    if (!data || size < (int)sizeof(T)) {
        ORV_FAIL("SynthEE: opcode %d carries %d bytes, not the %d of its record", op, size, (int)sizeof(T));
        return false;
    }
    memcpy(&out, data, sizeof(T));
    return true;
}

} // namespace

namespace {

// Inside the poll's locked part, or reporting the failure that ended it: the shutdown that a
// failure report runs polls again, and that poll does nothing.
bool gPolling = false;

} // namespace

void *SynthEE::operator new(size_t bytes) { return MemAlloc((int)bytes, "SynthEE"); }

void SynthEE::operator delete(void *mem) { MemFree(mem); }

SynthEE::SynthEE()
    : mFXChain(false), mMicFX(false), mMicVolume(0), mSelectedMic(-1), mNumConnectedMics(0), mLevelsEnabled(false),
      mTerminateAck(false) {
    memset(mFXAttr, 0, sizeof(mFXAttr));
    mInputFX[0] = mInputFX[1] = false;
    memset(mServerStack, 0, sizeof(mServerStack));
    memset(mIopError, 0, sizeof(mIopError));
    memset(mLevels, 0, sizeof(mLevels));
    memset(mDisplayLevels, 0, sizeof(mDisplayLevels));
    mHold[0] = mHold[1] = 0;
    // This has to be set before Start, because the server thread begun there reaches the synth
    // through this pointer.
    ThePs2Synth = this;
    for (int core = 0; core < 2; core++) mFXAttr[core].core = core;
    // Two null entries, one for each microphone index that GetMic and Dispatch accept; both index
    // the vector directly after checking for 0 or 1.
    mMics.assign(2, nullptr);
    // A failure report that comes back (a test's) must not leave the server calling a synth
    // that was never made.
    try {
        Start();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the pointer and
        // the thread have to be undone here.
        Release();
        throw;
    }
}

void SynthEE::Start() {
    // The order matters: the modules are loaded before the link to them is opened, and the server
    // is started before the init command, so that replies have a receiver. The configuration must
    // be complete before that command, which carries it.
    if (!LoadIOPModules(SystemConfig(Symbol("synth"), Symbol("iop_modules")))) {
        ORV_FAIL("Couldn't load synth irxs (%s)", "iop_modules");
    }
    CtlClientInit(kRpcIdIOP);
    InitServer();
    TheSynthConfig.mFormat = 2;
    TheSynthConfig.mMaxSamples = SynthIopInt("max_sfx");
    TheSynthConfig.mMaxStreams = SynthIopInt("max_streams");
    TheSynthConfig.mSPUStreamBuffers = SynthIopInt("spu_buffers");
    TheSynthConfig.mReserved = 0;
    TheSynthConfig.mMaxSlip = SynthIopInt("max_slip");
    // Each stream needs at least two buffers: with `max_streams` at 4, `spu_buffers` must be 8 or
    // more.
    ORV_ASSERT_MSG(TheSynthConfig.mSPUStreamBuffers >= 2 * TheSynthConfig.mMaxStreams,
                   "TheSynthConfig.mSPUStreamBuffers >= 2*TheSynthConfig.mMaxStreams");
    CtlClientCall(kOpIOP_Init, TheSynthConfig);
    SampleInstEE::Init();
    mInputFX[0] = mInputFX[1] = false;
}

void SynthEE::InitServer() {
    ThreadParam param = {};
    param.entry = ServerThreadEntry;
    param.stack = mServerStack;
    param.stackSize = kServerStackBytes;
    param.initPriority = kServerPriority;
    int threadID = CreateThread(&param);
    ORV_ASSERT(threadID > 0);
    if (threadID <= 0) return;
    gServerThread = threadID;
    // Cleared before the thread starts, since its entry function returns at once while this is
    // set.
    gServerStopping = false;
    StartThread(threadID, nullptr);
}

// Messages are dispatched inside the same critical section, so once the pointer is cleared under
// the lock no dispatch is still using this synth. The lock is given up before the wait for the
// thread, which may need it to finish its current message. A pointer that already names another
// synth is left alone.
void SynthEE::Release() {
    {
        CritSecLock lock;
        if (ThePs2Synth == this) ThePs2Synth = nullptr;
    }
    StopServerThread();
}

SynthEE::~SynthEE() {
    // This goes first, so that no message can reach a microphone while it is being deleted.
    Release();
    for (MicEE *mic : mMics) delete mic;
    mMics.clear();
}

void SynthEE::Init() {
    Synth::Init();
    SynthSamplePs::Init();
}

void SynthEE::Terminate() {
    CtlClientCall(kOpIOP_Terminate);
    // The acknowledgement arrives through Dispatch, so ThePs2Synth must stay set until this loop
    // ends. Time is counted in sleeps of 10 ms, not measured, and a timeout is reported before the
    // teardown goes on.
    for (int waited = 0; !mTerminateAck; waited += kTerminatePollMs) {
        CtlClientPoll();
        if (waited >= kCtlWaitMs) {
            ORV_FAIL("SynthEE: the sound module did not acknowledge the shutdown in %d ms", kCtlWaitMs);
            break;
        }
        SharedHost::SleepUs(kTerminatePollMs * 1000);
    }
    {
        CritSecLock lock;
        if (ThePs2Synth == this) ThePs2Synth = nullptr;
    }
    for (MicEE *&mic : mMics) {
        delete mic;
        // The entries are nulled, not removed, so indices 0 and 1 stay valid and the destructor
        // can delete them again harmlessly.
        mic = nullptr;
    }
    Synth::Terminate();
}

void SynthEE::Poll() {
    if (gPolling) return;
    static Timer *sTimer = AutoTimer::GetTimer(Symbol("synth"));
    AutoTimer timing(sTimer);
    Synth::Poll();
    // Not a member: a failure's shutdown deletes the synth before the unwinding gets here.
    struct Polling {
        Polling() { gPolling = true; }
        ~Polling() { gPolling = false; }
    } polling;
    // A failure inside the critical section is raised again once it is left: the failure's
    // exit shuts the synth down, which needs the section and the audio server's answers.
    std::string failure;
    bool ok;
    {
        CritSecLock lock;
        ok = DebugTry(
            [this] {
                SPUSendPoll();
                // Dispatch only stores the module's error text; it is raised here, on the polling
                // thread. Passing it through "%s" keeps percent signs in the text from being read
                // as formats. The remaining steps of this poll are then skipped.
                if (mIopError[0]) ORV_FAIL("%s", mIopError);
                StreamEE::PollAll();
                CtlClientPoll();
                UpdateLevels();
                SampleInstEE::PollAll();
            },
            &failure);
    }
    if (!ok) TheDebug.Fail(failure.c_str());
}

// Entries 0 and 1 follow the received levels directly, while 2 and 3 are held peaks. A higher peak
// replaces the shown one at once and restarts the count. After a peak of 20000, lower readings
// leave it in place for 59 calls, and the 60th takes whatever value is current.
void SynthEE::UpdateLevels() {
    mDisplayLevels[0] = mLevels[0];
    mDisplayLevels[1] = mLevels[1];
    for (int n = 2; n < 4; n++) {
        int &hold = mHold[n - 2];
        hold++;
        if (hold < kPeakHold && mLevels[n] <= mDisplayLevels[n]) continue;
        mDisplayLevels[n] = mLevels[n];
        hold = 0;
    }
}

void SynthEE::CtlDispatch(int op, const unsigned char *data, int size) {
    if (ThePs2Synth) ThePs2Synth->Dispatch(op, data, size);
}

void SynthEE::Dispatch(int op, const unsigned char *data, int size) {
    int32_t id = 0;
    switch (op) {
    case kOpEE_StreamData: {
        StreamDataArg arg;
        if (Payload(op, data, size, arg)) StreamEE::DispatchStreamData(arg);
        break;
    }
    case kOpEE_StreamDone:
    case kOpEE_StreamReady:
        if (Payload(op, data, size, id)) StreamEE::Dispatch(id, op, 0);
        break;
    case kOpEE_StreamBlocks: {
        StreamBlocksArg arg;
        if (Payload(op, data, size, arg)) StreamEE::Dispatch(arg.mID, op, (unsigned int)arg.mBlocks);
        break;
    }
    case kOpEE_StreamSlipOffset: {
        StreamSlipOffsetArg arg;
        if (Payload(op, data, size, arg)) StreamEE::DispatchSlipOffset(arg);
        break;
    }
    case kOpEE_MicSelect:
        // Microphone data carries no index of its own: it goes to the microphone selected by the
        // latest of these messages.
        if (Payload(op, data, size, id)) mSelectedMic = id;
        break;
    case kOpEE_MicData:
        if ((mSelectedMic == 0 || mSelectedMic == 1) && mMics[mSelectedMic]) mMics[mSelectedMic]->SetData(data, size);
        break;
    case kOpEE_MicConnected: {
        int32_t arg[2];
        // Payload must be tested first, because it fills `arg`; the index is then checked before
        // it reaches the vector.
        if (Payload(op, data, size, arg) && (arg[0] == 0 || arg[0] == 1) && mMics[arg[0]])
            mMics[arg[0]]->SetConnected(arg[1] != 0);
        break;
    }
    case kOpEE_NumMics:
        if (Payload(op, data, size, id)) mNumConnectedMics = id;
        break;
    case kOpEE_SampleAddr: {
        SampleAddrArg arg;
        if (Payload(op, data, size, arg)) SampleInstEE::UpdateAddr(arg.mID, arg.mOffset);
        break;
    }
    case kOpEE_Levels: {
        LevelsArg arg;
        if (Payload(op, data, size, arg)) memcpy(mLevels, arg.mLevels, sizeof(mLevels));
        break;
    }
    case kOpEE_SampleDone:
        if (Payload(op, data, size, id)) SampleInstEE::SetDone(id);
        break;
    case kOpEE_Error:
        memset(mIopError, 0, sizeof(mIopError));
        // The size is limited to 0 to 64 bytes and the last byte is then zeroed, so at most 63
        // characters are kept and the text always ends.
        if (data) memcpy(mIopError, data, std::min(std::max(size, 0), kErrorBytes));
        mIopError[kErrorBytes - 1] = 0;
        break;
    case kOpEE_BankSendDone:
        SPUSetSendDone();
        break;
    case kOpEE_TerminateAck:
        mTerminateAck = true;
        break;
    default:
        ORV_FAIL("illegal opCode");
        break;
    }
}

bool SynthEE::ValidCore(int core) {
    ORV_ASSERT(core == 0 || core == 1);
    // The test is repeated as the result, so callers still stay out of the two-entry arrays if the
    // assertion returns.
    return core == 0 || core == 1;
}

void SynthEE::SetFXMode(int core, FXMode mode) {
    if (!ValidCore(core)) return;
    mFXAttr[core].mode = mode;
    // The whole record is sent, and its `core` field, set in the constructor, tells the module
    // which core is meant.
    CtlClientCall(kOpIOP_FXAttr, mFXAttr[core]);
}

Synth::FXMode SynthEE::GetFXMode(int core) const { return ValidCore(core) ? mFXAttr[core].mode : 0; }

void SynthEE::SetFXVolume(int core, float db) {
    if (!ValidCore(core)) return;
    // Both sides get the same depth, which is why GetFXVolume reads only the left. The stored
    // value is already clamped, so setting +6 dB reads back as 0 dB.
    mFXAttr[core].depth_L = mFXAttr[core].depth_R = (short)Scaled(db, 32767);
    CtlClientCall(kOpIOP_FXParams, mFXAttr[core]);
}

float SynthEE::GetFXVolume(int core) const {
    return ValidCore(core) ? RatioToDb(mFXAttr[core].depth_L / 32767.0f) : 0;
}

void SynthEE::SetFXDelay(int core, float delay) {
    if (!ValidCore(core)) return;
    ORV_ASSERT(delay >= 0.0f && delay <= 1.0f);
    delay = std::min(std::max(delay, 0.0f), 1.0f);
    // Stored in steps of 1/127, so a value may read back slightly changed: 0.5 becomes 64, which
    // returns as about 0.504.
    mFXAttr[core].delay = (int)std::lround(delay * 127);
    CtlClientCall(kOpIOP_FXParams, mFXAttr[core]);
}

float SynthEE::GetFXDelay(int core) const { return ValidCore(core) ? mFXAttr[core].delay / 127.0f : 0; }

void SynthEE::SetFXFeedback(int core, float db) {
    if (!ValidCore(core)) return;
    mFXAttr[core].feedback = Scaled(db, 127);
    CtlClientCall(kOpIOP_FXParams, mFXAttr[core]);
}

float SynthEE::GetFXFeedback(int core) const {
    return ValidCore(core) ? RatioToDb(mFXAttr[core].feedback / 127.0f) : 0;
}

void SynthEE::SetFXChain(bool chain) {
    mFXChain = chain;
    CtlClientCall(kOpIOP_FXChain, chain);
}

Mic *SynthEE::GetMic(int index) {
    if (index != 0 && index != 1) return nullptr;
    return mMics[index];
}

void SynthEE::SetMicFX(bool on) {
    mMicFX = on;
    CtlClientCall(kOpIOP_MicFX, on);
}

void SynthEE::SetMicVolume(float db) {
    // The dB value is kept as given and only the sent one is clamped: +6 reads back as 6 while the
    // module receives 32767.
    mMicVolume = db;
    CtlClientCall(kOpIOP_MicXferVolume, (int32_t)Scaled(db, 32767));
}

void SynthEE::SuspendMics() { CtlClientCall(kOpIOP_MicSuspend); }

void SynthEE::ResumeMics() { CtlClientCall(kOpIOP_MicResume); }

Stream *SynthEE::NewStream(const char *file, float startMs, float bufferSeconds) {
    return new StreamEE(file, startMs, bufferSeconds);
}

Stream *SynthEE::NewBufStream(const void *buffer, int size, Symbol extension, float startMs) {
    return new StreamEE(buffer, size, startMs);
}

void SynthEE::NewStreamFile(const char *name, File *&file, Symbol &extension) {
    file = NewFile(MakeString("%s.vgs", name), FILE_OPEN_READ);
    extension = Symbol("vgs");
}

void SynthEE::EnableLevels(bool enable) {
    mLevelsEnabled = enable;
    CtlClientCall(kOpIOP_Levels, enable);
}

float SynthEE::GetLevel(Level level) const {
    if (level < 0 || level > 3) return 0;
    return mDisplayLevels[level] / 32767.0f;
}

int SynthEE::DrawHud(int y) {
    int freeBytes = 0, fragments = 0;
    SPUGetMemStats(freeBytes, fragments);
    static const Orv::Color kColor(0, 0.8f, 0.6f, 1);
    if (TheSynthHudCanvas)
        TheSynthHudCanvas->DrawString(MakeString("SPU free: %i KB (%i frag)", freeBytes / 1024, fragments),
                                      Vector2(30, (float)(y - 16)), kColor);
    // The base starts 16 higher whether or not there was a canvas to draw on, so the returned
    // position does not depend on it. With `y` at 400, this line is at 384 and the base continues
    // from there.
    return Synth::DrawHud(y - 16);
}

void SynthEE::SetInputFX(int core, bool on) {
    if (!ValidCore(core)) return;
    mInputFX[core] = on;
    InputFXArg arg = {core, on ? 1 : 0};
    CtlClientCall(kOpIOP_InputFX, arg);
}

bool SynthEE::GetInputFX(int core) const { return ValidCore(core) && mInputFX[core]; }

DataNode SynthEE::Handle(DataArray *msg, bool warn) {
    static Symbol debug("debug");
    // Node 1 holds the message's name. Only `debug` is answered here, with 0; any other message
    // goes on to the base class.
    if (msg->Sym(1) == debug) {
        CtlClientCall(kOpIOP_Debug);
        TheDebug << "debug\n";
        return DataNode(0);
    }
    return Synth::Handle(msg, warn);
}
