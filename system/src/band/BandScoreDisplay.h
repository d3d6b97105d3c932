#pragma once
#include "band/BandTypes.h"
#include "render/Dir.h"
#include <string>

class RndMesh;

// The HUD's score, a scene of its own: a mesh per digit position, most significant first, each
// given its digit's material, right-aligned without leading zeros; unused positions the blank
// material. Passive: it changes only when the score does. Frames set on it from outside never
// reach its children.
class BandScoreDisplay : public RndDir {
    BAND_DECLARE_OBJECT(BandScoreDisplay, "BandScoreDisplay")
public:
    static const int REV = 3;

    BandScoreDisplay();
    virtual ~BandScoreDisplay();

    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;
    void Enter() override;
    void SetFrame(float frame, float blend) override {}

    // An equal score changes nothing.
    void SetScore(int score);
    void Reset() { SetScore(0); }
    void SyncScore();
    void SetDigitMat(int meshIdx, RndMat *mat);

    int Score() const { return mScore; }
    int Player() const { return mPlayer; }
    void SetPlayer(int p) { mPlayer = p; }
    const ObjVector<ObjPtr<RndMesh>> &DisplayMeshes() const { return mDisplayMeshs; }
    const BandMatList &DigitMats() const { return mDigitMats; }
    RndMat *BlankMat() const { return mBlankMat; }

private:
    int mScore;
    ObjVector<ObjPtr<RndMesh>> mDisplayMeshs;
    BandMatList mDigitMats;
    ObjPtr<RndMat> mBlankMat;
    int mPlayer;
    BandMatPick mPick;
    std::string mTraced;
};
