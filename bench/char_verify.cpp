// The venue verifier's sweep of a 100-frame clip against a venue of one 5,000-face mesh that
// stands across the whole sweep, so every segment reaches the faces; counted per frame. Anchor:
// the same sweep with the mesh hidden, which is the posing and bookkeeping alone, and the same
// 198 segments collided with the mesh directly, the work the verifier cannot avoid.
#include "BenchRnd.h"
#include "char/CharClip.h"
#include "char/CharClipSet.h"
#include "char/CharDriver.h"
#include "char/CharInit.h"
#include "char/CharServoBone.h"
#include "char/Character.h"
#include "char/VenueVerify.h"
#include "char/Waypoint.h"
#include "math/Trig.h"
#include "render/Mesh.h"
#include "render/Utl.h"
#include <benchmark/benchmark.h>
#include <vector>

#ifdef ORV_DEBUG
namespace {

const int kFrames = 100;

// Carries a bone 40 units along -x over the clip, a little up and down so no two segments match.
class SweepClip : public CharClip {
public:
    void SetRelative(bool) override {}
    float SamplesPerSec() override { return 30; }
    void StuffBones(std::list<Symbol> &) override {}
    void StuffBones(CharBones &) override {}
    void ScaleAdd(CharBones &, float, float frame, float) override {
        for (size_t i = 0; i < mBones.size(); i++) {
            Transform t;
            t.Reset();
            t.v.Set(-0.4f * frame + 4.0f * i, 0, 10 + 5 * (float)i + 0.01f * frame);
            mBones[i]->SetLocalXfm(t);
        }
    }
    void ScaleDown(CharBones &, float) override {}
    void Rotate(CharBones &, float) override {}
    void *GetChannel(Symbol) override { return nullptr; }
    void EvaluateChannel(void *, const void *, float) override {}
    std::vector<RndTransformable *> mBones;
};

struct Venue {
    RndDir *dir;
    CharClipSet *set;
    RndMesh *mesh;
    VenueVerify *verify;
    SweepClip *clip;
};

Venue Make() {
    static bool sInit = (BenchNullRnd("(VenueVerify (types)) (CharClipSet (types))"), TrigTableInitSize(32), CharInit(), true);
    (void)sInit;
    Venue v;
    v.dir = new RndDir;
    v.dir->SetName("venue", v.dir);
    Character *ch = new Character;
    ch->SetName("player", v.dir);
    CharServoBone *servo = new CharServoBone;
    servo->SetName("bone.servo", ch);
    CharDriver *drv = new CharDriver;
    drv->SetName("main.drv", ch);
    drv->SetBones(servo);
    v.set = new CharClipSet;
    v.set->SetName("clips", v.set);
    v.clip = new SweepClip;
    v.clip->SetName("sweep", v.set);
    v.clip->SetRange(0, kFrames - 1, 30);
    drv->SetClips(v.set);
    // The ankles: the guitar's bone is not there, so two segments a frame.
    for (const char *b : {"bone_L-ankle.trans", "bone_R-ankle.trans"}) {
        RndTransformable *t = new RndTransformable;
        t->SetName(b, ch);
        t->SetTransParent(ch, false);
        v.clip->mBones.push_back(t);
    }
    // 50 × 50 quads, two faces each, stood upright across the sweep at x = -30; the character
    // stands at the waypoint's front, 12 along y.
    v.mesh = new RndMesh;
    v.mesh->SetName("set.mesh", v.dir);
    MeshShape(v.mesh, "grid", 200, 50);
    Transform t;
    t.Reset();
    t.m.x.Set(0, 1, 0);
    t.m.y.Set(0, 0, 1);
    t.m.z.Set(1, 0, 0);
    t.v.Set(-30, 12, 0);
    v.mesh->SetLocalXfm(t);
    Waypoint *w = new Waypoint;
    w->SetName("wp", v.dir);
    v.dir->SyncObjects();
    v.verify = new VenueVerify;
    v.verify->SetName("verify", v.dir);
    v.verify->SetProperty(Symbol("character"), DataNode((Orv::Object *)ch));
    v.verify->SetProperty(Symbol("waypoint"), DataNode((Orv::Object *)w));
    v.verify->SetProperty(Symbol("clip"), DataNode((Orv::Object *)v.clip));
    return v;
}

void Sweep(benchmark::State &state, bool shown) {
    Venue v = Make();
    v.mesh->SetShowing(shown);
    for (auto _ : state) {
        v.verify->ClearReport();
        v.verify->Collide();
        benchmark::DoNotOptimize(v.verify->Reports().size());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["faces"] = (double)v.mesh->Faces().size();
    // The driver's hold on the set is its last: it goes with the venue.
    delete v.dir;
}

void BM_VerifySweep(benchmark::State &state) { Sweep(state, true); }
BENCHMARK(BM_VerifySweep)->Unit(benchmark::kMicrosecond);

void BM_VerifySweepMeshHidden(benchmark::State &state) { Sweep(state, false); }
BENCHMARK(BM_VerifySweepMeshHidden)->Unit(benchmark::kMicrosecond);

void BM_SegmentsAlone(benchmark::State &state) {
    Venue v = Make();
    std::vector<Segment> segs;
    for (int f = 1; f < kFrames; f++) {
        for (int i = 0; i < 2; i++) {
            Vector3 a(-0.4f * (f - 1) + 4.0f * i, 12, 10 + 5 * (float)i + 0.01f * (f - 1));
            Vector3 b(-0.4f * f + 4.0f * i, 12, 10 + 5 * (float)i + 0.01f * f);
            segs.push_back(Segment(a, b));
        }
    }
    for (auto _ : state) {
        int hits = 0;
        for (const Segment &s : segs) {
            float t;
            Plane p;
            hits += v.mesh->Collide(s, t, p) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    // The driver's hold on the set is its last: it goes with the venue.
    delete v.dir;
}
BENCHMARK(BM_SegmentsAlone)->Unit(benchmark::kMicrosecond);

} // namespace
#endif
