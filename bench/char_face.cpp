// Faces in lip sync: a frame of four singers, each a lip-sync servo ticking the kit over a song's
// animation and posing 16 face bones from its active poses, as a share of the console's 16.7 ms
// frame with a frame's blocks counted (there must be none). The bridge's SetBones with three
// active poses against its anchor, three clips blended into the same block as a clip driver
// does it.
#include "BenchFrame.h"
#include "BenchRatio.h"
#include "BenchRnd.h"
#include "char/CharBone.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "char/CharInit.h"
#include "char/Character.h"
#include "char/FaceFxLipSyncServo.h"
#include "char/FaceFxUtils.h"
#include "math/Rot.h"
#include "obj/TaskMgr.h"
#include "platform/facekit/FaceFxFiles.h"
#include "render/Trans.h"
#include "utl/Mem.h"
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kBones = 16;
const int kVisemes = 13;
const float kSongSeconds = 600;

std::string gFolder;

void RemoveFolder() {
    if (!gFolder.empty()) (void)!system(("rm -rf '" + gFolder + "'").c_str());
}

const char *VisemeName(int i) { return MakeString("v%02d", i); }

// The kit's files in a folder of their own, made the working folder (the file root): the face
// graph of the visemes, and a song whose animation keeps three of them up all along.
void Init() {
    static bool sInit = false;
    if (sInit) return;
    sInit = true;
    std::string types = "(CharClipSamples (types)) (FaceFxLipSyncServo (types (lipsync (visemes (";
    for (int i = 0; i < kVisemes; i++) types += std::string(VisemeName(i)) + " ";
    types += ")))))";
    BenchNullRnd(types.c_str());
    CharInit();
    char dir[] = "/tmp/bench_char_face_XXXXXX";
    if (!mkdtemp(dir)) return;
    gFolder = dir;
    atexit(RemoveFolder);
    (void)!system(("mkdir -p '" + gFolder + "/songs/bench'").c_str());
    (void)!chdir(gFolder.c_str());
    FkGraphDesc graph;
    for (int i = 0; i < kVisemes; i++) {
        FkNodeDesc n;
        n.kind = 1;
        n.name = VisemeName(i);
        graph.nodes.push_back(n);
    }
    std::ofstream(gFolder + "/face.fac", std::ios::binary) << FkWriteGraph(graph);
    FkAnimDesc anim;
    anim.name = "bench";
    anim.end = kSongSeconds;
    for (int i = 0; i < 3; i++) {
        FkCurveDesc c;
        c.node = VisemeName(i * 4);
        c.interp = 1;
        c.keys = {{0, 0.2f + 0.1f * i}, {kSongSeconds, 0.3f + 0.1f * i}};
        anim.curves.push_back(c);
    }
    std::ofstream(gFolder + "/songs/bench/bench.voc", std::ios::binary) << FkWriteAnim(anim);
}

const char *BoneName(int i) { return MakeString("bone_face%02d", i); }

CharClipSamples *Clip(CharClipSet *set, const char *name, int samples, float scale) {
    std::vector<Symbol> names;
    for (int b = 0; b < kBones; b++) names.push_back(Symbol(MakeString("%s.quat", BoneName(b))));
    CharClipSamples *c = Orv::Object::New<CharClipSamples>();
    c->SetName(name, set);
    c->SetRange(0, (float)(samples - 1), 30);
    c->Full().Set(names, samples, false);
    c->One().Set({}, 1, false);
    c->Delta().Set({}, samples, false);
    c->Allocate();
    CharBonesSamples &f = c->Full();
    for (int s = 0; s < samples; s++) {
        for (int b = 0; b < kBones; b++) {
            Orv::Quat q(Vector3(1, 0, 0), scale * (0.01f * b + 0.02f * s));
            memcpy(f.RawData() + (size_t)s * f.TotalSize() + f.FindOffset(names[b]), &q, sizeof(q));
        }
    }
    return c;
}

// The face's clip set: the rest and a frame a viseme over the face's bones.
CharClipSet *FaceSet() {
    CharClipSet *set = Orv::Object::New<CharClipSet>();
    set->SetName("face.pexa", set);
    for (int b = 0; b < kBones; b++) {
        CharBone *bone = Orv::Object::New<CharBone>();
        bone->SetName(MakeString("%s.trans", BoneName(b)), set);
        bone->SetRotation(CharBones::TYPE_QUAT);
    }
    Clip(set, "neutral", 2, 1);
    Clip(set, "visemes", kVisemes, 0.5f);
    set->SyncObjects();
    return set;
}

struct Singers {
    CharClipSet *set;
    ObjDirPtr<CharClipSet> hold;
    std::vector<Character *> chars;
    std::vector<FaceFxLipSyncServo *> servos;

    Singers(int n) {
        set = FaceSet();
        hold = set;
        for (int c = 0; c < n; c++) {
            Character *ch = Orv::Object::New<Character>();
            ch->SetName(MakeString("singer%d", c), ch);
            for (int b = 0; b < kBones; b++) Orv::Object::New<RndTransformable>()->SetName(MakeString("%s.trans", BoneName(b)), ch);
            FaceFxLipSyncServo *s = Orv::Object::New<FaceFxLipSyncServo>();
            s->SetName("face.lipsync", ch);
            s->SetType(Symbol("lipsync"));
            s->SetFaceGraph(FilePath(gFolder.c_str(), "face.fac"), true);
            s->SetClips(set, true);
            s->SetSong("bench", false);
            chars.push_back(ch);
            servos.push_back(s);
        }
    }
    ~Singers() {
        for (Character *c : chars) delete c;
    }
    bool Playing() const {
        for (FaceFxLipSyncServo *s : servos) {
            if (!s->ActorInst() || !s->ActorInst()->GetAnimPlayer().IsPlaying()) return false;
        }
        return true;
    }
};

void BM_FourSingersFrame(benchmark::State &state) {
    Init();
    Singers cast(4);
    float t = 0;
    auto frame = [&] {
        t += 1 / 60.0f;
        if (t > kSongSeconds - 1) t = 0;
        TheTaskMgr.SetSecondsBeat(t, t * 2);
        TheTaskMgr.SetUISeconds(t);
        for (FaceFxLipSyncServo *s : cast.servos) s->Poll();
    };
    for (int i = 0; i < 60; i++) frame();
    if (!cast.Playing()) state.SkipWithError("a singer's song is not playing");
    BenchUnallocatedFrames(state, frame);
    BenchFrameShare(state);
}
BENCHMARK(BM_FourSingersFrame)->Unit(benchmark::kMicrosecond);

// The singer's block posed from the kit's three active poses.
void BM_SetBonesThreePoses(benchmark::State &state) {
    Init();
    Singers cast(1);
    FaceFxLipSyncServo *s = cast.servos[0];
    TheTaskMgr.SetSecondsBeat(1, 2);
    TheTaskMgr.SetUISeconds(1);
    s->Poll();
    OC3Ent::Face::FxActorInstance *inst = s->ActorInst();
    if (!inst) {
        state.SkipWithError("no song played");
        return;
    }
    OC3Ent::Face::FxArray<OC3Ent::Face::FxMasterBoneList::ActivePose> poses;
    inst->BeginFrame();
    s->Actor()->GetMasterBoneList().GetActivePoses(poses);
    inst->EndFrame();
    if (poses.size() != 3) state.SkipWithError("not three poses active");
    for (auto _ : state) {
        inst->BeginFrame();
        FaceFxUtils::SetBones(s->Actor()->GetMasterBoneList(), cast.set, *s);
        inst->EndFrame();
        benchmark::DoNotOptimize(s->Start(CharBones::TYPE_QUAT));
    }
}
BENCHMARK(BM_SetBonesThreePoses);

// The anchor: the same block cleared, three clip frames blended into it by their weights and the
// rest composed on, as a driver blending three clips does (no kit).
void BM_ThreeClipsBlended(benchmark::State &state) {
    Init();
    Singers cast(1);
    FaceFxLipSyncServo *s = cast.servos[0];
    CharClip *visemes = cast.set->Find<CharClip>("visemes", false);
    CharClip *neutral = cast.set->Find<CharClip>("neutral", false);
    for (auto _ : state) {
        visemes->ScaleDown(*s, 0);
        visemes->ScaleAdd(*s, 0.2f, 0, 0);
        visemes->ScaleAdd(*s, 0.3f, 4, 0);
        visemes->ScaleAdd(*s, 0.4f, 8, 0);
        neutral->Rotate(*s, 0);
        benchmark::DoNotOptimize(s->Start(CharBones::TYPE_QUAT));
    }
}
BENCHMARK(BM_ThreeClipsBlended);

}

ORV_BENCH_RATIO_MAIN({"BM_SetBonesThreePoses", "BM_ThreeClipsBlended", 0})
