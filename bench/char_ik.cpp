// Four IK test characters a frame, swaying with their hands on moving targets, their feet
// planting and stepping, heads and eyes following, the guitar rod and the arm twists: CPU time as
// a share of the console's 16.7 ms frame, against the same four characters with those
// components taken out, so that only the clip driver and the servo pose them (the anchor).
#include "BenchFrame.h"
#include "BenchRatio.h"
#include "BenchRnd.h"
#include "char/CharEyes.h"
#include "char/CharIKHand.h"
#include "char/CharIKRod.h"
#include "char/CharInit.h"
#include "char/CharLookAt.h"
#include "char/CharTwist.h"
#include "char/CharDriver.h"
#include "char/Character.h"
#include "obj/DirLoader.h"
#include "obj/ObjDirItr.h"
#include "obj/TaskMgr.h"
#include "render/Trans.h"
#include <benchmark/benchmark.h>
#include <cmath>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void Init() {
    static bool sInit = [] {
        BenchNullRnd("(Mesh (types)) (Group (types)) (RndDir (types)) (Character (types))");
        TheTaskMgr.Init();
        CharInit();
        return true;
    }();
    (void)sInit;
}

bool IsIKPart(Orv::Object *o) {
    return dynamic_cast<CharIKHand *>(o) || dynamic_cast<CharLookAt *>(o) || dynamic_cast<CharEyes *>(o) ||
           dynamic_cast<CharIKRod *>(o) || dynamic_cast<CharForeTwist *>(o) || dynamic_cast<CharUpperTwist *>(o);
}

// The built scene, from the build's data folder (its driver names its clips from there); with
// `bare` its IK, look, rod and twist components deleted.
Character *Load(bool bare) {
    Init();
    std::string old(4096, 0);
    if (!getcwd(&old[0], old.size()) || chdir(BUILT_DATA_DIR) != 0) return nullptr;
    ObjectDir *dir = DirLoader::LoadObjects(FilePath("char/test/ik_test.pexa"), nullptr, nullptr);
    if (chdir(old.c_str()) != 0) return nullptr;
    Character *ch = dynamic_cast<Character *>(dir);
    if (!ch) {
        delete dir;
        return nullptr;
    }
    if (bare) {
        std::vector<Orv::Object *> parts;
        for (ObjDirItr<Orv::Object> it(ch, false); it; ++it) {
            if (IsIKPart(it)) parts.push_back(it);
        }
        for (Orv::Object *o : parts) delete o;
    }
    return ch;
}

void FourFrames(benchmark::State &state, bool bare) {
    std::vector<Character *> chars;
    for (int i = 0; i < 4; i++) {
        if (Character *ch = Load(bare)) chars.push_back(ch);
    }
    if (chars.size() != 4 || !chars[0]->Driver() || !chars[0]->Driver()->Clips()) {
        state.SkipWithError("the IK test scene did not load with its clips");
        for (Character *ch : chars) delete ch;
        return;
    }
    std::vector<RndTransformable *> targets;
    for (Character *ch : chars) {
        ch->Enter();
        ch->Driver()->Play(DataNode(Symbol("sway")), 4, 1e30f, 0);
        if (RndTransformable *t = ch->Find<RndTransformable>("hand_target_L", false)) targets.push_back(t);
    }
    float seconds = 0;
    for (auto _ : state) {
        seconds += 1 / 60.0f;
        TheTaskMgr.SetSecondsBeat(seconds, seconds * 2);
        for (RndTransformable *t : targets) {
            Transform x = t->LocalXfm();
            x.v.Set(-20 + 5 * std::sin(seconds), 10, 50);
            t->SetLocalXfm(x);
        }
        for (Character *ch : chars) ch->Poll();
    }
    BenchFrameShare(state);
    for (Character *ch : chars) delete ch;
}

void BM_FourCharactersIK(benchmark::State &state) { FourFrames(state, false); }
BENCHMARK(BM_FourCharactersIK)->Unit(benchmark::kMicrosecond);

void BM_FourCharactersDriverServo(benchmark::State &state) { FourFrames(state, true); }
BENCHMARK(BM_FourCharactersDriverServo)->Unit(benchmark::kMicrosecond);

}

ORV_BENCH_RATIO_MAIN({"BM_FourCharactersIK", "BM_FourCharactersDriverServo", 0})
