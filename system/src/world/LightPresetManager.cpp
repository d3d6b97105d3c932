/*
 * Chooses which light preset a world shows and drives it over time. SyncObjects groups the presets
 * by category; lighting requests and excitement changes then filter and score them into a pool
 * whose first entry is started. StartPreset switches at once or queues the start by beat, and
 * Poll, meant to run repeatedly, starts what has come due, crossfades from the previous preset and
 * applies the frame. mFrameApplied links the two: it tells Poll whether the venue already shows
 * the current preset alone.
 */
#include "world/LightPresetManager.h"
#include "obj/ObjDirItr.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "render/Overlay.h"
#include "utl/Fail.h"
#include "utl/Rand.h"
#include "world/Dir.h"
#include "world/LightPreset.h"
#include <algorithm>
#include <strings.h>

namespace {

bool Has(const std::vector<Symbol> &v, Symbol s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// Compares text without regard to case. An empty list on either side gives false, so the caller
// tests for empty lists first.
bool SharesAdjective(const std::vector<Symbol> &a, const std::vector<Symbol> &b) {
    for (Symbol x : a) {
        for (Symbol y : b) {
            if (strcasecmp(x.Str(), y.Str()) == 0) return true;
        }
    }
    return false;
}

// Orders by descending score for the requested categories and adjectives.
class PoolSorter {
public:
    // Adjectives come first here but second in CalculateScore. Both are the same type, so the
    // compiler won't notice a swap.
    PoolSorter(const std::vector<Symbol> &adjectives, const std::vector<Symbol> &categories)
        : mAdjectives(adjectives), mCategories(categories) {}
    bool operator()(const LightPresetManager::Handle &a, const LightPresetManager::Handle &b) const {
        // A strict comparison, as the sort requires: equal scores must yield false both ways.
        return LightPresetManager::CalculateScore(a, mCategories, mAdjectives) >
               LightPresetManager::CalculateScore(b, mCategories, mAdjectives);
    }

private:
    std::vector<Symbol> mAdjectives;
    std::vector<Symbol> mCategories;
};

// The node must already be known to hold an array.
std::vector<Symbol> Symbols(const DataNode &n) {
    std::vector<Symbol> out;
    DataArray *a = n.Array();
    for (int i = 0; i < a->Size(); i++) out.push_back(a->ForceSym(i));
    return out;
}

}

// The two handles are built by MakeHandle, which reads mParent. Members initialise in declaration
// order, so mParent has to stay declared ahead of mCurrent and mPrevious.
LightPresetManager::LightPresetManager(WorldDir *parent)
    : mPoolIter(0), mExcitement(0), mParent(parent), mCurrent(MakeHandle(nullptr)), mStartTime(0), mPrevStartTime(0),
      mPrevious(MakeHandle(nullptr)), mFrameApplied(false), mEventsDisabled(false) {
    ORV_ASSERT(parent);
}

LightPresetManager::~LightPresetManager() {}

LightPresetManager::Handle LightPresetManager::MakeHandle(LightPreset *p) const {
    return Handle(static_cast<Orv::Object *>(mParent), p);
}

LightPreset *LightPresetManager::Current() const { return mCurrent.Ptr(); }
LightPreset *LightPresetManager::Previous() const { return mPrevious.Ptr(); }

std::vector<LightPreset *> LightPresetManager::Pool() const {
    std::vector<LightPreset *> out;
    for (const Handle &h : mPool) out.push_back(h.Ptr());
    return out;
}

std::vector<std::pair<LightPreset *, float>> LightPresetManager::Queue() const {
    std::vector<std::pair<LightPreset *, float>> out;
    for (const auto &e : mStartQueue) out.push_back(std::make_pair(e.first.Ptr(), e.second));
    return out;
}

// Any index outside the pool gives null, so callers cover an empty pool with the same null test.
LightPreset *LightPresetManager::PoolAt(int i) const {
    return i >= 0 && i < (int)mPool.size() ? mPool[i].Ptr() : nullptr;
}

// Earlier requests weigh more, and an adjective is worth at least as much as the best category.
// For categories {A, B} and adjectives {x, y}, a preset of category B with x and z scores 1 for B,
// 4 for x and -1 for the unrequested z, 4 in all. Null scores lowest and sorts last.
int LightPresetManager::CalculateScore(const LightPreset *p, const std::vector<Symbol> &k, const std::vector<Symbol> &a) {
    if (!p) return -0x7fffffff;
    int n = (int)k.size(), m = (int)a.size(), score = 0;
    for (int i = 0; i < n; i++) {
        if (k[i] == p->Category()) {
            score += n - i;
            break;
        }
    }
    for (int j = 0; j < m; j++) {
        if (Has(p->Adjectives(), a[j])) score += (m - j) * n;
    }
    for (Symbol s : p->Adjectives()) {
        if (!Has(a, s)) score--;
    }
    return score;
}

void LightPresetManager::SyncObjects() {
    mCategories.clear();
    for (ObjDirItr<LightPreset> it(mParent, true); it; ++it) {
        mCategories[it->Category()].push_back(MakeHandle(*it));
    }
    RebuildLightPool();
    // One past the end makes the next OnNextLighting wrap to entry 0 instead of skipping it.
    mPoolIter = (int)mPool.size();
}

// Leaves only the presets tied for the best score, in random order. The pool comes out empty when
// no preset passes the filters, and callers report that.
void LightPresetManager::RebuildLightPool() {
    mPool.clear();
    for (Symbol cat : mRequestedCategories) {
        for (const Handle &h : mCategories[cat]) {
            LightPreset *p = h.Ptr();
            if (!p) continue;
            if (mExcitement < p->MinExcitement() || mExcitement > p->MaxExcitement()) continue;
            // Adjectives filter only when both sides have some; a preset without any suits every
            // request.
            if (!mRequestedAdjectives.empty() && !p->Adjectives().empty() &&
                !SharesAdjective(p->Adjectives(), mRequestedAdjectives))
                continue;
            mPool.push_back(h);
        }
    }
    if (mPool.empty()) return;
    std::stable_sort(mPool.begin(), mPool.end(), PoolSorter(mRequestedAdjectives, mRequestedCategories));
    int best = CalculateScore(mPool[0], mRequestedCategories, mRequestedAdjectives);
    size_t keep = 1;
    // Sorting put the best first, so the ties form a run at the front: scores 6, 6, 4 keep two.
    while (keep < mPool.size() && CalculateScore(mPool[keep], mRequestedCategories, mRequestedAdjectives) == best)
        keep++;
    mPool.erase(mPool.begin() + keep, mPool.end());
    // Shuffles from the back, swapping each slot with a randomly picked one, so tied presets don't
    // keep coming up in directory order.
    for (int i = (int)mPool.size() - 1; i > 0; i--) std::swap(mPool[i], mPool[RandomInt(0, i + 1)]);
}

// A delay of exactly 0 switches now; any other value is counted in beats and left for Poll.
void LightPresetManager::StartPreset(LightPreset *preset, float delay) {
    ORV_ASSERT_MSG(preset, "preset");
    if (!preset) return;
    if (delay == 0) {
        // The outgoing preset and its start time must be saved before they are overwritten, as
        // Poll needs both for the crossfade.
        mPrevious = mCurrent.Ptr();
        mPrevStartTime = mStartTime;
        mCurrent = preset;
        preset->StartAnim();
        mStartTime = TheTaskMgr.Time(preset->Units());
        // Makes the next Poll apply the new preset in full.
        mFrameApplied = false;
        UpdateOverlay();
        return;
    }
    float t = TheTaskMgr.Time(Task::kTaskBeats) + delay;
    // Poll looks only at the front of the queue, so times must not decrease. At beat 10 with delay
    // 2 and the last start at 15, a FadeIn of 480 gives max(13, 15), so the preset is queued for
    // 15.
    if (!mStartQueue.empty() && t < mStartQueue.back().second)
        t = std::max(t + preset->FadeIn() / 480.0f, mStartQueue.back().second);
    mStartQueue.push_back(std::make_pair(MakeHandle(preset), t));
}

void LightPresetManager::Poll() {
    if (!mStartQueue.empty()) {
        float now = TheTaskMgr.Time(Task::kTaskBeats);
        bool removed = false;
        LightPreset *last = nullptr;
        // When several starts are due in one poll, only the latest is used. It isn't restarted if
        // it is already current.
        while (!mStartQueue.empty() && mStartQueue.front().second <= now) {
            last = mStartQueue.front().first.Ptr();
            removed = true;
            mStartQueue.pop_front();
        }
        if (removed && last && last != mCurrent.Ptr()) StartPreset(last, 0);
    }
    if (LightPreset *cur = mCurrent.Ptr()) {
        Task::Units units = cur->Units();
        float now = TheTaskMgr.Time(units);
        float fpu = cur->FramesPerUnit();
        float frame = (now - mStartTime) * fpu;
        // FadeIn is in frames and is converted to the preset's time units: 60 frames at 30 per
        // unit last 2 units, so half a unit in, w is 0.25.
        float fade = cur->FadeIn() / fpu;
        LightPreset *prev = mPrevious.Ptr();
        if (fade != 0 && prev && now <= mStartTime + fade) {
            float prevFrame = (TheTaskMgr.Time(units) - mPrevStartTime) * prev->FramesPerUnit();
            float w = (now - mStartTime) / fade;
            // The current preset goes on first at full weight and the previous one is laid over it
            // with 1 - w. In the other order the full weight would cover the fading preset.
            cur->SetFrameEx(frame, 1.0f, false);
            prev->SetFrameEx(prevFrame, 1.0f - w, false);
            // The previous preset has just altered the venue, so the first frame after the fade
            // must not be skipped.
            mFrameApplied = false;
            mFadeWeight = w;
        } else {
            mFadeWeight = 1;
            mPrevious = nullptr;
            cur->SetFrameEx(frame, 1.0f, mFrameApplied);
            mFrameApplied = true;
        }
    }
    UpdateOverlay();
}

// Clears playback and the manual steps, which are static and shared by all presets. Requested
// categories, adjectives, excitement and the pool are kept.
void LightPresetManager::Enter() {
    mCurrent = nullptr;
    mPrevious = nullptr;
    mStartTime = 0;
    mPrevStartTime = 0;
    mStartQueue.clear();
    mFrameApplied = false;
    LightPreset::ResetEvents();
}

// Arguments start at index 2: categories as a symbol or array, adjectives as an array, then an
// optional force flag that defaults to true. A missing or unsuitable argument keeps the earlier
// request. An empty category array is ignored, while an empty adjective array clears the
// adjectives.
DataNode LightPresetManager::OnSetLighting(DataArray *msg) {
    if (mEventsDisabled) return DataNode(0);
    if (msg->Size() > 2) {
        const DataNode &cats = msg->Evaluate(2);
        if (cats.Type() == kDataSymbol) mRequestedCategories.assign(1, cats.Sym());
        else if (cats.Type() == kDataArray && cats.Array()->Size() > 0) mRequestedCategories = Symbols(cats);
    }
    if (msg->Size() > 3) {
        const DataNode &adj = msg->Evaluate(3);
        if (adj.Type() == kDataArray) mRequestedAdjectives = Symbols(adj);
    }
    RebuildLightPool();
    mPoolIter = 0;
    LightPreset *first = PoolAt(0);
    if (!first) {
        ReportError();
        return DataNode(0);
    }
    bool force = msg->Size() > 4 ? msg->Int(4) != 0 : true;
    if (force) {
        // A longer fade starts sooner: a FadeIn of 960 waits 2 beats, and 1920 or more starts at
        // once.
        float d = 4.0f - first->FadeIn() / 480.0f;
        StartPreset(first, d > 0 ? d : 0);
    } else if (first != mCurrent.Ptr()) {
        StartPreset(first, 0);
    }
    return DataNode(0);
}

DataNode LightPresetManager::OnNextLighting() {
    if (mEventsDisabled) return DataNode(0);
    if (mPool.empty()) {
        ReportError();
        return DataNode(0);
    }
    // Wraps at the end, so three presets go 0, 1, 2, 0. With a single preset the index stays at 0.
    mPoolIter = mPoolIter + 1 >= (int)mPool.size() ? 0 : mPoolIter + 1;
    LightPreset *p = PoolAt(mPoolIter);
    if (p && p != mCurrent.Ptr()) StartPreset(p, 0);
    return DataNode(0);
}

// The value is stored before the rebuild because the pool filter reads it. Ties are shuffled
// again, so a preset that still fits may give way to an equal one.
void LightPresetManager::OnExcitementChange(int excitement) {
    if (mEventsDisabled) return;
    mExcitement = excitement;
    RebuildLightPool();
    mPoolIter = 0;
    LightPreset *first = PoolAt(0);
    if (!first) {
        ReportError();
        return;
    }
    if (first != mCurrent.Ptr()) StartPreset(first, 0);
}

// The step goes into the queue shared by all presets, not to the current one directly. Without a
// current preset nothing is queued.
DataNode LightPresetManager::OnNextKeyframe() {
    if (mEventsDisabled) return DataNode(0);
    if (mCurrent.Ptr()) LightPreset::QueueNext();
    UpdateOverlay();
    return DataNode(0);
}

DataNode LightPresetManager::OnPrevKeyframe() {
    if (mEventsDisabled) return DataNode(0);
    if (mCurrent.Ptr()) LightPreset::QueuePrev();
    UpdateOverlay();
    return DataNode(0);
}

DataNode LightPresetManager::OnFirstKeyframe() {
    if (mEventsDisabled) return DataNode(0);
    if (mCurrent.Ptr()) LightPreset::QueueFirst();
    UpdateOverlay();
    return DataNode(0);
}

// Only the event handlers heed this flag. Poll doesn't, so the running preset and queued starts
// carry on.
DataNode LightPresetManager::OnToggleLightingEvents() {
    mEventsDisabled = !mEventsDisabled;
    return DataNode(0);
}

void LightPresetManager::UpdateOverlay() {
#ifdef ORV_DEBUG
    static Symbol light_preset("light_preset");
    RndOverlay *o = RndOverlay::Find(light_preset, false);
    if (!o) return;
    // Debug output is pointed at the overlay while it is rebuilt and must be handed back at the
    // end, so no return may come between the two.
    TextStream *old = TheDebug.Reflect();
    TheDebug.SetReflect(o);
    std::string s = "Categories: (";
    for (size_t i = 0; i < mRequestedCategories.size(); i++) s += (i ? " " : "") + std::string(mRequestedCategories[i].Str());
    s += ")\nAdjectives: (";
    if (mRequestedAdjectives.empty()) s += "none";
    for (size_t i = 0; i < mRequestedAdjectives.size(); i++) s += (i ? " " : "") + std::string(mRequestedAdjectives[i].Str());
    s += ")\n";
    LightPreset *cur = mCurrent.Ptr();
    s += std::string("Preset: ") + (cur ? cur->Name() : "[NONE]") + "\n";
    if (cur && cur->Manual()) s += "Manual (Keyframe: " + std::to_string(cur->ManualKey()) + ")\n";
    else s += "Animated\n";
    o->Print(s.c_str());
    TheDebug.SetReflect(old);
#endif
}
