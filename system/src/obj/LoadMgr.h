#pragma once
#include "utl/PlatformName.h"
#include "utl/Timer.h"
#include "utl/Str.h"
#include <cstdint>
#include <list>
#include <utility>

class FilePath;
class Loader;

// Knows which loader kind serves which file, keeps every live loader, and polls the ones still
// loading for a bounded time each frame.
class LoadMgr {
public:
    typedef Loader *LoaderFactory(const FilePath &file, bool front);

    LoadMgr();
    ~LoadMgr();

    void Init();
    void SetEditMode(bool edit);
    bool EditMode() const { return mEditMode; }
    bool CacheMode() const { return mCacheMode; }
    void SetCacheMode(bool cache) { mCacheMode = cache; }
    Platform GetPlatform() const { return mPlatform; }
    void SetPlatform(Platform p) { mPlatform = p; }

    // The key is an extension without the point, or a whole file name. The first match wins.
    void RegisterFactory(const char *key, LoaderFactory *factory);
    // A new loader from the factory for the file; null for an empty path or an unknown kind.
    Loader *AddLoader(const FilePath &file, bool front);
    // The live loader of the path; with `load`, one is made when there is none, and it is
    // polled to its end either way.
    Loader *GetLoader(const FilePath &file, bool load);
    // Polls the queue in order, without a time limit, until `target` has loaded.
    void PollUntilLoaded(Loader *target);
    // Once per frame: polls the head of the queue until the period is used up.
    void Poll();

    float Period() const { return mPeriod; }
    // The previous period. 0 or less stops background loading.
    float SetPeriod(float ms);
    // For loaders that work in long steps and yield between them.
    Loader *LoadingHead() const { return mLoading.empty() ? nullptr : mLoading.front(); }
    // Asked between steps, so cheap: with no limit (a load waited for) the clock is read only
    // every so many calls, for what falls due at a clock read; in real time, reads closer
    // together than a few microseconds of the host's counter give the last answer again.
    bool PeriodUsedUp() {
        if (mPeriod < kNoLimit) return CheckPeriod();
        if (--mReadsLeft <= 0) {
            mReadsLeft = kReadEvery;
            mTimer.SplitMs();
        }
        return false;
    }

    const std::list<std::pair<String, LoaderFactory *>> &Factories() const { return mFactories; }
    const std::list<Loader *> &Loaders() const { return mLoaders; }
    const std::list<Loader *> &Loading() const { return mLoading; }

private:
    friend class Loader;
    void Added(Loader *loader, bool front);
    void Removed(Loader *loader);
    // Takes the head off the queue once it reports loaded; the head must still be `head`.
    void DropIfLoaded(Loader *head);
    bool CheckPeriod();
    // The next period check reads the clock.
    void ForgetCheck() { mChecked = false; }

    // Beyond anything the timer can reach: such a period is never used up.
    static constexpr float kNoLimit = 1e20f;
    static const int kReadEvery = 32;

    std::list<Loader *> mLoaders;
    Platform mPlatform;
    bool mCacheMode;
    bool mEditMode;
    std::list<std::pair<String, LoaderFactory *>> mFactories;
    float mPeriod;
    std::list<Loader *> mLoading;
    Timer mTimer;
    int mReadsLeft;
    bool mChecked;
    bool mUsedUp;
    uint64_t mCheckTicks;
};

extern LoadMgr TheLoadMgr;
