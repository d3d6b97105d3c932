#pragma once
#include "band/BandTypes.h"
#include "render/Dir.h"
#include <string>

class RndMesh;

// The HUD's lead meter in a two-player song, a scene of its own: a needle that swings with the
// score difference up to the full-scale difference (frame 0 player 1 far ahead, 50 level, 100
// player 2 far ahead), the leader's glow and lens, and a pegged animation on song time while
// a lead is past the full scale. Unlike the other meters it passes frames set on it from
// outside on to its children, as any scene directory does.
class BandLeadMeter : public RndDir {
    BAND_DECLARE_OBJECT(BandLeadMeter, "BandLeadMeter")
public:
    static const int REV = 8;
    static const int kFullScale = 10000;

    BandLeadMeter();
    virtual ~BandLeadMeter();

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;
    void Poll() override;
    void Enter() override;

    // Player 1's score minus player 2's; re-syncs every call.
    void SetScoreDiff(int diff);
    void Reset();
    void SyncScores();
    // 0 level, 1 player 1 leads, 2 player 2 leads.
    static int GetColor(int diff) { return diff == 0 ? 0 : diff > 0 ? 1 : 2; }
    int ScoreDiff() const { return mScoreDiff; }

private:
    ObjPtr<RndAnimatable> mNeedleAnim;
    ObjPtr<RndAnimatable> mLogoGlowAnim;
    ObjPtr<RndMesh> mGlowMesh1;
    ObjPtr<RndMesh> mGlowMesh2;
    ObjPtr<RndAnimatable> mPeggedAnim1;
    ObjPtr<RndAnimatable> mPeggedAnim2;
    ObjPtr<RndMesh> mLensMesh;
    ObjPtr<RndMat> mLensMatNeutral;
    ObjPtr<RndMat> mLensMat1;
    ObjPtr<RndMat> mLensMat2;
    int mScoreDiff;
    std::string mTraced;
};
