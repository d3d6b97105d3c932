#pragma once
#include "obj/Data.h"
#include "obj/ObjRef_p.h"
#include "obj/Task.h"
#include <utility>
#include <vector>

class CamShot;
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
    void AddCategory(ShotList &shots, const ShotFilters *filters);
    CamShot *Choose();
    CamShot *PickCameraShot_(const Symbol *categories, const ShotFilters *filters);
    void ForceCameraShot_(CamShot *shot);
    void StartShot(CamShot *shot);
    void RestoreCurrent();
    void ReleaseSequence();
    // A shot that has left the venue no longer counts.
    bool InVenue(CamShot *shot) const;
    ShotList &Category(Symbol c);

    WorldDir *mParent;
    // In the order the categories were first met, so that every-category picks repeat.
    std::vector<std::pair<Symbol, ShotList>> mCategories;
    std::vector<std::pair<ObjPtr<CamShot>, float>> mCandidates;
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
};
