// The venue's audience. A frame of the demo venue's two kinds of fan, 300 members as billboards
// with 4 of them drawn whole, polled and drawn on the null renderer, beside the same 300 drawn
// as whole characters (each kind polled once, moved to every member and drawn): what the
// billboards save. And a camera shot's change of whole members, `Set3DCharList` on one kind of
// 2,000 (twelve members back into the list, twelve others out), against the same list work on
// a plain list of transforms: walks to the indices, copies, splices and the sort by index. The
// aims: the crowd's frame under the whole characters' and within 2.5 times the anchor's list
// work.
#include "BenchFrame.h"
#include "BenchRatio.h"
#include "BenchRnd.h"
#include "char/CharInit.h"
#include "char/Character.h"
#include "obj/DirLoader.h"
#include "obj/TaskMgr.h"
#include "render/Cam.h"
#include "render/Mesh.h"
#include "utl/Rand.h"
#include "world/Crowd.h"
#include "world/Dir.h"
#include "world/WorldInit.h"
#include <algorithm>
#include <list>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kMembers = 300, kListMembers = 2000, kSwapped = 12;
const float kHeight = 6;

void Init() {
    static bool sInit = [] {
        BenchNullRnd("(Mesh (types)) (MultiMesh (types)) (Group (types)) (RndDir (types)) (Character (types))"
                     " (WorldDir (types)) (WorldCrowd (types)) (CamShot (types))");
        TheTaskMgr.Init();
        CharInit();
        WorldInit();
        return true;
    }();
    (void)sInit;
}

Character *LoadFan(const char *file, WorldDir *venue) {
    std::string old(4096, 0);
    if (!getcwd(&old[0], old.size()) || chdir(BUILT_DATA_DIR) != 0) return nullptr;
    ObjectDir *dir = DirLoader::LoadObjects(FilePath(file), nullptr, nullptr);
    if (chdir(old.c_str()) != 0) return nullptr;
    Character *ch = dynamic_cast<Character *>(dir);
    if (!ch) {
        delete dir;
        return nullptr;
    }
    ch->SetName(file, venue);
    return ch;
}

// Two triangles of the floor in front of the stage, size across, from y = -5 outwards.
RndMesh *Floor(WorldDir *venue, float size) {
    RndMesh *m = new RndMesh;
    m->SetName("floor.mesh", venue);
    const Vector3 c[4] = {Vector3(-size / 2, -5 - size, 0), Vector3(size / 2, -5 - size, 0), Vector3(-size / 2, -5, 0),
                          Vector3(size / 2, -5, 0)};
    const int tris[2][3] = {{0, 1, 2}, {1, 3, 2}};
    m->Verts().resize(6);
    for (int t = 0; t < 2; t++) {
        for (int k = 0; k < 3; k++) m->Verts()[t * 3 + k].pos = c[tris[t][k]];
        m->Faces().push_back(RndMesh::Face(t * 3, t * 3 + 1, t * 3 + 2));
    }
    return m;
}

struct Venue {
    Venue() {
        Init();
        venue = new WorldDir;
        venue->SetName("venue", venue);
        cam = new RndCam;
        cam->SetName("venue.cam", venue);
        // From over the stage's back, looking out along -y at the audience.
        Transform t;
        t.Reset();
        t.m.x.Set(-1, 0, 0);
        t.m.y.Set(0, -1, 0);
        t.v.Set(0, 38, 16);
        cam->SetLocalXfm(t);
        cam->SetFrustum(1, 900, 60 * 3.14159265f / 180);
        venue->SetCam(cam);
        crowd = new WorldCrowd;
        crowd->SetName("audience", venue);
        for (const char *f : {"world/demo_venue/fan_red.pexa", "world/demo_venue/fan_green.pexa"}) {
            Character *ch = LoadFan(f, venue);
            if (!ch) return;
            WorldCrowd::CharData d(crowd);
            d.mChar = ch;
            d.mHeight = kHeight;
            d.mRadius = 1.2f;
            crowd->Characters().push_back(d);
            fans.push_back(ch);
        }
        crowd->OnSetPlacementMesh(Floor(venue, 70));
        crowd->SetProperty(Symbol("num"), DataNode(kMembers));
        SeedRand(7);
        crowd->OnRebuild();
        crowd->Set3DCharList({{0, 0}, {0, 1}, {1, 0}, {1, 1}}, crowd);
        crowd->Enter();
    }
    bool Ok() const { return fans.size() == 2; }
    WorldDir *venue;
    RndCam *cam;
    WorldCrowd *crowd;
    std::vector<Character *> fans;
};

Venue &TheVenue() {
    static Venue *s = new Venue;
    return *s;
}

void Step(float &seconds) {
    seconds += 1 / 60.0f;
    TheTaskMgr.SetSecondsBeat(seconds, seconds * 2);
}

void BM_CrowdFrame(benchmark::State &state) {
    Venue &v = TheVenue();
    if (!v.Ok()) return state.SkipWithError("the demo venue's fans did not load");
    v.cam->Select();
    float seconds = 0;
    int placed = 0;
    for (auto &d : v.crowd->Characters()) placed += (int)d.mMMesh->Instances().size() + (int)d.m3DChars.size();
    for (auto _ : state) {
        Step(seconds);
        v.crowd->Poll();
        v.crowd->DrawShowing(RndDrawable::kDrawNormal);
    }
    state.counters["members"] = placed;
    BenchFrameShare(state);
}
BENCHMARK(BM_CrowdFrame)->Unit(benchmark::kMicrosecond);

// Every member of the same crowd drawn whole, as the crowd draws its whole members.
void BM_CrowdAllWhole(benchmark::State &state) {
    Venue &v = TheVenue();
    if (!v.Ok()) return state.SkipWithError("the demo venue's fans did not load");
    v.cam->Select();
    std::vector<std::pair<Character *, std::vector<Vector3>>> kinds;
    for (auto &d : v.crowd->Characters()) {
        std::vector<Vector3> at;
        for (const Transform &t : d.mMMesh->Instances()) at.push_back(t.v);
        for (const auto &w : d.m3DChars) at.push_back(w.first.v);
        kinds.emplace_back(d.mChar.Ptr(), at);
    }
    const Transform &floor = v.crowd->PlacementMesh()->WorldXfm();
    float seconds = 0;
    for (auto _ : state) {
        Step(seconds);
        for (auto &k : kinds) k.first->RndPollable::Poll();
        for (auto &k : kinds) {
            for (const Vector3 &p : k.second) {
                Transform at;
                at.m = floor.m;
                at.v = p;
                at.v.z -= kHeight / 2;
                k.first->SetWorldXfm(at);
                k.first->RndDrawable::Draw(RndDrawable::kDrawNormal);
            }
        }
    }
}
BENCHMARK(BM_CrowdAllWhole)->Unit(benchmark::kMicrosecond);

// Two choices of twelve members spread over the list, taken in turn.
std::vector<std::pair<int, int>> Choice(int which) {
    std::vector<std::pair<int, int>> out;
    for (int k = 0; k < kSwapped; k++) out.emplace_back(0, k * (kListMembers / kSwapped) + (which ? 80 : 7));
    return out;
}

struct Lined {
    Lined() {
        Init();
        venue = new WorldDir;
        venue->SetName("lined", venue);
        crowd = new WorldCrowd;
        crowd->SetName("lined_crowd", venue);
        Character *fan = new Character;
        fan->SetName("fan", venue);
        WorldCrowd::CharData d(crowd);
        d.mChar = fan;
        crowd->Characters().push_back(d);
        crowd->OnSetPlacementMesh(Floor(venue, 1000));
        crowd->OnRebuild();
        WorldCrowd::CharData &e = crowd->Characters().front();
        WorldCrowd::Members &l = e.mMMesh->LockTransforms();
        l.clear();
        for (int k = 0; k < kListMembers; k++) {
            Transform t;
            t.Reset();
            t.v.Set(10.0f * k, 0, 37.5f);
            l.push_back(t);
        }
        e.mMMesh->UnlockTransforms();
    }
    WorldDir *venue;
    WorldCrowd *crowd;
};

void BM_Set3DCharList(benchmark::State &state) {
    static Lined *s = new Lined;
    std::vector<std::pair<int, int>> lists[2] = {Choice(0), Choice(1)};
    int i = 0;
    for (auto _ : state) s->crowd->Set3DCharList(lists[i++ & 1], s->crowd);
}
BENCHMARK(BM_Set3DCharList)->Unit(benchmark::kMicrosecond);

// The same work on a plain list: the chosen members put back at their indices in one walk,
// the new ones found by walking to each index, copied, then taken out, the copies sorted.
void BM_Set3DPlainList(benchmark::State &state) {
    std::list<Transform> members;
    for (int k = 0; k < kListMembers; k++) {
        Transform t;
        t.Reset();
        t.v.Set(10.0f * k, 0, 37.5f);
        members.push_back(t);
    }
    std::vector<std::pair<Transform, int>> chosen;
    std::vector<std::pair<int, int>> lists[2] = {Choice(0), Choice(1)};
    int i = 0;
    for (auto _ : state) {
        auto at = members.begin();
        int pos = 0;
        for (const auto &c : chosen) {
            std::advance(at, c.second - pos);
            at = members.insert(at, c.first);
            pos = c.second;
        }
        chosen.clear();
        std::vector<std::list<Transform>::iterator> taken;
        for (const auto &p : lists[i++ & 1]) {
            auto it = std::next(members.begin(), p.second);
            chosen.emplace_back(*it, p.second);
            taken.push_back(it);
        }
        for (auto it : taken) members.erase(it);
        std::sort(chosen.begin(), chosen.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
        benchmark::DoNotOptimize(chosen.data());
    }
}
BENCHMARK(BM_Set3DPlainList)->Unit(benchmark::kMicrosecond);

}

ORV_BENCH_RATIO_MAIN({"BM_CrowdFrame", "BM_CrowdAllWhole", 1}, {"BM_Set3DCharList", "BM_Set3DPlainList", 2.5})
