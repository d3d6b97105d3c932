#pragma once
#include "game/track/GemRepTemplate.h"
#include <vector>

class GemRep;
class RndGroup;
class RndMesh;
class TrackConfig;

// One track's ready-made gem representations and tail strips, made up front so that gems
// coming into view create nothing; it grows only when it runs dry, and never shrinks.
class GemRepPool {
public:
    GemRepPool(RndGroup *group, const TrackConfig &config);
    ~GemRepPool();
    GemRepPool(const GemRepPool &) = delete;
    GemRepPool &operator=(const GemRepPool &) = delete;

    GemRep *GetGem();
    void ReturnGem(GemRep *rep);
    GemRep *CreateGem();
    RndMesh *GetTail();
    void ReturnTail(RndMesh *tail);
    RndMesh *CreateTail();

    GemRepTemplate &Template() { return mTemplate; }
    int FreeGems() const { return (int)mFreeGems.size(); }
    int FreeTails() const { return (int)mFreeTails.size(); }

private:
    GemRepTemplate mTemplate;
    std::vector<GemRep *> mFreeGems;
    std::vector<RndMesh *> mFreeTails;
    bool mToldGems;
    bool mToldTails;
};
