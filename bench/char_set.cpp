// A character type's clips and the stage's places: the nearest waypoint and a path among 200,
// a clip's root motion predicted, a clip set loaded, and three cross-fading play-list entries
// added into a 32-bone pose. Anchors: the same scans and depth-first search over plain arrays,
// the four channel evaluations a prediction makes, the same clips loaded as a plain directory,
// and the three clips added with the entries' weights.
#include "BenchClips.h"
#include "BenchRatio.h"
#include "BenchRnd.h"
#include "char/CharClipDriver.h"
#include "char/CharClipGroup.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "char/CharInit.h"
#include "char/CharUtl.h"
#include "char/Waypoint.h"
#include "obj/DirLoader.h"
#include "obj/ObjectDir.h"
#include "utl/MemStream.h"
#include "utl/Rand.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int kBones = 32;
const int kSamples = 33;
const int kWaypoints = 200;
const int kColumns = 20;

void Init() {
    static bool sInit = (BenchNullRnd("(CharClipSamples (types)) (CharClipSet (types)) (CharClipGroup (types)) "
                                      "(Waypoint (types))"),
                         CharInit(), true);
    (void)sInit;
}

// A walk-like clip: a quaternion a bone, the pelvis and the root's place and facing over frames
// 0 to 32, the root turning a little as it goes forward.
CharClipSamples *Walk(const char *name, ObjectDir *dir) {
    // The name may be a formatted text that the bone names below would overwrite.
    std::string own = name ? name : "";
    std::vector<Symbol> names = BenchWalkNames(kBones);
    CharClipSamples *c = Orv::Object::New<CharClipSamples>();
    if (name) c->SetName(own.c_str(), dir);
    c->SetRange(0, 32, 30);
    c->SetPlayFlags(0);
    c->Full().Set(names, kSamples, false);
    c->Allocate();
    c->SyncFacing();
    BenchFillWalk(c->Full(), names, kBones, kSamples, 50.0f / (kSamples - 1), 0.01f * (kSamples - 1));
    return c;
}

// 200 waypoints on a 20 by 10 grid, each joined to its four neighbours; every 16th is an end
// spot (1024), every 7th a stop (128), the rest stage spots (64); the list order shuffled.
struct Grid {
    ObjectDir *dir;
    std::vector<Waypoint *> points;
};

int GridFlags(int i) { return i % 16 == 15 ? 1024 : i % 7 == 3 ? 128 : 64; }
Vector3 GridPos(int i) { return Vector3(10.0f * (float)(i % kColumns), 10.0f * (float)(i / kColumns), 0); }
std::vector<int> GridLinks(int i) {
    std::vector<int> out;
    int x = i % kColumns, y = i / kColumns, rows = kWaypoints / kColumns;
    if (x + 1 < kColumns) out.push_back(i + 1);
    if (y + 1 < rows) out.push_back(i + kColumns);
    if (x > 0) out.push_back(i - 1);
    if (y > 0) out.push_back(i - kColumns);
    return out;
}

Grid MakeGrid() {
    SeedRand(7);
    Grid g;
    g.dir = Orv::Object::New<ObjectDir>();
    g.dir->SetName("stage", g.dir);
    for (int i = 0; i < kWaypoints; i++) {
        Waypoint *w = Orv::Object::New<Waypoint>();
        w->SetName(MakeString("wp%03d", i), g.dir);
        w->SetFlags(GridFlags(i));
        Transform x;
        x.Reset();
        x.v = GridPos(i);
        w->SetLocalXfm(x);
        g.points.push_back(w);
    }
    for (int i = 0; i < kWaypoints; i++) {
        for (int to : GridLinks(i)) g.points[i]->Connect(g.points[to]);
    }
    return g;
}

// The same graph in plain arrays, in the waypoints' list order.
struct PlainNode {
    Vector3 pos;
    int flags;
    int mark;
    std::vector<int> links;
};

struct PlainGrid {
    std::vector<PlainNode> nodes;
    std::vector<int> order;
    int search = 0, dest = -1, stop = 0;

    explicit PlainGrid(const Grid &g) {
        for (int i = 0; i < kWaypoints; i++) nodes.push_back(PlainNode{GridPos(i), GridFlags(i), 0, GridLinks(i)});
        for (Waypoint *w : Waypoint::sWaypoints) {
            order.push_back((int)(std::find(g.points.begin(), g.points.end(), w) - g.points.begin()));
        }
    }
    int Nearest(const Vector3 &p, int mask) const {
        float best = 1e30f;
        int found = -1;
        for (int i : order) {
            const PlainNode &n = nodes[i];
            if (!(n.flags & mask)) continue;
            float dx = n.pos.x - p.x, dy = n.pos.y - p.y, dz = n.pos.z - p.z, d = dx * dx + dy * dy + dz * dz;
            if (d < best) {
                best = d;
                found = i;
            }
        }
        return found;
    }
    bool Recurse(int w, std::vector<int> &path) {
        if (w == dest) return true;
        nodes[w].mark = search;
        for (int c : nodes[w].links) {
            if (nodes[c].mark == search) continue;
            if (c != dest && (nodes[c].flags & stop)) continue;
            path.push_back(c);
            if (Recurse(c, path)) return true;
            path.pop_back();
        }
        return false;
    }
    void Path(int start, int toMask, int stopMask, std::vector<int> &path) {
        stop = stopMask;
        path.clear();
        path.reserve(nodes.size());
        for (size_t k = 0; k < order.size(); k++) {
            int cand = order[k];
            if (!(nodes[cand].flags & toMask) || cand == start) continue;
            dest = cand;
            search++;
            if (Recurse(start, path)) {
                order.erase(order.begin() + (long)k);
                order.push_back(cand);
                return;
            }
        }
    }
};

// Places spread over the grid and past it, visited in turn.
Vector3 Probe(int k) { return Vector3((float)((k * 37) % 230) - 15, (float)((k * 53) % 120) - 10, 0); }

void BM_WaypointFindNearest(benchmark::State &state) {
    Init();
    Grid g = MakeGrid();
    int k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(Waypoint::FindNearest(Probe(k++), 1024 | 64));
    delete g.dir;
}
BENCHMARK(BM_WaypointFindNearest);

void BM_PlainFindNearest(benchmark::State &state) {
    Init();
    Grid g = MakeGrid();
    PlainGrid plain(g);
    int k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(plain.Nearest(Probe(k++), 1024 | 64));
    delete g.dir;
}
BENCHMARK(BM_PlainFindNearest);

void BM_WaypointFindPath(benchmark::State &state) {
    Init();
    Grid g = MakeGrid();
    std::vector<Waypoint *> path;
    for (auto _ : state) {
        Waypoint::FindPath(g.points[0], 1024, 128, path);
        benchmark::DoNotOptimize(path.data());
    }
    delete g.dir;
}
BENCHMARK(BM_WaypointFindPath);

void BM_PlainFindPath(benchmark::State &state) {
    Init();
    Grid g = MakeGrid();
    PlainGrid plain(g);
    std::vector<int> path;
    for (auto _ : state) {
        plain.Path(0, 1024, 128, path);
        benchmark::DoNotOptimize(path.data());
    }
    delete g.dir;
}
BENCHMARK(BM_PlainFindPath);

void BM_ClipPredict(benchmark::State &state) {
    Init();
    CharClipSamples *clip = Walk(nullptr, nullptr);
    ClipPredict p(clip, Vector3(0, 0, 0), 0);
    float f = 0;
    for (auto _ : state) {
        p.Predict(f, f + 0.7f);
        f = f > 30 ? 0 : f + 0.7f;
        benchmark::DoNotOptimize(p.mPos);
    }
    delete clip;
}
BENCHMARK(BM_ClipPredict);

// The anchor: the two facing channels evaluated at both frames.
void BM_FourEvaluateChannel(benchmark::State &state) {
    Init();
    CharClipSamples *clip = Walk(nullptr, nullptr);
    void *pos = clip->GetChannel(Symbol("bone_facing.pos")), *ang = clip->GetChannel(Symbol("bone_facing.rotz"));
    float f = 0, v[4][4];
    for (auto _ : state) {
        clip->EvaluateChannel(v[0], pos, f);
        clip->EvaluateChannel(v[1], pos, f + 0.7f);
        clip->EvaluateChannel(v[2], ang, f);
        clip->EvaluateChannel(v[3], ang, f + 0.7f);
        f = f > 30 ? 0 : f + 0.7f;
        benchmark::DoNotOptimize(v);
    }
    delete clip;
}
BENCHMARK(BM_FourEvaluateChannel);

// Ten clips saved as a scene file, in a clip set with five groups or in a plain directory.
const std::vector<char> &ClipsFile(bool set) {
    static std::vector<char> sFiles[2];
    std::vector<char> &file = sFiles[set];
    if (file.empty()) {
        ObjectDir *dir = set ? Orv::Object::New<CharClipSet>() : Orv::Object::New<ObjectDir>();
        dir->SetName("clips.pexa", dir);
        std::vector<CharClip *> clips;
        for (int i = 0; i < 10; i++) clips.push_back(Walk(MakeString("clip%d", i), dir));
        for (int gi = 0; set && gi < 5; gi++) {
            CharClipGroup *g = Orv::Object::New<CharClipGroup>();
            g->SetName(MakeString("group%d", gi), dir);
            g->AddClip(clips[2 * gi]);
            g->AddClip(clips[2 * gi + 1]);
        }
        MemStream s;
        DirLoader::SaveObjects(s, dir);
        file.assign(s.Buffer(), s.Buffer() + s.BufferSize());
        delete dir;
    }
    return file;
}

void LoadClips(benchmark::State &state, bool set) {
    Init();
    const std::vector<char> &file = ClipsFile(set);
    for (auto _ : state) {
        MemStream s;
        s.Write(file.data(), (int)file.size());
        s.Seek(0, BinStream::kSeekBegin);
        ObjectDir *dir = DirLoader::LoadObjects(FilePath("clips.pexa"), nullptr, &s);
        if (!dir) state.SkipWithError("the clips did not load");
        delete dir;
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)file.size());
}

void BM_LoadClipSet(benchmark::State &state) { LoadClips(state, true); }
BENCHMARK(BM_LoadClipSet)->Unit(benchmark::kMicrosecond);
void BM_LoadClipsDir(benchmark::State &state) { LoadClips(state, false); }
BENCHMARK(BM_LoadClipsDir)->Unit(benchmark::kMicrosecond);

// Three walks cross-fading: the newest and the middle one half blended in.
struct ThreeEntries {
    ObjectDir *character;
    CharClip *clips[3];
    CharClipDriver *newest = nullptr;
    CharBonesAlloc pose;

    ThreeEntries() {
        character = Orv::Object::New<ObjectDir>();
        character->SetName("dude", character);
        for (int i = 0; i < 3; i++) clips[i] = Walk(MakeString("walk%d", i), character);
        for (int i = 0; i < 3; i++) {
            newest = new CharClipDriver(character, clips[i], CharClip::kPlayNow, newest, 0, 0);
            // Begun, so the next entry keeps it.
            newest->mBlendFrac = i ? 0.5f : 1;
        }
        clips[0]->StuffBones(pose);
        pose.Zero();
    }
    ~ThreeEntries() {
        delete newest;
        delete character;
    }
    void Frames(float f) {
        for (CharClipDriver *d = newest; d; d = d->mOlder) {
            d->mFrame = f;
            d->mDFrame = 0.7f;
        }
    }
};

void BM_ThreeEntriesScaleAdd(benchmark::State &state) {
    Init();
    ThreeEntries e;
    float f = 0;
    for (auto _ : state) {
        e.Frames(f);
        e.clips[0]->ScaleDown(e.pose, 0);
        e.newest->ScaleAdd(e.pose, 1);
        f = f > 30 ? 0 : f + 0.7f;
        benchmark::DoNotOptimize(e.pose.Start(0));
    }
}
BENCHMARK(BM_ThreeEntriesScaleAdd)->Unit(benchmark::kMicrosecond);

// The anchor: the three clips added with the weights the entries give them.
void BM_ThreeClipsScaleAdd(benchmark::State &state) {
    Init();
    ThreeEntries e;
    e.newest->ScaleAdd(e.pose, 1);
    float weights[3] = {0, 0, 0};
    int i = 2;
    for (CharClipDriver *d = e.newest; d && i >= 0; d = d->mOlder) weights[i--] = d->mLastWeight;
    // The same work: the entries' pose at a frame is this one's.
    e.Frames(3.5f);
    e.clips[0]->ScaleDown(e.pose, 0);
    e.newest->ScaleAdd(e.pose, 1);
    std::vector<char> entries(e.pose.Start(0), e.pose.Start(0) + e.pose.TotalSize());
    e.clips[0]->ScaleDown(e.pose, 0);
    for (int k = 2; k >= 0; k--) e.clips[k]->ScaleAdd(e.pose, weights[k], 3.5f, 0.7f);
    if (i != -1 || memcmp(entries.data(), e.pose.Start(0), entries.size())) state.SkipWithError("not the entries' pose");
    float f = 0;
    for (auto _ : state) {
        e.clips[0]->ScaleDown(e.pose, 0);
        for (int k = 2; k >= 0; k--) e.clips[k]->ScaleAdd(e.pose, weights[k], f, 0.7f);
        f = f > 30 ? 0 : f + 0.7f;
        benchmark::DoNotOptimize(e.pose.Start(0));
    }
}
BENCHMARK(BM_ThreeClipsScaleAdd)->Unit(benchmark::kMicrosecond);

// One clip added whole, for scale.
void BM_OneClipScaleAdd(benchmark::State &state) {
    Init();
    ThreeEntries e;
    float f = 0;
    for (auto _ : state) {
        e.clips[0]->ScaleDown(e.pose, 0);
        e.clips[0]->ScaleAdd(e.pose, 1, f, 0.7f);
        f = f > 30 ? 0 : f + 0.7f;
        benchmark::DoNotOptimize(e.pose.Start(0));
    }
}
BENCHMARK(BM_OneClipScaleAdd)->Unit(benchmark::kMicrosecond);

}

ORV_BENCH_RATIO_MAIN({"BM_WaypointFindNearest", "BM_PlainFindNearest", 0},
                     {"BM_WaypointFindPath", "BM_PlainFindPath", 0}, {"BM_ClipPredict", "BM_FourEvaluateChannel", 0},
                     {"BM_LoadClipSet", "BM_LoadClipsDir", 0}, {"BM_ThreeEntriesScaleAdd", "BM_ThreeClipsScaleAdd", 0},
                     {"BM_ThreeEntriesScaleAdd", "BM_OneClipScaleAdd", 0})
