// Characters: drawing the demo character (its level of detail chosen each draw) against drawing
// the same directory without the choice; the poll-order sort of 40 pollables in a chain against
// a plain topological sort of the same declarations; and a frame of four characters polled and
// drawn on the null renderer, as a share of the console's 16.7 ms frame.
#include "BenchFrame.h"
#include "BenchRatio.h"
#include "BenchRnd.h"
#include "char/CharInit.h"
#include "char/CharPollable.h"
#include "char/Character.h"
#include "obj/DirLoader.h"
#include "obj/TaskMgr.h"
#include "render/Cam.h"
#include "utl/MakeString.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A link of the chain: reads the bone the one before writes.
class ChainPoll : public CharPollable {
public:
    // The first link reads nothing: its mReads is null and is left out, so the chain has one
    // member that waits for no other.
    void PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) override {
        if (mReads) changedBy.push_back(mReads);
        change.push_back(mWrites);
    }
    Orv::Object *mReads = nullptr;
    Orv::Object *mWrites = nullptr;
};

// Opens the inherited poll list, so that the benchmarks can refill it before each sort and store
// their own order in it.
class SortCharacter : public Character {
public:
    RndMembers<RndPollable> &PollList() { return mPolls; }
};

// The static's initializer runs the setup once, however many benchmarks call this.
void Init() {
    static bool sInit = [] {
        BenchNullRnd("(Mesh (types)) (Group (types)) (RndDir (types)) (Character (types))");
        TheTaskMgr.Init();
        CharInit();
        return true;
    }();
    (void)sInit;
}

// Loads a new copy on each call, which the caller owns. The path is relative, so the working
// directory moves to the built data for the load and back afterwards. Null means a directory
// change failed or what loaded is no Character.
Character *LoadDemo() {
    Init();
    std::string old(4096, 0);
    if (!getcwd(&old[0], old.size()) || chdir(BUILT_DATA_DIR) != 0) return nullptr;
    ObjectDir *dir = DirLoader::LoadObjects(FilePath("char/demo_char/demo_char.pexa"), nullptr, nullptr);
    if (chdir(old.c_str()) != 0) return nullptr;
    Character *ch = dynamic_cast<Character *>(dir);
    if (!ch) delete dir;
    return ch;
}

// The order of the members matters: ch is initialized first because cam is looked up in it. A null
// cam covers both a failed load and a missing camera, so the benchmarks test only that.
struct Demo {
    Demo() : ch(LoadDemo()), cam(ch ? ch->Find<RndCam>("near.cam") : nullptr) {}
    Character *ch;
    RndCam *cam;
};

// Loaded at first use and kept for the life of the process, shared by the two draw benchmarks.
Demo &TheDemo() {
    static Demo *s = new Demo;
    return *s;
}

void BM_CharacterDrawShowing(benchmark::State &state) {
    Demo &d = TheDemo();
    if (!d.cam) {
        state.SkipWithError("the demo character did not load");
        return;
    }
    d.cam->Select();
    d.ch->Enter();
    for (auto _ : state) d.ch->DrawShowing(RndDrawable::kDrawNormal);
}
BENCHMARK(BM_CharacterDrawShowing)->Unit(benchmark::kMicrosecond);

// The same directory's draw, its level already shown.
void BM_DirDrawShowing(benchmark::State &state) {
    Demo &d = TheDemo();
    if (!d.cam) {
        state.SkipWithError("the demo character did not load");
        return;
    }
    d.cam->Select();
    d.ch->Enter();
    // One draw through Character picks the level to show. The qualified call in the loop then
    // bypasses Character's override, leaving only the directory's own drawing to be timed.
    d.ch->DrawShowing(RndDrawable::kDrawNormal);
    for (auto _ : state) d.ch->RndDir::DrawShowing(RndDrawable::kDrawNormal);
}
BENCHMARK(BM_DirDrawShowing)->Unit(benchmark::kMicrosecond);

const int kChain = 40;

// 40 pollables, each reading the bone of the one before, named so that name order is the
// reverse of the chain.
struct Chain {
    // Link 0 is poll_39, which reads nothing and writes bone_00; link 39 is poll_00, which reads
    // bone_38. The two-digit padding keeps string order equal to number order.
    Chain() {
        Init();
        ch = new SortCharacter;
        ch->SetName("chain", ch);
        Orv::Object *prev = nullptr;
        for (int i = 0; i < kChain; i++) {
            RndTransformable *bone = new RndTransformable;
            bone->SetName(MakeString("bone_%02d.trans", i), ch);
            ChainPoll *p = new ChainPoll;
            p->SetName(MakeString("poll_%02d", kChain - 1 - i), ch);
            p->mReads = prev;
            p->mWrites = bone;
            prev = bone;
            polls.push_back(p);
        }
    }
    // Puts the list back to the same starting order, poll_39 first, so that no iteration begins
    // from the result of the last.
    void Reset() {
        ch->PollList().clear();
        for (ChainPoll *p : polls) ch->PollList().Add(p);
    }
    SortCharacter *ch;
    std::vector<ChainPoll *> polls;
};

Chain &TheChain() {
    static Chain *s = new Chain;
    return *s;
}

void BM_SortPollables(benchmark::State &state) {
    Chain &c = TheChain();
    for (auto _ : state) {
        state.PauseTiming();
        c.Reset();
        state.ResumeTiming();
        c.ch->SortPollables();
    }
    state.SetItemsProcessed(state.iterations() * kChain);
}
BENCHMARK(BM_SortPollables)->Unit(benchmark::kMicrosecond);

// The same declarations asked for and ordered by name, then writers before readers by Kahn's
// algorithm.
void BM_TopologicalSort(benchmark::State &state) {
    Chain &c = TheChain();
    for (auto _ : state) {
        state.PauseTiming();
        c.Reset();
        state.ResumeTiming();
        std::vector<CharPollable *> ps;
        for (const auto &m : c.ch->PollList()) ps.push_back(dynamic_cast<CharPollable *>(m.obj));
        // Makes the result independent of the list's order. Here it turns the chain around:
        // poll_00, the last link, lands at index 0 and each reader stands ahead of its writer.
        std::stable_sort(ps.begin(), ps.end(),
                         [](CharPollable *a, CharPollable *b) { return strcmp(a->Name(), b->Name()) < 0; });
        std::map<Orv::Object *, int> writer;
        std::vector<std::list<Orv::Object *>> reads(ps.size());
        // The writers are all gathered before any edge is made, because a reader can come before
        // its writer in name order. Were two to write one object, the later index would win.
        for (size_t i = 0; i < ps.size(); i++) {
            std::list<Orv::Object *> change;
            ps[i]->PollDeps(reads[i], change);
            for (Orv::Object *o : change) writer[o] = (int)i;
        }
        std::vector<int> pending(ps.size(), 0);
        std::vector<std::vector<int>> next(ps.size());
        for (size_t i = 0; i < ps.size(); i++) {
            for (Orv::Object *o : reads[i]) {
                auto w = writer.find(o);
                // An object nobody writes makes no edge. Neither does a pollable's own write,
                // which would otherwise leave it waiting for itself and out of the result.
                if (w != writer.end() && w->second != (int)i) {
                    next[w->second].push_back((int)i);
                    pending[i]++;
                }
            }
        }
        std::vector<int> order;
        for (size_t i = 0; i < ps.size(); i++) {
            if (!pending[i]) order.push_back((int)i);
        }
        // The order grows while it is walked, hence an index and not an iterator, which push_back
        // could invalidate. Only index 39 starts out ready; it releases 38, that releases 37, and
        // so on down to 0. Members of a cycle would never be released, but a chain has none.
        for (size_t k = 0; k < order.size(); k++) {
            for (int n : next[order[k]]) {
                if (--pending[n] == 0) order.push_back(n);
            }
        }
        RndMembers<RndPollable> &list = c.ch->PollList();
        list.clear();
        for (int i : order) list.Add(ps[i]);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * kChain);
}
BENCHMARK(BM_TopologicalSort)->Unit(benchmark::kMicrosecond);

// Four demo characters polled and drawn, one frame an iteration.
void BM_FourCharactersFrame(benchmark::State &state) {
    // Four separate loads rather than the shared demo, so each character is polled and drawn with
    // its own state.
    std::vector<Character *> chars;
    for (int i = 0; i < 4; i++) {
        if (Character *ch = LoadDemo()) chars.push_back(ch);
    }
    // The camera comes from the first character's directory, so that character has to live until
    // the last frame is drawn.
    RndCam *cam = chars.size() == 4 ? chars[0]->Find<RndCam>("near.cam") : nullptr;
    if (!cam) {
        state.SkipWithError("the demo character did not load");
        for (Character *ch : chars) delete ch;
        return;
    }
    cam->Select();
    for (Character *ch : chars) ch->Enter();
    float seconds = 0;
    for (auto _ : state) {
        // Advances the clock by a sixtieth of a second at two beats a second, so 60 iterations
        // make one second. It is set before any character is polled, and all four see the same
        // time.
        seconds += 1 / 60.0f;
        TheTaskMgr.SetSecondsBeat(seconds, seconds * 2);
        for (Character *ch : chars) {
            ch->Poll();
            ch->Draw(RndDrawable::kDrawNormal);
        }
    }
    BenchFrameShare(state);
    for (Character *ch : chars) delete ch;
}
BENCHMARK(BM_FourCharactersFrame)->Unit(benchmark::kMicrosecond);

}

// BM_FourCharactersFrame has no row because its measure is the share of a frame, not an anchor.
ORV_BENCH_RATIO_MAIN({"BM_CharacterDrawShowing", "BM_DirDrawShowing", 1.5}, {"BM_SortPollables", "BM_TopologicalSort", 0})
