#pragma once
#include "obj/Data.h"
#include "obj/ObjRef_p.h"
#include "utl/Symbol.h"
#include <deque>
#include <map>
#include <utility>
#include <vector>

class LightPreset;
class WorldDir;

// Chooses the venue's lighting preset from the scripts' requests and the excitement level,
// starts it, possibly on a later beat, and cross-fades into it every frame. The presets are held
// through handles on the directory's behalf, so a deleted preset drops out of every list.
class LightPresetManager {
public:
    typedef ObjPtr<LightPreset> Handle;

    explicit LightPresetManager(WorldDir *parent);
    ~LightPresetManager();

    void SyncObjects();
    void Poll();
    void Enter();
    // Starts now (delay 0) or queues the start delay beats from now.
    void StartPreset(LightPreset *preset, float delay);
    void RebuildLightPool();
    static int CalculateScore(const LightPreset *p, const std::vector<Symbol> &categories,
                              const std::vector<Symbol> &adjectives);
    void ReportError() {}
    void UpdateOverlay();

    DataNode OnSetLighting(DataArray *msg);
    DataNode OnNextLighting();
    DataNode OnNextKeyframe();
    DataNode OnPrevKeyframe();
    DataNode OnFirstKeyframe();
    DataNode OnToggleLightingEvents();
    void OnExcitementChange(int excitement);

    LightPreset *Current() const;
    LightPreset *Previous() const;
    std::vector<LightPreset *> Pool() const;
    // The queued starts and their beats.
    std::vector<std::pair<LightPreset *, float>> Queue() const;
    bool EventsDisabled() const { return mEventsDisabled; }
    // How far the current preset has faded in over the previous one at the last poll, 0 to 1.
    float FadeWeight() const { return mFadeWeight; }

private:
    Handle MakeHandle(LightPreset *p) const;
    LightPreset *PoolAt(int i) const;

    std::vector<Handle> mPool;
    int mPoolIter;
    std::map<Symbol, std::vector<Handle>> mCategories;
    std::vector<Symbol> mRequestedCategories;
    std::vector<Symbol> mRequestedAdjectives;
    int mExcitement;
    WorldDir *mParent;
    Handle mCurrent;
    float mStartTime;
    float mPrevStartTime;
    float mFadeWeight = 1;
    Handle mPrevious;
    std::deque<std::pair<Handle, float>> mStartQueue;
    bool mFrameApplied;
    bool mEventsDisabled;
};
