// Four characters a frame, each with a driver cross-fading three 32-bone clips into its servo,
// one of them walking a four-waypoint path over and over: CPU time as a share of the console's
// 16.7 ms frame, and a frame's blocks counted (there must be none). Planning a four-waypoint
// walk (aim under 1 ms). The driver's entries from their pool against plain new and delete of
// the same size.
#include "BenchClips.h"
#include "BenchFrame.h"
#include "BenchRatio.h"
#include "BenchRnd.h"
#include "char/CharBone.h"
#include "char/CharClipDriver.h"
#include "char/CharClipGroup.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "char/CharDriver.h"
#include "char/CharInit.h"
#include "char/CharServoBone.h"
#include "char/CharWalk.h"
#include "char/Character.h"
#include "char/Waypoint.h"
#include "obj/TaskMgr.h"
#include "math/Rot.h"
#include "render/Trans.h"
#include "utl/Mem.h"
#include <cmath>
#include <cstring>
#include <vector>

namespace {

const int kBones = 32;
const int kSamples = 33;

void Init() {
    static bool sInit = (BenchNullRnd("(CharClipSamples (types)) (CharDriver (types)) (CharServoBone (types)) "
                                      "(CharWalk (types)) (Waypoint (types))"),
                         CharInit(), true);
    (void)sInit;
}

const char *BoneName(int i) { return MakeString("bone_%02d", i); }

// A clip of a quaternion a bone, the pelvis and the root walking `speed` a frame, turning `turn`.
CharClip *Clip(CharClipSet *set, const char *name, float speed, float turn) {
    std::vector<Symbol> names = BenchWalkNames(kBones);
    CharClipSamples *c = Orv::Object::New<CharClipSamples>();
    c->SetName(name, set);
    c->SetRange(0, kSamples - 1, 30);
    c->SetBlendWidth(2);
    c->SetPlayFlags(CharClip::kPlayWrap);
    c->Full().Set(names, kSamples, false);
    c->One().Set({}, 1, false);
    c->Delta().Set({}, kSamples, false);
    c->Allocate();
    BenchFillWalk(c->Full(), names, kBones, kSamples, speed, turn);
    c->SyncFacing();
    return c;
}

CharClipSet *MakeSet() {
    CharClipSet *set = Orv::Object::New<CharClipSet>();
    set->SetName("bench_clips.pexa", set);
    set->SetMoveSelf(true);
    // The set's bones: a quaternion each, and the pelvis's place.
    for (int i = 0; i < kBones; i++) {
        CharBone *b = Orv::Object::New<CharBone>();
        b->SetName(MakeString("%s.trans", BoneName(i)), set);
        b->SetRotation(CharBones::TYPE_QUAT);
    }
    CharBone *pelvis = Orv::Object::New<CharBone>();
    pelvis->SetName("bone_pelvis.trans", set);
    pelvis->SetPosition(true);
    CharClip *walk = Clip(set, "walk", 2, 0);
    CharClip *turns[] = {Clip(set, "turn_0", 0.3f, 0), Clip(set, "turn_l", 0, 1.5707964f),
                         Clip(set, "turn_r", 0, -1.5707964f), Clip(set, "turn_b", 0, 3.1415927f)};
    CharClip *stop = Clip(set, "stop", 0.5f, 0);
    Clip(set, "idle_a", 0, 0);
    Clip(set, "idle_b", 0, 0);
    CharClip::AddNode(walk->GetNodeDesc(walk), 30, 2);
    CharClipGroup *w = Orv::Object::New<CharClipGroup>(), *t = Orv::Object::New<CharClipGroup>(),
                  *s = Orv::Object::New<CharClipGroup>();
    w->SetName("walk_walk", set);
    t->SetName("walk_turn", set);
    s->SetName("walk_stop", set);
    w->AddClip(walk);
    s->AddClip(stop);
    for (CharClip *c : turns) {
        CharClip::AddNode(c->GetNodeDesc(walk), 28, 2);
        t->AddClip(c);
    }
    return set;
}

struct Cast {
    std::vector<Character *> chars;
    CharClipSet *set;
    ObjDirPtr<CharClipSet> hold;
    std::vector<Waypoint *> path;

    Cast() {
        set = MakeSet();
        hold = set;
        const float at[4][2] = {{0, 120}, {-100, 120}, {-100, 0}, {0, 0}};
        for (int i = 0; i < 4; i++) {
            Waypoint *w = Orv::Object::New<Waypoint>();
            Transform x;
            x.Reset();
            x.v.Set(at[i][0], at[i][1], 0);
            // The last faces the way in, along +x.
            if (i == 3) RotateAboutZ(x.m, -1.5707964f, x.m);
            w->SetLocalXfm(x);
            path.push_back(w);
        }
        for (int c = 0; c < 4; c++) {
            Character *ch = Orv::Object::New<Character>();
            ch->SetName(MakeString("dude%d", c), ch);
            Orv::Object::New<RndTransformable>()->SetName("bone_pelvis.trans", ch);
            for (int i = 0; i < kBones; i++) Orv::Object::New<RndTransformable>()->SetName(MakeString("%s.trans", BoneName(i)), ch);
            CharServoBone *servo = Orv::Object::New<CharServoBone>();
            servo->SetName("bone.servo", ch);
            CharDriver *drv = Orv::Object::New<CharDriver>();
            drv->SetName("main.drv", ch);
            drv->SetClips(set);
            drv->SetBones(servo);
            Orv::Object::New<CharWalk>()->SetName("walk.walk", ch);
            ch->SyncObjects();
            ch->Enter();
            chars.push_back(ch);
        }
        TheTaskMgr.SetSecondsBeat(0, 0);
    }
    ~Cast() {
        for (Character *ch : chars) delete ch;
        hold = nullptr;
        for (Waypoint *w : path) delete w;
    }
    // Three clips cross-fading without end on the first three; the fourth walks the path.
    void Start() {
        const char *clips[] = {"idle_a", "idle_b", "turn_0"};
        for (int c = 0; c < 3; c++) {
            CharDriver *d = chars[c]->Driver();
            for (const char *n : clips) d->Play(set->Find<CharClip>(n), CharClip::kPlayNowStarted, 1e30f, 0)->mBlendWidth = 1e6f;
        }
        Walk();
    }
    void Walk() {
        Character *w = chars[3];
        w->Walker()->Enter();
        w->SetLocalXfm(Transform());
        w->LocalXfm().Reset();
        w->Walker()->Start(path, 3, 0, 0, 0);
    }
};

void BM_FourCharactersDrive(benchmark::State &state) {
    Init();
    Cast cast;
    cast.Start();
    float beat = 0;
    auto frame = [&] {
        beat += 0.0333f;
        TheTaskMgr.SetSecondsBeat(beat / 2, beat);
        for (Character *ch : cast.chars) ch->Poll();
        // A walk that came to rest starts over (its vectors keep their room).
        if (cast.chars[3]->Walker()->State() == CharWalk::kIdle) cast.Walk();
    };
    for (int i = 0; i < 60; i++) frame();
    if (cast.chars[0]->BoneServo()->Bones().size() < (size_t)kBones) state.SkipWithError("the servo poses too few bones");
    BenchUnallocatedFrames(state, frame);
    BenchFrameShare(state);
}
BENCHMARK(BM_FourCharactersDrive)->Unit(benchmark::kMicrosecond);

void BM_PlanFourWaypointWalk(benchmark::State &state) {
    Init();
    Cast cast;
    for (auto _ : state) cast.Walk();
    if (cast.chars[3]->Walker()->State() != CharWalk::kWalking) state.SkipWithError("the walk was not planned");
}
BENCHMARK(BM_PlanFourWaypointWalk)->Unit(benchmark::kMicrosecond);

// Four entries' blocks from their pool and back, as a play list of four takes them.
void BM_EntryPool(benchmark::State &state) {
    Init();
    for (auto _ : state) {
        void *b[4];
        for (int i = 0; i < 4; i++) {
            b[i] = CharClipDriver::operator new(sizeof(CharClipDriver));
            benchmark::DoNotOptimize(b[i]);
        }
        for (int i = 3; i >= 0; i--) CharClipDriver::operator delete(b[i]);
    }
}
BENCHMARK(BM_EntryPool);

// The anchor: as many blocks of an entry's size, new and deleted plainly.
void BM_EntryNewDelete(benchmark::State &state) {
    Init();
    struct Block {
        char bytes[sizeof(CharClipDriver)];
    };
    for (auto _ : state) {
        Block *b[4];
        for (int i = 0; i < 4; i++) {
            b[i] = new Block;
            benchmark::DoNotOptimize(b[i]);
        }
        for (int i = 3; i >= 0; i--) delete b[i];
    }
}
BENCHMARK(BM_EntryNewDelete);

}

ORV_BENCH_RATIO_MAIN({"BM_EntryPool", "BM_EntryNewDelete", 0})
