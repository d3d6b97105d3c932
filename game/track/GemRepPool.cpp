/*
 * Keeps two free lists, gem representations and tail strips, filled at construction and used as
 * stacks: the last one returned is the next handed out. When a list is empty a new object is made,
 * and it joins the list once it is returned. The gems made here share the one template object held
 * by the pool, which also gives the tails their row count and cross-section.
 */
#include "game/track/GemRepPool.h"
#include "game/track/GemRep.h"
#include "game/track/GraphicsUtl.h"
#include "obj/Data.h"
#include "obj/SystemConfig.h"
#include "render/Mesh.h"

GemRepPool::GemRepPool(RndGroup *group, const TrackConfig &config)
    : mTemplate(group, config), mToldGems(false), mToldTails(false) {
    int gems = SystemConfig(Symbol("track_graphics"), Symbol("init_gems"))->Int(1);
    int tails = SystemConfig(Symbol("track_graphics"), Symbol("init_tails"))->Int(1);
    mFreeGems.reserve(gems > 0 ? gems : 0);
    mFreeTails.reserve(tails > 0 ? tails : 0);
    for (int i = 0; i < gems; i++) mFreeGems.push_back(CreateGem());
    for (int i = 0; i < tails; i++) mFreeTails.push_back(CreateTail());
}

GemRepPool::~GemRepPool() {
    // mTemplate is a member, so it is destroyed after this body and outlives the gems deleted
    // here, which hold a reference to it.
    for (GemRep *g : mFreeGems) delete g;
    for (RndMesh *t : mFreeTails) delete t;
}

GemRep *GemRepPool::GetGem() {
    if (mFreeGems.empty()) {
        // Growing mid-song allocates: say so once, so init_gems can be raised.
        if (!mToldGems) {
            mToldGems = true;
            ORV_NOTIFY("Gem pool ran dry: making more gem representations than init_gems %d",
                       SystemConfig(Symbol("track_graphics"), Symbol("init_gems"))->Int(1));
        }
        return CreateGem();
    }
    GemRep *g = mFreeGems.back();
    mFreeGems.pop_back();
    return g;
}

void GemRepPool::ReturnGem(GemRep *rep) { mFreeGems.push_back(rep); }

GemRep *GemRepPool::CreateGem() { return new GemRep(mTemplate, *this); }

RndMesh *GemRepPool::GetTail() {
    if (mFreeTails.empty()) {
        if (!mToldTails) {
            mToldTails = true;
            ORV_NOTIFY("Gem pool ran dry: making more tails than init_tails %d",
                       SystemConfig(Symbol("track_graphics"), Symbol("init_tails"))->Int(1));
        }
        return CreateTail();
    }
    RndMesh *t = mFreeTails.back();
    mFreeTails.pop_back();
    return t;
}

void GemRepPool::ReturnTail(RndMesh *tail) {
    if (!tail) return;
    // A free tail must hang in no group and under no parent, or it could still be drawn or moved
    // with the gem it left.
    UnhookAllParents(tail);
    mFreeTails.push_back(tail);
}

RndMesh *GemRepPool::CreateTail() {
    const RndMesh::VertVector &cs = mTemplate.CrossSection();
    int v = cs.size();
    int r = mTemplate.NumSections();
    RndMesh *mesh = Orv::Object::New<RndMesh>();
    mesh->SetMutable(RndMesh::kSyncVerts);
    RndMesh::FaceVector &faces = mesh->Faces();
    faces.resize(v > 1 ? (v - 1) * r * 2 : 0);
    RndMesh::VertVector &verts = mesh->Verts();
    // The r + 1 rows all start as the same cross-section, so the strip has no length until its
    // rows are moved apart.
    verts.resize(v * (r + 1));
    for (int k = 0; k <= r; k++) {
        for (int j = 0; j < v; j++) verts[k * v + j] = cs[j];
    }
    int f = 0;
    for (int k = 0; k < r; k++) {
        for (int j = 0; j + 1 < v; j++) {
            // a and b are the same column in neighbouring rows. With v = 3, k = 1, j = 0, a is 3
            // and b is 6, giving faces (3, 4, 6) and (6, 4, 7). Indices are 16 bits wide, so v *
            // (r + 1) must not exceed 65536.
            uint16_t a = (uint16_t)(k * v + j), b = (uint16_t)(a + v);
            faces[f++] = RndMesh::Face(a, (uint16_t)(a + 1), b);
            faces[f++] = RndMesh::Face(b, (uint16_t)(a + 1), (uint16_t)(b + 1));
        }
    }
    mesh->Sync(RndMesh::kSyncAll | RndMesh::kSyncLinearPatches);
    return mesh;
}
