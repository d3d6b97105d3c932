#pragma once
#include "obj/ObjPtrList.h"
#include "obj/Object.h"

class CamShot;

// Picks the venue's camera shots by category; a shot that is deleted leaves it.
class CameraManager {
public:
    explicit CameraManager(Orv::Object *owner) : mShots(owner) {}
    // The first shot of the category; null when there is none. Filters are not kept yet.
    CamShot *FindCameraShot(Symbol category, DataArray *filters) const;
    void AddShot(CamShot *shot) { mShots.push_back(shot); }
    void Clear() { mShots.clear(); }

private:
    ObjPtrList<CamShot> mShots;
};

// The venue as the song screen reads it until the venue's own scenes come: a camera manager
// over shots that scripts add with (add_shot SHOT). The song screen names one "world".
class WorldDir : public virtual Orv::Object {
    ORV_DECLARE_OBJECT(WorldDir)
public:
    WorldDir() : mCameraManager(this) {}
    DataNode Handle(DataArray *msg, bool warn) override;
    CameraManager &GetCameraManager() { return mCameraManager; }

private:
    CameraManager mCameraManager;
};
