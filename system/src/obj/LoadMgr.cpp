/*
 * Picks a loader for a file and drives the unfinished ones to their end. A loader's constructor
 * enters it in two lists, the live loaders and the loading queue, and polling works on the head of
 * that queue until it reports loaded. Poll gives up when the frame's period is spent, while
 * PollUntilLoaded lifts the period and goes on for one target. A loader may delete itself while
 * polled, so both compare pointers with the queue before touching it again.
 */
#include "obj/LoadMgr.h"
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "obj/DataUtl.h"
#include "utl/Fail.h"
#include "utl/File.h"
#include "utl/SystemArgs.h"
#include "utl/BinStreamOps.h"
#include "utl/KeylessHash.h"
#include "obj/Loader.h"
#include "utl/MakeString.h"
#include "utl/Option.h"
#include "platform/ee/Clock.h"
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

LoadMgr TheLoadMgr;

namespace {

// Lifts the period for the time of a call, whichever way the call ends.
class PeriodLift {
public:
    // 1e30 lies above kNoLimit, so PeriodUsedUp answers false for as long as this object lives.
    PeriodLift(LoadMgr &mgr) : mMgr(mgr), mOld(mgr.SetPeriod(1e30f)) {}
    ~PeriodLift() { mMgr.SetPeriod(mOld); }

private:
    LoadMgr &mMgr;
    float mOld;
};

DataNode OnSetEditMode(DataArray *msg) {
    TheLoadMgr.SetEditMode(msg->Int(1) > 0);
    return DataNode(0);
}

DataNode OnSetLoaderPeriod(DataArray *msg) { return DataNode(TheLoadMgr.SetPeriod(msg->Float(1))); }

bool QueryEditMode() { return TheLoadMgr.EditMode(); }

// The host's own cycle counter: a few nanoseconds to read, against a clock read's tens. Never a
// time base, only a gap: 16384 of its ticks are some microseconds at any rate a host runs at.
#if defined(__x86_64__) || defined(__i386__)
const bool kHostTicks = true;
inline uint64_t HostTicks() { return __rdtsc(); }
#else
const bool kHostTicks = false;
inline uint64_t HostTicks() { return 0; }
#endif
// At 2 GHz, for example, 16384 ticks are about 8 microseconds.
const uint64_t kCheckGap = 16384;

}

LoadMgr::LoadMgr()
    : mPlatform(kPlatformPS2), mCacheMode(false), mEditMode(false), mPeriod(10.0f), mReadsLeft(kReadEvery),
      mChecked(false), mUsedUp(false), mCheckTicks(0) {}

LoadMgr::~LoadMgr() {
    mLoaders.clear();
    mFactories.clear();
    mLoading.clear();
}

void LoadMgr::Init() {
    mCacheMode = UsingCD() || FileCapturingOpens() || OptionBool("cached_mode", false);
    SetEditMode(false);
    gEditModeQuery = QueryEditMode;
    DataRegisterFunc("set_edit_mode", OnSetEditMode);
    DataRegisterFunc("set_loader_period", OnSetLoaderPeriod);
}

// Scripts read the mode from the variable and code reads the member, so both are written together.
void LoadMgr::SetEditMode(bool edit) {
    *DataVariable("edit_mode") = DataNode(edit ? 1 : 0);
    mEditMode = edit;
}

float LoadMgr::SetPeriod(float ms) {
    float old = mPeriod;
    mPeriod = ms;
    // An answer worked out against the old period could otherwise be given again until the check
    // gap has passed.
    ForgetCheck();
    return old;
}

void LoadMgr::RegisterFactory(const char *key, LoaderFactory *factory) {
    mFactories.push_back(std::make_pair(String(key), factory));
}

Loader *LoadMgr::AddLoader(const FilePath &file, bool front) {
    if (file.empty()) return nullptr;
    LoaderFactory *factory = nullptr;
    for (auto &f : mFactories) {
        if (f.first == file.c_str()) {
            factory = f.second;
            break;
        }
    }
    // Extensions are tried only after every whole-name key has failed, so a factory for one
    // particular file wins even when registered after the one for its extension.
    if (!factory) {
        const char *ext = FileGetExt(file.c_str());
        for (auto &f : mFactories) {
            if (f.first == ext) {
                factory = f.second;
                break;
            }
        }
    }
    return factory ? factory(file, front) : nullptr;
}

Loader *LoadMgr::GetLoader(const FilePath &file, bool load) {
    if (file.empty()) return nullptr;
    for (Loader *l : mLoaders) {
        if (strcmp(l->LoaderFile().c_str(), file.c_str()) == 0) {
            if (load) PollUntilLoaded(l);
            return l;
        }
    }
    if (!load) return nullptr;
    Loader *l = AddLoader(file, true);
    if (!l) {
        DebugNotify(MakeString("Don't recognize file %s", file.c_str()));
        return nullptr;
    }
    PollUntilLoaded(l);
    return l;
}

void LoadMgr::DropIfLoaded(Loader *head) {
    // A loader may delete itself while polled; only one still at the head is asked.
    if (!mLoading.empty() && mLoading.front() == head && head->IsLoaded()) mLoading.pop_front();
}

void LoadMgr::PollUntilLoaded(Loader *target) {
    if (!target) return;
    PeriodLift lift(*this);
    mTimer.Reset();
    mTimer.Start();
    ForgetCheck();
    for (;;) {
        if (target->IsLoaded()) return;
        // A target outside the queue can never get further.
        if (mLoading.empty()) return;
        Loader *head = mLoading.front();
        head->PollLoading();
        // The poll may have deleted the target. Searching the queue for its address does not touch
        // the object, whereas asking IsLoaded first would.
        if (!ListFind(mLoading, target)) return;
        DropIfLoaded(head);
    }
}

void LoadMgr::Poll() {
    if (mPeriod <= 0) return;
    mTimer.Reset();
    mTimer.Start();
    ForgetCheck();
    while (!mLoading.empty()) {
        Loader *head = mLoading.front();
        head->PollLoading();
        DropIfLoaded(head);
        // Tested after the poll, so a frame with a positive period gives the head at least one
        // step, and a long step can overrun the period.
        if (mTimer.SplitMs() > mPeriod) break;
    }
}

bool LoadMgr::CheckPeriod() {
    // Virtual time moves in jumps the host's counter never sees: every check reads it.
    if (kHostTicks && ClockFollowsHost()) {
        uint64_t now = HostTicks();
        // The difference is unsigned: a counter that reads lower than last time wraps to a huge
        // gap, and the clock is read afresh.
        if (mChecked && now - mCheckTicks < kCheckGap) return mUsedUp;
        mCheckTicks = now;
    }
    mChecked = true;
    mUsedUp = mTimer.SplitMs() > mPeriod;
    return mUsedUp;
}

// A loader added at the front becomes the head, so a load started from inside another one's step
// is polled before the rest of the queue.
void LoadMgr::Added(Loader *loader, bool front) {
    if (front) {
        mLoaders.push_front(loader);
        mLoading.push_front(loader);
    } else {
        mLoaders.push_back(loader);
        mLoading.push_back(loader);
    }
}

// The loader may have left the loading queue already; removing an absent pointer does nothing.
void LoadMgr::Removed(Loader *loader) {
    mLoading.remove(loader);
    mLoaders.remove(loader);
}
