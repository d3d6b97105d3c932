#pragma once
#include "render/Draw.h"
#include "render/Mesh.h"
#include <vector>

class DataArray;
class GemPartTemplate;
class RndAnimFilter;
class RndGroup;
class RndMat;
class RndMatAnim;
class RndParticleSys;
class RndTransAnim;
class TrackConfig;

// Everything one track's gem representations are made of: the head meshes per part type and
// slot in their part templates, the tail and glow materials, the tail's cross-section, the
// spinning star and the sparkles, and the track_graphics gem values. Put in the gem group, it
// draws every visible head part template by part template, each mesh's instances together.
class GemRepTemplate : public RndDrawable {
public:
    // Part types: body, body top, body of a missed gem, head, head of a hammer-on, star, star
    // top of a hammer-on.
    enum { kNumPartTypes = 7 };
    enum FixedPart { kHopoBonusHead = 0, kBonusBody, kBonusBodyTop, kStarTop, kStarRing, kStarBase, kStarMiss, kNumFixed };

    GemRepTemplate(RndGroup *group, const TrackConfig &config);
    virtual ~GemRepTemplate();

    void AddGemGroups(RndGroup *group);
    void DrawShowing(DrawType type) override;
    // Every star gem turns with the star animation at this frame.
    void SetStarFrame(float frame);
    RndMat *GetMatByTag(const char *tag, int slot) const;

    GemPartTemplate *PartTemplate(int type, int slot) const { return mParts[type][slot]; }
    GemPartTemplate *Fixed(FixedPart p) const { return mFixed[p]; }
    RndMesh *PartMesh(int type, int slot) const { return mMeshes[type][slot]; }
    const std::vector<GemPartTemplate *> &AllParts() const { return mAllParts; }

    RndMat *TailMat(int slot) const { return mTailMats[slot]; }
    RndMat *GlowMat(int slot) const { return mGlowMats[slot]; }
    RndMat *TailMiss() const { return mTailMiss; }
    RndMat *TailStar() const { return mTailStar; }
    RndMat *TailBonus() const { return mTailBonus; }
    RndMat *GlowStar() const { return mGlowStar; }
    RndMat *GlowWhammy() const { return mGlowWhammy; }
    RndMat *GlowBonus() const { return mGlowBonus; }
    RndMat *GlowTight() const { return mGlowTight; }
    RndParticleSys *TailParticles() const { return mTailBonusPart; }
    RndMesh *Sparkle() const { return mSparkle; }
    RndTransAnim *SparkleAnim() const { return mSparkleAnim; }
    RndGroup *BonusSparkles() const { return mBonusSparkleGroup; }
    RndMesh *Spark1() const { return mSpark1; }
    RndMesh *Spark2() const { return mSpark2; }

    float GlowWidth() const { return mTailGlowWidth; }
    float GlowTightWidth() const { return mTailGlowTightWidth; }
    float FramesPerMs() const { return mFramesPerMs; }
    float SparkleLen() const { return mSparkleLen; }
    int NumSections() const { return mNumSections; }
    float SectionLength() const { return mSectionLength; }
    const RndMesh::VertVector &CrossSection() const { return mCrossSection; }
    const TrackConfig &Config() const { return mConfig; }

private:
    void FindPartMeshes();
    void MakePartTemplates();
    void SetupTailVerts();
    GemPartTemplate *AddPart(RndMesh *mesh, bool instanced);

    RndGroup *mGroup;
    RndMesh *mFixedMeshes[kNumFixed];
    RndMesh *mMeshes[kNumPartTypes][5];
    GemPartTemplate *mFixed[kNumFixed];
    GemPartTemplate *mParts[kNumPartTypes][5];
    std::vector<GemPartTemplate *> mAllParts;
    RndTransAnim *mStarAnim;
    RndAnimFilter *mStarFilter;
    RndGroup *mStarGroup;
    RndMatAnim *mBonusAnim;
    RndMatAnim *mBonus2Anim;
    RndMat *mTailMats[5];
    RndMat *mGlowMats[5];
    RndMat *mTailMiss;
    RndMat *mTailStar;
    RndMat *mTailBonus;
    RndMat *mGlowStar;
    RndMat *mGlowWhammy;
    RndMat *mGlowBonus;
    RndMat *mGlowTight;
    RndMesh *mSparkle;
    RndTransAnim *mSparkleAnim;
    RndMesh *mSpark1;
    RndMat *mSpark1Mat;
    RndTransAnim *mSpark1Anim;
    RndMatAnim *mSpark1MatAnim;
    RndMesh *mSpark2;
    RndMat *mSpark2Mat;
    RndMatAnim *mSpark2MatAnim;
    RndParticleSys *mTailBonusPart;
    RndGroup *mBonusSparkleGroup;
    DataArray *mGemConfig;
    float mTailGlowWidth;
    float mTailGlowTightWidth;
    float mFramesPerMs;
    float mSparkleLen;
    int mNumSections;
    float mSectionLength;
    RndMesh::VertVector mCrossSection;
    const TrackConfig &mConfig;
};
