/*
 * Gathers what one track's gems are drawn from: meshes found by name in the track directory,
 * wrapped in part templates, plus materials, private copies of the animated sparkles and star
 * animation, and the measurements of the tail strip. The constructor does all the loading, and its
 * order matters, since the part templates are built from the mesh tables filled before them. After
 * that, drawing walks the part templates in the order they were made, and the star frame is set
 * once for all gems together.
 */
#include "game/track/GemRepTemplate.h"
#include "game/flow/GameConfig.h"
#include "game/track/GemPartTemplate.h"
#include "game/track/GraphicsUtl.h"
#include "game/track/TrackConfig.h"
#include "obj/Data.h"
#include "obj/SystemConfig.h"
#include "render/AnimFilter.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/MatAnim.h"
#include "render/Part.h"
#include "render/TransAnim.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The whammy delay line keeps 100 polls at two track units a poll.
const float kLongestTail = 200.0f;

// Indexed by FixedPart, so the order here must match that enum.
const char *const kFixedNames[GemRepTemplate::kNumFixed] = {"blue_hopo.mesh",    "gem_bonus.mesh", "gem_bonus2.mesh",
                                                             "top_star_black.mesh", "star2.mesh",     "star_base.mesh",
                                                             "star_miss.mesh"};

float GemValue(DataArray *gem, const char *key) { return gem->FindArray(key)->Float(1); }

} // namespace

GemRepTemplate::GemRepTemplate(RndGroup *group, const TrackConfig &config)
    : mGroup(group), mStarAnim(nullptr), mStarFilter(nullptr), mStarGroup(nullptr), mSparkle(nullptr),
      mSparkleAnim(nullptr), mSpark1(nullptr), mSpark1Mat(nullptr), mSpark1Anim(nullptr), mSpark1MatAnim(nullptr),
      mSpark2(nullptr), mSpark2Mat(nullptr), mSpark2MatAnim(nullptr), mBonusSparkleGroup(nullptr),
      mNumSections(0), mSectionLength(0), mConfig(config) {
    // Null marks an entry not found. FindPartMeshes can leave entries unset and MakePartTemplates
    // tests them, so both tables are cleared first, each as one run of 7 * 5 = 35 pointers.
    std::fill(&mMeshes[0][0], &mMeshes[0][0] + kNumPartTypes * 5, nullptr);
    std::fill(&mParts[0][0], &mParts[0][0] + kNumPartTypes * 5, nullptr);
    std::fill(mFixed, mFixed + kNumFixed, nullptr);
    mGemConfig = SystemConfig(Symbol("track_graphics"), Symbol("gem"));
    mTailGlowWidth = GemValue(mGemConfig, "tail_glow_width");
    mTailGlowTightWidth = GemValue(mGemConfig, "tail_glow_tight_width");
    // The configured rate is per second: 30 becomes 0.03 frames per millisecond.
    mFramesPerMs = GemValue(mGemConfig, "fps") / 1000.0f;
    mSparkleLen = GemValue(mGemConfig, "sparkle_len");

    for (int i = 0; i < kNumFixed; i++) mFixedMeshes[i] = FindTrackObject<RndMesh>(kFixedNames[i]);

    // The copied filter is pointed at the copied animation, and that at an empty group which
    // serves only to receive the motion. SetStarFrame reads the rotation back from the group.
    mStarAnim = NewRndCopyTrack<RndTransAnim>("star.tnm", false);
    mStarFilter = NewRndCopyTrack<RndAnimFilter>("star.filt", false);
    mStarGroup = Orv::Object::New<RndGroup>();
    if (mStarFilter) mStarFilter->SetAnim(mStarAnim);
    if (mStarAnim) mStarAnim->SetTrans(mStarGroup);

    mBonusAnim = FindTrackObject<RndMatAnim>("gem_bonus.mnm");
    mBonus2Anim = FindTrackObject<RndMatAnim>("gem_bonus2.mnm");

    FindPartMeshes();

    mTailMiss = GetTrackMat("tail_miss");
    mTailStar = GetTrackMat("tail_star");
    mTailBonus = GetTrackMat("tail_bonus");
    mGlowStar = GetTrackMat("tail_glow_star");
    mGlowWhammy = GetTrackMat("tail_glow_whammy");
    mGlowBonus = GetTrackMat("tail_glow_bonus");
    mGlowTight = GetTrackMat("tail_glow_tight");

    mSparkle = NewRndCopyTrack<RndMesh>("gem_sparkle.mesh", false);
    mSparkleAnim = NewRndCopyTrack<RndTransAnim>("gem_sparkle.tnm", false);
    if (mSparkleAnim) mSparkleAnim->SetTrans(mSparkle);
    mSpark1 = NewRndCopyTrack<RndMesh>("gem_bonus_spark1.mesh", false);
    // The mesh gets its own copy of the material, and the material animation is aimed at that
    // copy, so animating it leaves the directory's material alone.
    mSpark1Mat = mSpark1 && mSpark1->Mat() ? NewRndCopy(mSpark1->Mat()) : nullptr;
    mSpark1Anim = NewRndCopyTrack<RndTransAnim>("gem_bonus_spark1.tnm", false);
    mSpark1MatAnim = NewRndCopyTrack<RndMatAnim>("gem_bonus_spark1.mnm", false);
    if (mSpark1) mSpark1->SetMat(mSpark1Mat);
    if (mSpark1Anim) mSpark1Anim->SetTrans(mSpark1);
    if (mSpark1MatAnim) mSpark1MatAnim->SetMat(mSpark1Mat);
    mSpark2 = NewRndCopyTrack<RndMesh>("gem_bonus_spark2.mesh", false);
    mSpark2Mat = mSpark2 && mSpark2->Mat() ? NewRndCopy(mSpark2->Mat()) : nullptr;
    mSpark2MatAnim = NewRndCopyTrack<RndMatAnim>("gem_bonus_spark2.mnm", false);
    if (mSpark2) mSpark2->SetMat(mSpark2Mat);
    if (mSpark2MatAnim) mSpark2MatAnim->SetMat(mSpark2Mat);
    mBonusSparkleGroup = Orv::Object::New<RndGroup>();
    mBonusSparkleGroup->AddObject(mSpark1Anim, nullptr);
    mBonusSparkleGroup->AddObject(mSpark1MatAnim, nullptr);
    mBonusSparkleGroup->AddObject(mSpark2MatAnim, nullptr);

    mTailBonusPart = FindTrackObject<RndParticleSys>("tail_bonus.part");
    SetupTailVerts();
    if (RndGroup *view = FindTrackObject<RndGroup>("gem_template.view")) UnhookAllParents(view);
    // Must come after the fixed meshes and FindPartMeshes, whose results it wraps.
    MakePartTemplates();
}

GemRepTemplate::~GemRepTemplate() {
    // Only the copies and objects created here are deleted. Meshes, materials and animations
    // merely found in the track directory stay with it.
    delete mBonusSparkleGroup;
    delete mSparkleAnim;
    delete mSparkle;
    delete mSpark1Anim;
    delete mSpark1MatAnim;
    delete mSpark1;
    delete mSpark1Mat;
    delete mSpark2MatAnim;
    delete mSpark2;
    delete mSpark2Mat;
    delete mStarFilter;
    delete mStarAnim;
    delete mStarGroup;
    // Slots may share a part template in mParts, but mAllParts holds each one once, so deleting
    // through it frees nothing twice.
    for (GemPartTemplate *p : mAllParts) delete p;
    mCrossSection.clear();
}

void GemRepTemplate::FindPartMeshes() {
    DataArray *set = mGemConfig->FindArray("sets")->FindArray(mConfig.Type())->FindArray("gems")->Array(1);
    ORV_ASSERT_MSG(set->Size() == MAX_SLOTS, "gemSet->Size() == MAX_SLOTS");
    if (set->Size() != MAX_SLOTS) {
        ORV_FAIL("The %s gem set has %d names, not %d", mConfig.Type().Str(), set->Size(), MAX_SLOTS);
        return;
    }
    DataArray *parts = mGemConfig->FindArray("parts")->Array(1);
    ObjectDir *dir = TrackDirectory();
    for (int slot = 0; slot < MAX_SLOTS; slot++) {
        const char *gem = set->Str(slot);
        mTailMats[slot] = GetMatByTag("tail", slot);
        mGlowMats[slot] = GetMatByTag("tail_glow", slot);
        for (int i = 0; i < parts->Size(); i++) {
            DataArray *part = parts->Array(i);
            const char *name = part->Str(0);
            int type = part->FindArray("type")->Int(1);
            if (type < 0 || type >= kNumPartTypes) {
                ORV_FAIL("Gem part %s has type %d, outside 0 to %d", name, type, kNumPartTypes - 1);
                continue;
            }
            RndMesh *mesh = dir->Find<RndMesh>(MakeString("%s_%s.mesh", gem, name));
            // A mesh made for this gem wins over the one shared by all gems. When the shared one
            // is used, several slots hold the same pointer, which MakePartTemplates uses to share
            // a part template.
            if (!mesh) mesh = dir->Find<RndMesh>(MakeString("%s.mesh", name));
            if (!mesh && !part->FindArray("default", false)) {
                ORV_FAIL("Couldn't find mesh part %s for gem %s (and no default)", name, gem);
            }
            if (mesh) mesh->SetTransParent(nullptr, false);
            mMeshes[type][slot] = mesh;
        }
        // Defaults are filled in a second pass, once the named meshes of this slot are known, so a
        // part may default to a type listed after it. A default that itself relies on a default
        // resolves only if its source comes earlier in the list.
        for (int i = 0; i < parts->Size(); i++) {
            DataArray *part = parts->Array(i);
            int type = part->FindArray("type")->Int(1);
            DataArray *def = part->FindArray("default", false);
            if (type < 0 || type >= kNumPartTypes || mMeshes[type][slot] || !def) continue;
            int from = def->Int(1);
            if (from >= 0 && from < kNumPartTypes) mMeshes[type][slot] = mMeshes[from][slot];
        }
    }
}

GemPartTemplate *GemRepTemplate::AddPart(RndMesh *mesh, bool instanced) {
    GemPartTemplate *p = new GemPartTemplate(mesh, instanced);
    mAllParts.push_back(p);
    return p;
}

void GemRepTemplate::MakePartTemplates() {
    // This is also the drawing order, because AddPart appends to mAllParts and DrawShowing walks
    // that list. The fixed parts are slotted in after a given type: type 3 is followed by
    // kHopoBonusHead and kStarTop, and only then by type 4.
    static const int kOrder[] = {3, 4, 6, 0, 2, 1, 5};
    for (int t : kOrder) {
        for (int s = 0; s < MAX_SLOTS; s++) {
            if (!mMeshes[t][s]) {
                ORV_FAIL("No mesh for gem part type %d of slot %d", t, s);
                continue;
            }
            // Only slot 0 is compared. If slots 2 and 3 share a mesh that slot 0 does not use,
            // each still gets its own part template.
            if (s > 0 && mMeshes[t][s] == mMeshes[t][0]) {
                mParts[t][s] = mParts[t][0];
            } else {
                mParts[t][s] = AddPart(mMeshes[t][s], t >= 2);
            }
        }
        if (t == 3) {
            mFixed[kHopoBonusHead] = AddPart(mFixedMeshes[kHopoBonusHead], true);
            mFixed[kStarTop] = AddPart(mFixedMeshes[kStarTop], true);
        } else if (t == 0) {
            mFixed[kBonusBody] = AddPart(mFixedMeshes[kBonusBody], false);
        } else if (t == 1) {
            mFixed[kBonusBodyTop] = AddPart(mFixedMeshes[kBonusBodyTop], true);
        } else if (t == 5) {
            mFixed[kStarRing] = AddPart(mFixedMeshes[kStarRing], false);
            mFixed[kStarBase] = AddPart(mFixedMeshes[kStarBase], true);
            mFixed[kStarMiss] = AddPart(mFixedMeshes[kStarMiss], true);
        }
    }
}

void GemRepTemplate::SetupTailVerts() {
    RndMesh *tail = FindTrackObject<RndMesh>("tail02.mesh");
    std::vector<RndMesh::Vert> verts;
    if (tail) verts.assign(tail->Verts().begin(), tail->Verts().end());
    // Orders a copy of the vertices into rows by y, then by x within a row; heights less than 0.1
    // apart count as the same row.
    std::sort(verts.begin(), verts.end(), [](const RndMesh::Vert &a, const RndMesh::Vert &b) {
        if (std::fabs(a.pos.y - b.pos.y) < 0.1f) return a.pos.x < b.pos.x;
        return a.pos.y < b.pos.y;
    });
    // A back end keeps the vertices of mutable meshes only.
    if (tail && verts.size() < 4) {
        ORV_FAIL("%s has %d vertices: the tail's cross-section needs two rows of at least two (is it mutable?)",
                 tail->Name(), (int)verts.size());
    }
    // The mesh is taken to be two rows of equal length, and the one with the lower y becomes the
    // cross-section: 6 vertices give a row of 3.
    int half = (int)verts.size() / 2;
    mCrossSection.resize(half);
    for (int i = 0; i < half; i++) mCrossSection[i] = verts[i];
    mNumSections = TheGameConfig && TheGameConfig->IsMultiplayer() ? 20 : 30;
    float horizon = SystemConfig(Symbol("track_graphics"), Symbol("horizon_y"))->Float(1);
    float remove = SystemConfig(Symbol("track_graphics"), Symbol("remove_y"))->Float(1);
    // A held tail's row d units up shows the whammy of d / 2 polls ago: longer tails than the
    // delay line holds would wobble with values it no longer has.
    if (horizon - remove > kLongestTail) {
        ORV_FAIL("track_graphics horizon_y %g - remove_y %g is %g: tails longer than %g units do not fit the whammy "
                 "delay line",
                 horizon, remove, horizon - remove, kLongestTail);
    }
    // The strip is made one percent longer than the visible range. With horizon_y 150 and remove_y
    // -10, 30 sections are 160 * 1.01 / 30 = 5.39 units each, and the 20 of multiplayer are 8.08.
    mSectionLength = (horizon - remove) * 1.01f / mNumSections;
}

void GemRepTemplate::AddGemGroups(RndGroup *group) { group->AddObject(this, nullptr); }

void GemRepTemplate::DrawShowing(DrawType type) {
    if (type != kDrawNormal) return;
    for (GemPartTemplate *p : mAllParts) p->DrawAllParts();
}

void GemRepTemplate::SetStarFrame(float frame) {
    if (!mStarFilter) return;
    // Setting the filter's frame moves mStarGroup through the chain wired in the constructor. Only
    // the rotation is copied, so each mesh keeps its own position. Since head parts are placed
    // through their template mesh's local transform, all gems showing these meshes turn together
    // without any work per gem.
    mStarFilter->SetFrame(frame, 1.0f);
    const Orv::Matrix3 &rot = mStarGroup->LocalXfm().m;
    auto turn = [&](RndMesh *m) {
        if (!m) return;
        m->LocalXfm().m = rot;
        m->SetDirty();
    };
    turn(mFixedMeshes[kStarBase]);
    turn(mFixedMeshes[kStarRing]);
    for (int s = 0; s < MAX_SLOTS; s++) turn(mMeshes[5][s]);
}

RndMat *GemRepTemplate::GetMatByTag(const char *tag, int slot) const {
    return mConfig.GetSlotMat(mGemConfig->FindArray("mat_formats")->FindArray(tag)->Str(1), slot);
}
