// The renderer's per-frame core, in real time: drawing 10,000 drawables of which half lie
// behind the camera and are culled, and the world transforms of a 10,000-node hierarchy after
// its root moved; and both at once, the drawables being the hierarchy's nodes.
#include "math/Trig.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "os/System.h"
#include "platform/ee/ClockControl.h"
#include "render/Cam.h"
#include "tests/support/TestDrawable.h"
#include "utl/Symbol.h"
#include <benchmark/benchmark.h>
#include <vector>

namespace {

void Quiet(bool &, char *) {}

void Init() {
    static bool sInit = [] {
        Symbol::PreInit(112000, 16000);
        Symbol::Init();
        TheDebug.SetModalCallback(Quiet);
        DataInit();
        DataArray *config = DataReadString("(system (main_dir 100 4000)) (objects (Object (types)) (ObjectDir (types)))");
        SetSystemConfig(config);
        config->Release();
        ObjectDir::Init();
        TrigTableInitSize(32);
        ClockSetMode(kClockReal);
        return true;
    }();
    (void)sInit;
}

// A root with 100 children of 99 children each: 10,000 nodes. The leaves of even branches lie
// in front of the camera, those of odd ones behind it.
struct Scene {
    Scene() {
        Init();
        mCam = new RndCam;
        mCam->Select();
        mRoot = NewNode(nullptr, Vector3(0, 0, 0));
        for (int i = 0; i < 100; i++) {
            TestDraw *branch = NewNode(mRoot, Vector3(0, i % 2 ? -100.0f : 100.0f, 0));
            for (int j = 0; j < 99; j++) NewNode(branch, Vector3((float)(j % 11 - 5), 0, (float)(j / 11 - 4)));
        }
    }
    ~Scene() {
        for (auto it = mNodes.rbegin(); it != mNodes.rend(); ++it) delete *it;
        delete mCam;
    }
    TestDraw *NewNode(TestDraw *parent, const Vector3 &pos) {
        TestDraw *d = new TestDraw;
        d->LocalXfm().v = pos;
        d->SetSphere(Sphere(Vector3(0, 0, 0), 0.5f));
        if (parent) d->SetTransParent(parent, false);
        mNodes.push_back(d);
        return d;
    }
    void MoveRoot(int frame) {
        mRoot->LocalXfm().v.x = frame % 2 ? 0.01f : -0.01f;
        mRoot->SetDirty();
    }
    int Culled() {
        int culled = 0;
        for (TestDraw *d : mNodes) {
            int before = d->mDrawn;
            d->Draw(RndDrawable::kDrawNormal);
            culled += d->mDrawn == before;
        }
        return culled;
    }

    RndCam *mCam;
    TestDraw *mRoot;
    std::vector<TestDraw *> mNodes;
};

void BM_DrawHalfCulled(benchmark::State &state) {
    Scene scene;
    scene.Culled();
    for (auto _ : state) {
        for (TestDraw *d : scene.mNodes) d->Draw(RndDrawable::kDrawNormal);
    }
    state.counters["culled"] = scene.Culled();
}
BENCHMARK(BM_DrawHalfCulled)->Unit(benchmark::kMicrosecond);

void BM_HierarchyAfterRootMove(benchmark::State &state) {
    Scene scene;
    int frame = 0;
    for (auto _ : state) {
        scene.MoveRoot(frame++);
        for (TestDraw *d : scene.mNodes) benchmark::DoNotOptimize(d->WorldXfm());
    }
}
BENCHMARK(BM_HierarchyAfterRootMove)->Unit(benchmark::kMicrosecond);

// One frame: the root moves, then every node is drawn (computing its world transform first).
void BM_Frame(benchmark::State &state) {
    Scene scene;
    int frame = 0;
    for (auto _ : state) {
        scene.MoveRoot(frame++);
        for (TestDraw *d : scene.mNodes) d->Draw(RndDrawable::kDrawNormal);
    }
    state.counters["nodes"] = (double)scene.mNodes.size();
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

}
