#pragma once
#include "band/BandTypes.h"
#include "render/Dir.h"
#include <string>

class RndMatAnim;
class RndMesh;

// The HUD's streak and multiplier, a scene of its own: a row of lights that take the lit
// material of their colour as the streak grows, the multiplier's digit and times sign, frames
// and a glow tinted from the colour animation's keys (frame k the colour of multiplier k + 1,
// frame 4 star power's), and each player's blown-streak indicator, lit for a while by
// "blow_streak". It only hands out materials and tints: the scene supplies them all. Frames set
// on it from outside never reach its children.
class BandStreakDisplay : public RndDir {
    BAND_DECLARE_OBJECT(BandStreakDisplay, "BandStreakDisplay")
public:
    static const int REV = 4;
    // 0 to 3 the colours of multipliers 1 to 4, 4 star power's.
    typedef int StreakColor;

    BandStreakDisplay();
    virtual ~BandStreakDisplay();

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;
    void Poll() override;
    void Enter() override;
    void Exit() override;
    void SetFrame(float frame, float blend) override {}

    void SetInfo(int multiplier, int partialStreak, bool starMode);
    void SyncState();
    static StreakColor GetOnColor(int n, bool star);
    void SetColor(RndMat *mat, StreakColor k);
    // Indicator 0 is player 1's, any other player 2's.
    void SetIndicator(int i, bool on);
    void OnBlownStreak(DataArray *msg);
    void Reset();

    int Multiplier() const { return mMultiplier; }
    int Lights() const { return mPartialStreak; }
    bool StarPower() const { return mStarMode; }
    int Player() const { return mPlayer; }
    void SetPlayer(int p) { mPlayer = p; }
    float BlownTimer(int i) const { return mBlownTimers[i]; }
    const ObjVector<ObjPtr<RndMesh>> &LedMeshes() const { return mLedMeshs; }
    const BandMatList &LedMats() const { return mLedMats; }

private:
    RndDir *HudDir() const;
    // The entry of led_mats the lit lights take.
    int LitColor() const;
    void Trace();

    BandMatList mLedMats;
    int mPartialStreak;
    int mMultiplier;
    bool mStarMode;
    ObjVector<ObjPtr<RndMesh>> mLedMeshs;
    ObjPtr<RndMat> mFrameMat;
    ObjPtr<RndMat> mMultFrameMat;
    ObjPtr<RndMesh> mMultGlowMesh;
    ObjPtr<RndMatAnim> mColorAnim;
    ObjPtr<RndAnimatable> mShakeAnim;
    BandMatList mDigitMats;
    ObjPtr<RndMesh> mMultDigitMesh;
    ObjPtr<RndMesh> mXDigitMesh;
    ObjPtr<RndMat> mBlankDigitMat;
    ObjPtr<RndMat> mXDigitMat;
    int mPlayer;
    float mBlownTimers[2];
    ObjPtr<RndMesh> mBlownMesh1;
    ObjPtr<RndMesh> mBlownMesh2;
    ObjPtr<RndMat> mBlownMat;
    float mBlownDisplayTime;
    BandMatPick mLedPick;
    BandMatPick mDigitPick;
    std::string mTraced;
    std::string mTracedBlown[2];
};
