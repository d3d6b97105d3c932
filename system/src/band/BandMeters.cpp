#include "band/BandMeters.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include <algorithm>

namespace {

bool SyncPlayer(int &player, DataArray *path, DataNode &val, PropOp op) {
    static Symbol player_sym("player");
    if (!path || path->Size() != 1 || path->Sym(0) != player_sym) return false;
    if (op == kPropGet) {
        val = DataNode(player);
        return true;
    }
    if (op == kPropSet) {
        player = val.Int();
        return true;
    }
    return false;
}

} // namespace

bool BandScoreDisplay::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    return SyncPlayer(mPlayer, path, val, op) || RndDrawable::SyncProperty(path, val, op);
}

bool BandStreakDisplay::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    return SyncPlayer(mPlayer, path, val, op) || RndDrawable::SyncProperty(path, val, op);
}

void BandStreakDisplay::SetInfo(int multiplier, int lights, bool usingStarPower) {
    mMultiplier = multiplier;
    mLights = std::max(0, std::min(lights, 10));
    mStarPower = usingStarPower;
}

bool BandStarMeter::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    return SyncPlayer(mPlayer, path, val, op) || RndDrawable::SyncProperty(path, val, op);
}

void BandStarMeter::SetValue(float v) {
    ORV_ASSERT_MSG(0 <= v && v <= 1, "0 <= v && v <= 1");
    mValue = std::max(0.0f, std::min(v, 1.0f));
}

bool CrowdMeter::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol value("value");
    if (path && path->Size() == 1 && path->Sym(0) == value) {
        if (op == kPropGet) {
            val = DataNode(mValue);
            return true;
        }
        if (op == kPropSet) {
            mValue = val.Float();
            return true;
        }
    }
    return RndDrawable::SyncProperty(path, val, op);
}

void BandMetersInit() {
    Orv::Object::RegisterFactory(BandScoreDisplay::StaticClassName(), BandScoreDisplay::NewObject);
    Orv::Object::RegisterFactory(BandStreakDisplay::StaticClassName(), BandStreakDisplay::NewObject);
    Orv::Object::RegisterFactory(BandStarMeter::StaticClassName(), BandStarMeter::NewObject);
    Orv::Object::RegisterFactory(CrowdMeter::StaticClassName(), CrowdMeter::NewObject);
    Orv::Object::RegisterFactory(BandLeadMeter::StaticClassName(), BandLeadMeter::NewObject);
}
