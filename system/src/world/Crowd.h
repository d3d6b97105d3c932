#pragma once
#include "render/Draw.h"
#include <utility>
#include <vector>

class CamShot;

// The venue's crowd: shown or hidden by the shot on screen, which also names the members it
// draws as whole characters. Each rebuild of its members changes its modify stamp, so a
// shot's stored member list from another build is dropped. Its billboards and characters come
// with the crowd's own work; for now it keeps the list it is given.
class WorldCrowd : public RndDrawable {
    ORV_DECLARE_OBJECT(WorldCrowd)
public:
    static const int REV = 0;

    WorldCrowd() : mModifyStamp(0), mShot(nullptr) {}
    void Highlight() override {}
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;

    void Set3DCharList(const std::vector<std::pair<int, int>> &list, CamShot *shot) {
        m3DChars = list;
        mShot = shot;
    }
    const std::vector<std::pair<int, int>> &ThreeDChars() const { return m3DChars; }
    CamShot *ThreeDShot() const { return mShot; }
    // A rebuild of the members.
    void Rebuild() { mModifyStamp++; }

    int mModifyStamp;

private:
    std::vector<std::pair<int, int>> m3DChars;
    CamShot *mShot;
};
