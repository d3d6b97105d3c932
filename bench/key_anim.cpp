// One frame of keyframe animation on the null renderer: 1,000 transform animations on spline
// paths, a mesh animation of 5,000 vertices and a morph of 8 poses of 5,000 vertices. Each
// counts the blocks its frames allocate (there must be none) and is measured against the same
// arithmetic over plain arrays.
#include "BenchRatio.h"
#include "BenchRnd.h"
#include "math/Spline.h"
#include "render/Mesh.h"
#include "render/MeshAnim.h"
#include "render/Morph.h"
#include "render/Trans.h"
#include "render/TransAnim.h"
#include "utl/Mem.h"
#include <vector>

namespace {

// Three pairs of benchmarks each set an engine animation object beside a loop over plain vectors.
// The engine side builds its objects after Init, hands a lambda that sets the frame to
// CountedLoop, and deletes the objects afterwards. CountedLoop owns the timing, the stepping of
// frames and the count of allocations, and turns any allocation into a failed run. The plain side
// sizes its arrays before timing and steps at a matching pace.
const int kTransAnims = 1000;
const int kPathKeys = 16;
const int kVerts = 5000;
const int kPoses = 8;

void Init() {
    // The static runs the renderer's set-up once however many benchmarks call Init; the comma
    // operator makes the value true whatever the call returns.
    static bool sInit = (BenchNullRnd("(Mesh (types)) (Anim (types)) (TransAnim (types)) (MeshAnim (types))"
                                      " (Morph (types))"),
                         true);
    (void)sInit;
}

// Keys lie 10 frames apart in rising order, from 0 to 150. The seed only shifts y and z: key 3
// with seed 4 is at (3, 25 % 5 = 0, 1) on frame 30.
Keys<Vector3, Vector3> Path(int seed) {
    Keys<Vector3, Vector3> keys;
    for (int k = 0; k < kPathKeys; k++) {
        keys.push_back(Key<Vector3>(Vector3((float)k, (float)((k * 7 + seed) % 5), (float)(seed % 3)), k * 10.0f));
    }
    return keys;
}

// The frames step through the keys; a frame's blocks are counted over the whole loop.
template <class F> void CountedLoop(benchmark::State &state, F frame) {
    float f = 0;
    // One frame is run before the count is read, so storage that is set up on first use is not
    // charged to the loop.
    frame(f);
    int before = MemAllocCount();
    for (auto _ : state) {
        f += 0.7f;
        // Frames wrap after 160, ten past the last path key, so the stretch beyond the final key
        // is measured too. At 0.7 a step that takes about 229 iterations.
        if (f > kPathKeys * 10) f = 0;
        frame(f);
    }
    int allocs = MemAllocCount() - before;
    state.counters["allocs"] = allocs;
    // The count is a total for the loop, not an average, so a single allocation in any frame fails
    // the benchmark.
    if (allocs) state.SkipWithError("a frame allocated");
}

// Lays the vertices out in rows of 100 on the plane at z, with normals along z; vertex 4,999 lands
// at (99, 49). The caller must delete the mesh.
RndMesh *Grid(int n, float z) {
    RndMesh *m = Orv::Object::New<RndMesh>();
    m->SetMutable(RndMesh::kSyncVerts);
    m->Verts().resize(n);
    for (int i = 0; i < n; i++) {
        m->Verts()[i].pos.Set((float)(i % 100), (float)(i / 100), z);
        m->Verts()[i].norm.Set(0, 0, 1);
    }
    return m;
}

void BM_TransAnimFrame(benchmark::State &state) {
    Init();
    std::vector<RndTransformable *> targets;
    std::vector<RndTransAnim *> anims;
    for (int i = 0; i < kTransAnims; i++) {
        RndTransformable *t = Orv::Object::New<RndTransformable>();
        RndTransAnim *a = Orv::Object::New<RndTransAnim>();
        // The path depends only on the seed modulo 5 and modulo 3, so the thousand animations
        // share 15 different shapes, though each has its own keys.
        a->TransKeys() = Path(i);
        a->SetTransSpline(true);
        a->SetTrans(t);
        targets.push_back(t);
        anims.push_back(a);
    }
    CountedLoop(state, [&](float f) {
        for (RndTransAnim *a : anims) a->SetFrame(f, 1);
    });
    // The animations go first, since they were given the targets.
    for (RndTransAnim *a : anims) delete a;
    for (RndTransformable *t : targets) delete t;
}
BENCHMARK(BM_TransAnimFrame)->Unit(benchmark::kMicrosecond);

// The same paths evaluated into plain transforms.
void BM_PlainPathFrame(benchmark::State &state) {
    std::vector<Keys<Vector3, Vector3> > paths;
    for (int i = 0; i < kTransAnims; i++) paths.push_back(Path(i));
    std::vector<Transform> xfms(kTransAnims);
    for (Transform &t : xfms) t.Reset();
    float f = 0;
    for (auto _ : state) {
        // The same stepping and wrapping as CountedLoop, so both sides evaluate the same frames of
        // the same paths.
        f += 0.7f;
        if (f > kPathKeys * 10) f = 0;
        for (int i = 0; i < kTransAnims; i++) InterpVector(paths[i], true, f, xfms[i].v, nullptr);
        benchmark::DoNotOptimize(xfms.data());
    }
}
BENCHMARK(BM_PlainPathFrame)->Unit(benchmark::kMicrosecond);

void BM_MeshAnimFrame(benchmark::State &state) {
    Init();
    RndMesh *mesh = Grid(kVerts, 0);
    RndMeshAnim *a = Orv::Object::New<RndMeshAnim>();
    a->SetMesh(mesh);
    for (int k = 0; k < kPathKeys; k++) {
        std::vector<Vector3> pos(kVerts);
        // Every key holds a full set of positions. Only z changes from key to key: vertex 6 goes
        // from 6 at key 0 to 0 at key 1.
        for (int i = 0; i < kVerts; i++) pos[i].Set((float)(i % 100), (float)(i / 100), (float)((i + k) % 7));
        a->VertPointsKeyList().push_back(Key<std::vector<Vector3> >(pos, k * 10.0f));
    }
    CountedLoop(state, [&](float f) { a->SetFrame(f, 1); });
    delete a;
    delete mesh;
}
BENCHMARK(BM_MeshAnimFrame)->Unit(benchmark::kMicrosecond);

// Two key vectors mixed into a plain vertex array.
void BM_PlainVertsFrame(benchmark::State &state) {
    std::vector<Vector3> a(kVerts), b(kVerts), out(kVerts);
    for (int i = 0; i < kVerts; i++) {
        a[i].Set((float)i, 0, 1);
        b[i].Set(0, (float)i, 2);
    }
    float r = 0;
    for (auto _ : state) {
        // A step of 0.07 is CountedLoop's 0.7 of a frame over keys 10 frames apart. The two
        // weights add up to 1.
        r += 0.07f;
        if (r >= 1) r = 0.01f;
        float s = 1 - r;
        for (int i = 0; i < kVerts; i++) out[i] = b[i] * r + a[i] * s;
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlainVertsFrame)->Unit(benchmark::kMicrosecond);

void BM_MorphFrame(benchmark::State &state) {
    Init();
    RndMesh *target = Grid(kVerts, 0);
    std::vector<RndMesh *> poses;
    RndMorph *m = Orv::Object::New<RndMorph>();
    m->SetTarget(target);
    m->SetNormals(true);
    // The poses must exist before they are indexed below.
    m->Poses().Resize(kPoses);
    for (int p = 0; p < kPoses; p++) {
        poses.push_back(Grid(kVerts, (float)p));
        m->Poses()[p].mesh = poses.back();
        m->Poses()[p].weightKeys.push_back(Key<float>(0, 0));
        // The weight keys span frames 0 to 160, the range CountedLoop covers before it wraps, so
        // no frame falls past the last one.
        m->Poses()[p].weightKeys.push_back(Key<float>(0.1f, kPathKeys * 10.0f));
    }
    CountedLoop(state, [&](float f) { m->SetFrame(f, 1); });
    delete m;
    for (RndMesh *p : poses) delete p;
    delete target;
}
BENCHMARK(BM_MorphFrame)->Unit(benchmark::kMicrosecond);

// The weighted sum of the pose arrays and the normals made unit, over plain arrays.
void BM_PlainPosesFrame(benchmark::State &state) {
    std::vector<std::vector<Vector3> > pos(kPoses, std::vector<Vector3>(kVerts, Vector3(1, 2, 3)));
    std::vector<std::vector<Vector3> > norm(kPoses, std::vector<Vector3>(kVerts, Vector3(0, 0, 1)));
    std::vector<Vector3> outPos(kVerts), outNorm(kVerts);
    for (auto _ : state) {
        for (int p = kPoses - 1; p >= 0; p--) {
            float w = 0.1f + p * 0.01f;
            // The first pose handled assigns and the others add, which saves clearing the outputs
            // each frame. The weights run from 0.17 down to 0.10 and sum to 1.08, so the summed
            // normals are not unit length until the pass below.
            if (p == kPoses - 1) {
                for (int i = 0; i < kVerts; i++) {
                    outPos[i] = pos[p][i] * w;
                    outNorm[i] = norm[p][i] * w;
                }
            } else {
                for (int i = 0; i < kVerts; i++) {
                    outPos[i] += pos[p][i] * w;
                    outNorm[i] += norm[p][i] * w;
                }
            }
        }
        for (Vector3 &n : outNorm) {
            float l = Length(n);
            // A zero normal is left as it is rather than divided by its length.
            if (l > 0) n *= 1 / l;
        }
        benchmark::DoNotOptimize(outPos.data());
        benchmark::DoNotOptimize(outNorm.data());
    }
}
BENCHMARK(BM_PlainPosesFrame)->Unit(benchmark::kMicrosecond);

}

// The names must stay those of the benchmarks registered above, so renaming a function means
// changing its string here.
ORV_BENCH_RATIO_MAIN({"BM_TransAnimFrame", "BM_PlainPathFrame", 0}, {"BM_MeshAnimFrame", "BM_PlainVertsFrame", 0},
                     {"BM_MorphFrame", "BM_PlainPosesFrame", 0})
