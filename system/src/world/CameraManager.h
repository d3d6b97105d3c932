#pragma once
#include "obj/Data.h"
#include "obj/ObjRef_p.h"
#include "obj/Task.h"
#include <utility>
#include <vector>

class CamShot;
class Message;
class FreeCamera;
class WorldDir;

// Pairs of (property, wanted value): a property symbol or path array, a value or an array of
// accepted values.
typedef std::vector<std::pair<DataNode, DataNode>> ShotFilters;

// Chooses and cuts the venue's camera shots: by category with weights, never the same shot
// twice until its category's others have shown, filtered by properties and vetoed by the
// shots' scripts; plays scripted sequences of shots; and offers the debug free camera. The
// shots it knows are held by name-checked handles, so a shot deleted or moved out of the
// venue is dropped at once.
class CameraManager {
public:
    explicit CameraManager(WorldDir *parent);
    ~CameraManager();

    void SyncObjects();
    void Poll();
    // Categories end at the empty symbol; a list that starts with it means every category.
    CamShot *PickCameraShot(const Symbol *categories, const ShotFilters *filters);
    CamShot *FindCameraShot(const Symbol *categories, const ShotFilters *filters);
    CamShot *FindCameraShot(Symbol category, const ShotFilters *filters);
    void ForceCameraShot(CamShot *shot);
    int ToggleFreeCam(int pad);
    bool FreeCamActive() const;

    DataNode OnPickCameraShot(DataArray *msg);
    DataNode OnForceCameraShot(DataArray *msg);
    DataNode OnPlayCameraSequence(DataArray *msg);
    DataNode OnCycleShot();
    DataNode OnTogglePickShot();

    CamShot *CurrentShot() const;
    bool SequencePlaying() const { return mSequence != nullptr; }
    bool PickEnabled() const { return mPickEnabled; }
    FreeCamera *GetFreeCamera() const { return mFreeCam; }
    // The categories named in a pick message: at most this many before the end mark.
    static constexpr int kMaxCategories = 127;

private:
    class FreeCamTask;
    typedef std::vector<ObjPtr<CamShot>> ShotList;

    bool ShotFiltered(CamShot *shot, const ShotFilters *filters) const;
    struct ShotOkAsk;
    // A shot that may be chosen: where its category's list holds it, and the running total of
    // the weights. The list's handle tells whether it is still there when the choice is made.
    struct Candidate {
        size_t mCategory;
        size_t mIndex;
        CamShot *mShot;
        float mTotal;
    };
    void AddCategory(size_t category, const ShotFilters *filters, ShotOkAsk &ask);
    bool AddCandidate(size_t category, size_t index, const ShotFilters *filters, const Message &ok, bool again);
    CamShot *CandidateShot(const Candidate &c) const;
    CamShot *Choose();
    CamShot *PickCameraShot_(const Symbol *categories, const ShotFilters *filters);
    void ForceCameraShot_(CamShot *shot);
    void StartShot(CamShot *shot);
    void RestoreCurrent();
    void ReleaseSequence();
    // A shot that has left the venue no longer counts.
    bool InVenue(CamShot *shot) const;
    size_t Category(Symbol c);

    WorldDir *mParent;
    // In the order the categories were first met, so that every-category picks repeat.
    std::vector<std::pair<Symbol, ShotList>> mCategories;
    // Plain entries: a handle each would register with its shot on every pick.
    std::vector<Candidate> mCandidates;
    float mTotalWeight;
    DataArray *mSequence;
    bool mSequenceLock;
    int mCurrentIter;
    float mNextSequenceTime;
    Task::Units mSequenceUnits;
    ObjPtr<CamShot> mCurrentShot;
    float mShotStartTime;
    FreeCamera *mFreeCam;
    FreeCamTask *mFreeCamTask;
    bool mPickEnabled;
    // Syncs of the shot lists, and their number when the pick under way began.
    unsigned mSyncs;
    unsigned mPickSyncs;
};
