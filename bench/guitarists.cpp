// Four guitarists, the build's demo band member (its 16 turns, 17 stops, the clip groups of a
// guitarist), on the demo venue's four stage spots, polled a frame at a time over the demo song's
// 126 beats with its character cues (playing, the wail, the band's jumps, the solo with its walk
// to the solo spot) at 120 beats a minute, star power deployed at 30 s: CPU time per frame as a
// share of the console's 16.7 ms frame. The anchor is the same four band members polled as plain
// characters whose drivers are fed the next idle when they starve, so the difference is what the
// guitarist's tasks and poll add beside the character's own poll.
#include "BenchFrame.h"
#include "BenchRatio.h"
#include "BenchRnd.h"
#include "beatmatch/GameGem.h"
#include "beatmatch/MidiParser.h"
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
#include "game/flow/GuitarCharacter.h"
#include "obj/DataUtl.h"
#include "obj/Msg.h"
#include "obj/TaskMgr.h"
#include "render/Trans.h"
#include "tests/support/LengthSongDB.h"
#include "band/BandCharacter.h"
#include "obj/DirLoader.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "utl/FilePath.h"
#include <unistd.h>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

const float kSongBeats = 126;
const float kBeatsPerFrame = 2.0f / 60;

void Init() {
    static bool sInit = (BenchNullRnd("(CharClipSamples (types)) (CharClipSet (types)) (CharClipGroup (types)) "
                                      "(CharDriver (types)) (CharServoBone (types)) (CharWalk (types)) "
                                      "(Waypoint (types)) (BandCharacter (types)) (Mesh (types)) (Group (types)) "
                                      "(RndDir (types)) (Character (types))"),
                         CharInit(), TheTaskMgr.Init(),
                         Orv::Object::RegisterFactory(RndMesh::StaticClassName(), RndMesh::NewObject),
                         Orv::Object::RegisterFactory(RndMat::StaticClassName(), RndMat::NewObject),
                         Orv::Object::RegisterFactory(RndGroup::StaticClassName(), RndGroup::NewObject),
                         *DataVariable(Symbol("cheat_guitar")) = DataNode(Symbol("stock")),
                         // The band member's files name their parts from the data's root.
                         chdir(BUILT_DATA_DIR) == 0);
    (void)sInit;
}

// The build's demo band member, as a guitarist or as the band library's plain character.
Character *LoadBandMember(bool guitarist) {
    Orv::Object::RegisterFactory(BandCharacter::StaticClassName(),
                                 guitarist ? GuitarCharacter::NewObject : BandCharacter::NewObject);
    ObjectDir *dir = DirLoader::LoadObjects(FilePath("char/demo_guitarist/og/demo_guitarist.pexa"), nullptr, nullptr);
    Character *ch = dynamic_cast<Character *>(dir);
    if (!ch) delete dir;
    return ch;
}

// The demo song's character cues, in beats (its measures of four, and two of three from beat 80).
const struct {
    float beat;
    const char *cue;
} kCues[] = {{16, "play"},    {48, "play"},     {48, "band_jump"}, {64, "play"},      {80, "wail_on"},
             {86, "wail_off"}, {94, "play"},    {94, "band_jump"}, {102, "gtr_solo_on"}, {110, "gtr_solo_off"},
             {118, "idle"}};
// Star power deployed 30 s in.
const float kStarPowerBeat = 60;

// The demo venue's stage spots (data/world/demo_venue/band.dta), facing the audience.
const struct {
    const char *name;
    float x, y;
    int flags;
} kSpots[] = {{"gtr_home", -20, 24, 64}, {"gtr_front", -20, 10, 64}, {"gtr_solo", -6, 8, 192}, {"gtr_end", -12, 34, 7168}};

// The four characters, as guitarists or as plain characters.
struct Band {
    std::vector<Character *> chars;
    std::vector<Waypoint *> spots;
    MidiParser *parser;
    LengthSongDB db{kSongBeats};
    bool guitarists;

    explicit Band(bool asGuitarists) : guitarists(asGuitarists) {
        TheSongDB = &db;
        parser = new MidiParser;
        parser->SetName("bench_events", ObjectDir::sMainDir);
        DataEventList *events = const_cast<DataEventList *>(parser->Events());
        events->AddEvent(DataEvent(0, 0, DataNode(Symbol("idle"))));
        events->AddEvent(DataEvent(48, 48, DataNode(Symbol("band_jump"))));
        events->AddEvent(DataEvent(94, 94, DataNode(Symbol("band_jump"))));
        events->AddEvent(DataEvent(102, 102, DataNode(Symbol("solo_on"))));
        events->AddEvent(DataEvent(110, 110, DataNode(Symbol("solo_off"))));
        events->AddEvent(DataEvent(118, 118, DataNode(Symbol("idle"))));
        for (const auto &k : kSpots) {
            Waypoint *w = Orv::Object::New<Waypoint>();
            w->SetName(k.name, ObjectDir::sMainDir);
            Transform x;
            x.Reset();
            x.m.x.Set(-1, 0, 0);
            x.m.y.Set(0, -1, 0);
            x.v.Set(k.x, k.y, 3);
            w->SetLocalXfm(x);
            w->SetFlags(k.flags);
            spots.push_back(w);
        }
        // home - front - solo round, each to the end spot, which leads nowhere.
        for (int i = 0; i < 3; i++) {
            for (int j = 0; j < 4; j++)
                if (j != i) spots[i]->Connect(spots[j]);
        }
        DataArray *type = DataReadString("(interact_probs 0 0.2 0.3 0.4 0.5) (walk_delays (4 8) (4 8) (4 8) (4 8) (4 8))"
                                         " (max_walk_wait 2) (parser bench_events)");
        for (int c = 0; c < 4; c++) {
            Character *ch = LoadBandMember(guitarists);
            if (!ch) break;
            ch->SetTypeDef(type);
            chars.push_back(ch);
        }
        type->Release();
        Restart();
    }
    ~Band() {
        for (Character *ch : chars) delete ch;
        for (Waypoint *w : spots) delete w;
        delete parser;
        TheSongDB = nullptr;
    }
    void Restart() {
        TheTaskMgr.SetSecondsBeat(0, 0);
        TheTaskMgr.SetSecondsBeat(0, 0);
        for (Character *ch : chars) {
            ch->Teleport(spots[0]);
            ch->Enter();
            if (!guitarists) ch->Driver()->PlayGroup("idle", 1, 1e30f, 0);
        }
    }
    // The song's messages at their beats, and star power.
    void Cue(float beat, float last) {
        auto at = [&](float b) { return last < b && beat >= b; };
        if (!guitarists) return;
        for (Character *ch : chars) {
            GuitarCharacter *g = static_cast<GuitarCharacter *>(ch);
            for (const auto &c : kCues)
                if (at(c.beat)) g->Handle(Message(Symbol(c.cue)), false);
            if (at(kStarPowerBeat)) g->StartStarPower();
        }
    }
};

void RunBand(benchmark::State &state, bool guitarists) {
    Init();
    Band band(guitarists);
    if (band.chars.size() != 4) {
        state.SkipWithError("the demo band member did not load from the build's data");
        return;
    }
    float beat = 0;
    // The share of the characters' frames spent walking: the song's walks do happen.
    long polled = 0, walking = 0;
    auto frame = [&] {
        float last = beat;
        beat += kBeatsPerFrame;
        if (beat > kSongBeats) {
            beat = 0;
            band.Restart();
            last = -1;
        }
        TheTaskMgr.SetSecondsBeat(beat / 2, beat);
        band.Cue(beat, last);
        for (Character *ch : band.chars) {
            ch->Poll();
            polled++;
            if (ch->Walker() && ch->Walker()->State() == CharWalk::kWalking) walking++;
            // The plain character's driver is fed the way a script would.
            if (!guitarists && ch->Driver()->Starved()) ch->Driver()->PlayGroup("idle", 4, 1e30f, 0);
        }
    };
    for (auto _ : state) frame();
    BenchFrameShare(state);
    state.counters["walking"] = polled ? (double)walking / polled : 0;
}

void BM_FourGuitaristsOverTheSong(benchmark::State &state) { RunBand(state, true); }
BENCHMARK(BM_FourGuitaristsOverTheSong)->Unit(benchmark::kMicrosecond);

void BM_FourCharactersOverTheSong(benchmark::State &state) { RunBand(state, false); }
BENCHMARK(BM_FourCharactersOverTheSong)->Unit(benchmark::kMicrosecond);

} // namespace
