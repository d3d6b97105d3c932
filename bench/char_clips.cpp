// A frame of sampled clips: the 32-bone walk (plain and compressed) added into a pose and
// written into the bones, and a 300-sample clip read from its record. Each frame's blocks are
// counted (there must be none). Anchors: the keyframe animation of 32 transforms (a rotation
// and a path each), 32 local transforms written straight, and the record's bytes read alone.
#include "BenchClips.h"
#include "BenchRatio.h"
#include "BenchRnd.h"
#include "char/CharBonesMeshes.h"
#include "char/CharClipSamples.h"
#include "char/CharInit.h"
#include "math/Rot.h"
#include "obj/ObjectDir.h"
#include "render/Trans.h"
#include "render/TransAnim.h"
#include "utl/BufStream.h"
#include "utl/Mem.h"
#include "utl/MemStream.h"
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const int kBones = 32;
const int kWalkSamples = 33;
const int kLongSamples = 300;

void Init() {
    static bool sInit = (BenchNullRnd("(TransAnim (types)) (CharClipSamples (types))"), CharInit(), true);
    (void)sInit;
}

const char *BoneName(int i) { return MakeString("bone_%02d", i); }

// A walk-like clip: a quaternion a bone, the pelvis and the root, over frames 0 to 32.
CharClipSamples *Walk(int samples, bool compressed) {
    std::vector<Symbol> names = BenchWalkNames(kBones);
    CharClipSamples *c = Orv::Object::New<CharClipSamples>();
    c->SetRange(0, 32, 30);
    c->Full().Set(names, samples, compressed);
    c->Allocate();
    c->SyncFacing();
    BenchFillWalk(c->Full(), names, kBones, samples, 50.0f / (float)(samples - 1), 0, compressed);
    return c;
}

// The frames step through the clip; a frame's blocks are counted over the whole loop.
template <class F> void CountedLoop(benchmark::State &state, F frame) {
    float f = 0;
    frame(f);
    int before = MemAllocCount();
    for (auto _ : state) {
        f += 0.7f;
        if (f > 32) f = 0;
        frame(f);
    }
    int allocs = MemAllocCount() - before;
    state.counters["allocs"] = allocs;
    if (allocs) state.SkipWithError("a frame allocated");
}

void BM_ClipScaleAdd(benchmark::State &state) {
    Init();
    CharClipSamples *clip = Walk(kWalkSamples, state.range(0) != 0);
    CharBonesAlloc pose;
    clip->StuffBones(pose);
    pose.Zero();
    CountedLoop(state, [&](float f) {
        clip->ScaleDown(pose, 0);
        clip->ScaleAdd(pose, 1, f, 0.7f);
        benchmark::DoNotOptimize(pose.Start(0));
    });
    delete clip;
}
BENCHMARK(BM_ClipScaleAdd)->ArgName("compressed")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The anchor: 32 transform animations, a rotation and a path each, set to the frame.
void BM_TransAnimSetFrame(benchmark::State &state) {
    Init();
    std::vector<RndTransformable *> targets;
    std::vector<RndTransAnim *> anims;
    for (int i = 0; i < kBones; i++) {
        RndTransformable *t = Orv::Object::New<RndTransformable>();
        RndTransAnim *a = Orv::Object::New<RndTransAnim>();
        for (int k = 0; k < kWalkSamples; k++) {
            float angle = 0.4f * std::sin(0.2f * (float)(k + i));
            a->RotKeys().push_back(Key<Orv::Quat>(Orv::Quat(std::sin(angle / 2), 0, 0, std::cos(angle / 2)), (float)k));
        }
        if (i < 2) {
            for (int k = 0; k < kWalkSamples; k++) {
                a->TransKeys().push_back(Key<Vector3>(Vector3(0, 50.0f * (float)k / (kWalkSamples - 1), 0), (float)k));
            }
        }
        a->SetTrans(t);
        targets.push_back(t);
        anims.push_back(a);
    }
    CountedLoop(state, [&](float f) {
        for (RndTransAnim *a : anims) a->SetFrame(f, 1);
    });
    for (RndTransAnim *a : anims) delete a;
    for (RndTransformable *t : targets) delete t;
}
BENCHMARK(BM_TransAnimSetFrame)->Unit(benchmark::kMicrosecond);

void BM_PoseMeshes(benchmark::State &state) {
    Init();
    std::vector<RndTransformable *> bones;
    std::vector<Symbol> names;
    for (int i = 0; i < kBones; i++) {
        RndTransformable *t = Orv::Object::New<RndTransformable>();
        t->SetName(MakeString("%s.trans", BoneName(i)), ObjectDir::sMainDir);
        bones.push_back(t);
        names.push_back(Symbol(MakeString("%s.quat", BoneName(i))));
        names.push_back(Symbol(MakeString("%s.pos", BoneName(i))));
    }
    CharBonesMeshes *pose = new CharBonesMeshes;
    pose->SetName("bench.pose", ObjectDir::sMainDir);
    pose->AddBones(names);
    CountedLoop(state, [&](float f) {
        for (int i = 0; i < kBones; i++) {
            Orv::Quat *q = (Orv::Quat *)(pose->Start(CharBones::TYPE_QUAT) + 16 * i);
            q->Set(std::sin(f * 0.01f), 0, 0, 1);
            ((Vector3 *)pose->Start(CharBones::TYPE_POS))[i].Set(f, 0, 0);
        }
        pose->PoseMeshes();
    });
    delete pose;
    for (RndTransformable *t : bones) delete t;
}
BENCHMARK(BM_PoseMeshes)->Unit(benchmark::kMicrosecond);

// The anchor: the same rotations and positions written straight into 32 local transforms.
void BM_PlainLocalXfms(benchmark::State &state) {
    Init();
    std::vector<RndTransformable *> bones;
    for (int i = 0; i < kBones; i++) bones.push_back(Orv::Object::New<RndTransformable>());
    CountedLoop(state, [&](float f) {
        for (int i = 0; i < kBones; i++) {
            Orv::Quat q(std::sin(f * 0.01f), 0, 0, 1);
            Normalize(q, q);
            Transform &x = bones[i]->LocalXfm();
            MakeRotMatrix(q, x.m);
            x.v.Set(f, 0, 0);
            bones[i]->SetDirty();
        }
    });
    for (RndTransformable *t : bones) delete t;
}
BENCHMARK(BM_PlainLocalXfms)->Unit(benchmark::kMicrosecond);

// A 300-sample clip's record.
const std::vector<char> &LongRecord() {
    static std::vector<char> sRecord;
    if (sRecord.empty()) {
        CharClipSamples *c = Walk(kLongSamples, false);
        MemStream s;
        c->Save(s);
        sRecord.assign(s.Buffer(), s.Buffer() + s.Tell());
        delete c;
    }
    return sRecord;
}

void BM_LoadClip(benchmark::State &state) {
    Init();
    const std::vector<char> &rec = LongRecord();
    CharClipSamples *c = Orv::Object::New<CharClipSamples>();
    for (auto _ : state) {
        BufStream s((void *)rec.data(), (int)rec.size(), true);
        c->Load(s);
        benchmark::DoNotOptimize(c->Full().RawData());
    }
    delete c;
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)rec.size());
}
BENCHMARK(BM_LoadClip)->Unit(benchmark::kMicrosecond);

// The anchor: the record's bytes read through the same stream into a block of their size.
void BM_ReadClipBytes(benchmark::State &state) {
    Init();
    const std::vector<char> &rec = LongRecord();
    std::vector<char> out(rec.size());
    for (auto _ : state) {
        BufStream s((void *)rec.data(), (int)rec.size(), true);
        s.Read(out.data(), (int)out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)rec.size());
}
BENCHMARK(BM_ReadClipBytes)->Unit(benchmark::kMicrosecond);

}

ORV_BENCH_RATIO_MAIN({"BM_ClipScaleAdd/compressed:0", "BM_TransAnimSetFrame", 0},
                     {"BM_ClipScaleAdd/compressed:1", "BM_TransAnimSetFrame", 0},
                     {"BM_PoseMeshes", "BM_PlainLocalXfms", 0}, {"BM_LoadClip", "BM_ReadClipBytes", 0})
