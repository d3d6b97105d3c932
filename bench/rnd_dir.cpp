// Renderer directories: a frame of a directory of 5,000 animatables and 1,000 drawables (its
// frame set, then drawn) against the same calls made straight down two lists; and listing what a
// 50,000-object scene draws, drives and polls (SyncObjects) against loading that scene.
#include "BenchMemFile.h"
#include "BenchRatio.h"
#include "BenchSystem.h"
#include "math/Trig.h"
#include "obj/DirLoader.h"
#include "os/BufFile.h"
#include "render/Cam.h"
#include "render/Dir.h"
#include "render/Group.h"
#include "render/TransAnim.h"
#include "tests/support/TestDrawable.h"
#include "utl/ChunkStream.h"
#include "utl/MakeString.h"
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

// The static's initializer runs once, so both scenes can call this in any order. The four classes
// given factories are the ones SceneFile puts in its scene. RndTransformable, which FrameScene
// also creates, gets none here, and FrameScene is not saved or loaded.
void Init() {
    static bool sInit = [] {
        BenchObjectSystem();
        TrigTableInitSize(32);
        Orv::Object::RegisterFactory(TestDraw::StaticClassName(), TestDraw::NewObject);
        Orv::Object::RegisterFactory(RndTransAnim::StaticClassName(), RndTransAnim::NewObject);
        Orv::Object::RegisterFactory(RndGroup::StaticClassName(), RndGroup::NewObject);
        Orv::Object::RegisterFactory(RndDir::StaticClassName(), RndDir::NewObject);
        return true;
    }();
    (void)sInit;
}

// 1,000 drawables in front of the camera, and 5,000 transform animations of two keys: the first
// 1,000 move the drawables, the rest plain transforms.
struct FrameScene {
    FrameScene() {
        Init();
        mCam = new RndCam;
        mCam->Select();
        mDir = new RndDir;
        mDir->SetName("frame", mDir);
        mDir->Reserve(16000, 200000);
        std::vector<TestDraw *> draws;
        for (int i = 0; i < 1000; i++) {
            TestDraw *d = new TestDraw;
            d->SetName(MakeString("draw_%d", i), mDir);
            d->SetSphere(Sphere(Vector3(0, 0, 0), 0.5f));
            draws.push_back(d);
        }
        for (int i = 0; i < 5000; i++) {
            RndTransAnim *a = new RndTransAnim;
            a->SetName(MakeString("anim_%d", i), mDir);
            // Only y and z change between the two keys, and y stays within 50 to 60, ahead of the
            // camera. For i = 45, x is 45 % 40 - 20 = -15 and z ends at 45 % 7 = 3, so the target
            // goes from (-15, 50, 0) at frame 0 to (-15, 60, 3) at frame 100.
            a->TransKeys().push_back(Key<Vector3>(Vector3((float)(i % 40 - 20), 50, 0), 0));
            a->TransKeys().push_back(Key<Vector3>(Vector3((float)(i % 40 - 20), 60, (float)(i % 7)), 100));
            // Animation 999 still drives draw_999; animation 1000 is the first to get a transform
            // of its own, trans_1000.
            RndTransformable *t = i < 1000 ? static_cast<RndTransformable *>(draws[i]) : nullptr;
            if (!t) {
                t = new RndTransformable;
                t->SetName(MakeString("trans_%d", i), mDir);
            }
            a->SetTrans(t);
        }
        // This has to follow the last SetName and SetTrans, because the two plain lists below are
        // copied from what the directory lists after it.
        mDir->SyncObjects();
        // The anchor's lists in the directory's order, so both walk memory alike.
        mAnims.clear();
        for (const auto &a : mDir->Anims()) mAnims.push_back(a.ptr);
        mDraws.clear();
        for (const auto &d : mDir->Draws()) mDraws.push_back(d.ptr);
    }
    ~FrameScene() {
        delete mDir;
        delete mCam;
    }
    RndCam *mCam;
    RndDir *mDir;
    std::vector<RndDrawable *> mDraws;
    std::vector<RndAnimatable *> mAnims;
};

// Both frame benchmarks share this one scene, so they walk the same objects at the same addresses.
// It is built on first use, outside the timed loops, and held by a pointer that is never deleted,
// so no destructor runs at exit.
FrameScene &Frames() {
    static FrameScene *s = new FrameScene;
    return *s;
}

void BM_DirFrame(benchmark::State &state) {
    FrameScene &s = Frames();
    float frame = 0;
    for (auto _ : state) {
        // The frame is set before drawing, so the drawables are drawn where this frame's keys put
        // them.
        s.mDir->SetFrame(frame, 1);
        s.mDir->Draw(RndDrawable::kDrawNormal);
        // Steps through frames 0 to 100, the span of the keys, then wraps: 99 goes to 100, and 100
        // goes to 0.
        frame = frame < 100 ? frame + 1 : 0;
    }
    state.counters["anims"] = (double)s.mDir->Anims().size();
    state.counters["draws"] = (double)s.mDir->Draws().size();
}
BENCHMARK(BM_DirFrame)->Unit(benchmark::kMicrosecond);

// The same frames and draws, the calls made down two plain lists.
void BM_ListsFrame(benchmark::State &state) {
    FrameScene &s = Frames();
    float frame = 0;
    for (auto _ : state) {
        // All animations run before the first draw, the same order as in BM_DirFrame; interleaving
        // them would compare different work.
        for (RndAnimatable *a : s.mAnims) a->SetFrame(frame, 1);
        for (RndDrawable *d : s.mDraws) d->Draw(RndDrawable::kDrawNormal);
        frame = frame < 100 ? frame + 1 : 0;
    }
}
BENCHMARK(BM_ListsFrame)->Unit(benchmark::kMicrosecond);

// This is 40,000 + 5,000 + 5,000, without the directory itself. SceneFile uses literal counts and
// this constant only feeds the item rates, so the two must be changed together.
const int kSceneObjects = 50000;

// 40,000 drawables, 5,000 groups each holding two of them and 5,000 transform animations, saved
// as the engine saves a scene: chunked and compressed.
const std::string &SceneFile() {
    static std::string sFile = [] {
        Init();
        RndDir *dir = new RndDir;
        dir->SetName("bench", dir);
        dir->Reserve(120000, 1200000);
        std::vector<TestDraw *> draws;
        for (int i = 0; i < 40000; i++) {
            TestDraw *d = new TestDraw;
            d->SetName(MakeString("draw_%d", i), dir);
            draws.push_back(d);
        }
        for (int i = 0; i < 5000; i++) {
            RndGroup *g = new RndGroup;
            g->SetName(MakeString("group_%d", i), dir);
            // Group i takes drawables 2i and 2i + 1, so the last group holds 9998 and 9999 and no
            // drawable is in two groups. The animations below take 10000 to 14999, which leaves
            // 15000 to 39999 neither grouped nor animated.
            g->AddObject(draws[2 * i], nullptr);
            g->AddObject(draws[2 * i + 1], nullptr);
            RndTransAnim *a = new RndTransAnim;
            a->SetName(MakeString("anim_%d", i), dir);
            a->SetTrans(draws[10000 + i]);
        }
        std::string file;
        {
            // The stream's file writes through a pointer to the local string, so this block ends
            // the stream before the string is returned.
            ChunkStream cs(new BenchMemFile(&file), "bench.kr", ChunkStream::kWrite, 0x20000, true, true);
            DirLoader::SaveObjects(cs, dir);
            cs.Close();
        }
        delete dir;
        return file;
    }();
    return sFile;
}

// Gives null both when the load fails and when the root loaded is not an RndDir, so callers test
// the result once. The caller deletes the directory. The bytes are read from SceneFile's static
// string, which outlives the stream.
RndDir *LoadScene() {
    const std::string &file = SceneFile();
    ChunkStream cs(new BufFile(file.data(), (int)file.size()), "bench.kr", ChunkStream::kRead, 0x10000, true, true);
    return dynamic_cast<RndDir *>(DirLoader::LoadObjects(FilePath("bench.kr"), nullptr, &cs));
}

// The whole load, its own SyncObjects at the end included.
void BM_RndSceneLoad(benchmark::State &state) {
    for (auto _ : state) {
        RndDir *dir = LoadScene();
        if (!dir) {
            state.SkipWithError("the scene did not load");
            return;
        }
        // Tearing down 50,000 objects is kept out of the load time.
        state.PauseTiming();
        delete dir;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSceneObjects);
}
BENCHMARK(BM_RndSceneLoad)->Unit(benchmark::kMillisecond);

void BM_SyncObjects(benchmark::State &state) {
    // The scene is loaded once, outside the timing. That load has already synced it, so each timed
    // call lists an unchanged directory again.
    RndDir *dir = LoadScene();
    if (!dir) {
        state.SkipWithError("the scene did not load");
        return;
    }
    for (auto _ : state) dir->SyncObjects();
    state.counters["draws"] = (double)dir->Draws().size();
    state.counters["anims"] = (double)dir->Anims().size();
    state.SetItemsProcessed(state.iterations() * kSceneObjects);
    delete dir;
}
BENCHMARK(BM_SyncObjects)->Unit(benchmark::kMillisecond);

}

ORV_BENCH_RATIO_MAIN({"BM_DirFrame", "BM_ListsFrame", 1.1}, {"BM_SyncObjects", "BM_RndSceneLoad", 2.0})
