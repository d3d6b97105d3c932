#pragma once
#include "game/play/PlayerState.h"
#include "game/track/Gem.h"
#include "game/track/GemRepPool.h"
#include "obj/ObjRef_p.h"
#include "render/MultiMesh.h"
#include <list>
#include <vector>

class DataArray;
class NowBar;
class RndGroup;
class Task;
class TrackConfig;
class Transform;

// The gems of one player's track: one Gem per song gem of the track (so gameplay's gem indices
// index both), a window of those near enough to be seen holding pooled representations, the
// held tails eaten at the now bar, the now bar itself and the sparkles of the first gem and of
// star power. Positions are song ms x GemSpacing() inside the scrolling gem group.
class GemManager {
public:
    struct HitGem {
        float mMs;
        int mGem;
    };

    GemManager(RndGroup *gemGroup, RndGroup *nowBarGroup, const TrackConfig &config);
    ~GemManager();
    GemManager(const GemManager &) = delete;
    GemManager &operator=(const GemManager &) = delete;

    void Poll(float ms, const PlayerState &state);
    // Gem indices and slots come from gameplay: one out of range is a notice and nothing else.
    void Hit(float ms, int gem, PhraseState state);
    void Miss(float ms, int gem, int slot);
    void Pass(int gem);
    void Released(float ms, int gem);
    void Jump(float ms);
    void SetBonusGems(bool on, const PlayerState &state);
    void OnMissPhrase(int gem);
    void SetSmasherGlowing(int slot, bool on);
    void PopSmasher(int slot);
    void SetNowbarShowing(bool showing);
    // Gem::SetSparkle's call back: one sparkle instance at the transform.
    void SetSparkleXfm(const Transform &xfm);

    const std::vector<Gem> &Gems() const { return mGems; }
    const std::list<HitGem> &HitGems() const { return mHitGems; }
    int WindowBegin() const { return mBegin; }
    int WindowEnd() const { return mEnd; }
    NowBar *GetNowBar() const { return mNowBar; }
    GemRepPool &Pool() { return mPool; }
    RndGroup *OwnGroup() const { return mOwnGroup; }
    bool Bonus() const { return mBonus; }
    bool StarPhraseMissed() const { return mStarPhraseMissed; }
    float WhammyLevel() const { return mWhammyLevel; }
    RndMultiMesh *SparkleMesh(int i) const { return i == 0 ? mSparkle1 : mSparkle2; }
    Task *SparkleTask() const { return mSparkleTask.Ptr(); }

private:
    bool GemOk(int gem, const char *what) const;
    void SetupGems();
    void AdvanceBegin();
    void AdvanceEnd();
    void PruneHitGems();
    void PollHitGems(float ms, float now);
    void SparklePoll();
    void StartBonusSparkle();
    void StartFirstGemSparkle();

    const TrackConfig &mConfig;
    std::vector<Gem> mGems;
    std::list<HitGem> mHitGems;
    int mBegin;
    int mEnd;
    GemRepPool mPool;
    DataArray *mTrackGraphics;
    RndGroup *mGemGroup;
    RndGroup *mOwnGroup;
    NowBar *mNowBar;
    float mLastPollMs;
    bool mBonus;
    bool mStarPhraseMissed;
    float mWhammyLevel;
    RndMultiMesh *mSparkle1;
    RndMultiMesh *mSparkle2;
    RndMultiMesh::InstanceList::iterator mCursor1;
    RndMultiMesh::InstanceList::iterator mCursor2;
    ObjPtr<Task> mSparkleTask;
    bool mFirstSparklePending;
    float mHorizon;
    float mRemoval;
    float mTailClip;
};
