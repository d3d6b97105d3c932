// Four guitarists on four stage spots polled a frame at a time over a 200-beat song at 120 beats a
// minute (modes changing, walks and star power scheduled as the song goes): CPU time per frame as a
// share of the console's 16.7 ms frame. The anchor is the same four characters, the same 32-bone
// clips, polled as plain characters whose drivers are fed the next clip when they starve, so the
// difference is what the guitarist's tasks and poll add beside the character's own poll.
#include "BenchClips.h"
#include "BenchFrame.h"
#include "BenchRatio.h"
#include "BenchRnd.h"
#include "beatmatch/GameGem.h"
#include "beatmatch/MidiParser.h"
#include "char/CharBone.h"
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
#include <cmath>
#include <cstring>
#include <vector>

namespace {

const int kBones = 32;
const int kSamples = 33;
const float kSongBeats = 200;
const float kBeatsPerFrame = 2.0f / 60;

const char *const kGroups[] = {"idle",      "normal",     "extreme",   "solo",           "bad",
                               "win",       "lose",       "win_finals", "win_idle",     "lose_idle",
                               "star_power", "sync_jump", "sync_wag",  "sync_head_bang", "interact_stage",
                               "interact_right", "interact_back"};

void Init() {
    static bool sInit = (BenchNullRnd("(CharClipSamples (types)) (CharDriver (types)) (CharServoBone (types)) "
                                      "(CharWalk (types)) (Waypoint (types)) (BandCharacter (types))"),
                         CharInit(), TheTaskMgr.Init(),
                         Orv::Object::RegisterFactory(GuitarCharacter::StaticClassName(), GuitarCharacter::NewObject), *DataVariable(Symbol("cheat_guitar")) = DataNode(Symbol("stock")),
                         true);
    (void)sInit;
}

const char *BoneName(int i) { return MakeString("bone_%02d", i); }

CharClip *Clip(CharClipSet *set, const char *clipName, float speed, float turn, int length) {
    // Kept: the bone names below reuse the formatting buffers.
    std::string name(clipName);
    std::vector<Symbol> names = BenchWalkNames(kBones);
    CharClipSamples *c = Orv::Object::New<CharClipSamples>();
    c->SetName(name.c_str(), set);
    c->SetRange(0, (float)length, 30);
    c->SetBlendWidth(2);
    c->SetPlayFlags(CharClip::kPlayOnce);
    c->Full().Set(names, kSamples, false);
    c->One().Set({}, 1, false);
    c->Delta().Set({}, kSamples, false);
    c->Allocate();
    BenchFillWalk(c->Full(), names, kBones, kSamples, speed, turn);
    c->SyncFacing();
    return c;
}

CharClipSet *MakeSet() {
    CharClipSet *set = Orv::Object::New<CharClipSet>();
    set->SetName("bench_clips.pexa", set);
    set->Reserve(256, 8192);
    set->SetMoveSelf(true);
    for (int i = 0; i < kBones; i++) {
        CharBone *b = Orv::Object::New<CharBone>();
        b->SetName(MakeString("%s.trans", BoneName(i)), set);
        b->SetRotation(CharBones::TYPE_QUAT);
    }
    CharBone *pelvis = Orv::Object::New<CharBone>();
    pelvis->SetName("bone_pelvis.trans", set);
    pelvis->SetPosition(true);
    for (const char *g : kGroups) {
        CharClipGroup *group = Orv::Object::New<CharClipGroup>();
        group->SetName(g, set);
        for (int i = 0; i < 2; i++) group->AddClip(Clip(set, MakeString("%s_%d", g, i), 0, 0, 16 + 8 * i));
    }
    CharClip *walk = Clip(set, "walk", 2, 0, kSamples - 1);
    CharClip::AddNode(walk->GetNodeDesc(walk), 30, 2);
    const char *const walkGroups[][2] = {{"walk_walk", "walk"}, {"walk_turn", "turn_0"}, {"walk_stop", "stop"}};
    for (const auto &wg : walkGroups) {
        CharClipGroup *group = Orv::Object::New<CharClipGroup>();
        group->SetName(wg[0], set);
        group->AddClip(wg[1] == std::string("walk") ? walk : Clip(set, wg[1], 0.3f, 0, kSamples - 1));
    }
    return set;
}

// The four characters, as guitarists or as plain characters.
struct Band {
    std::vector<Character *> chars;
    CharClipSet *set;
    ObjDirPtr<CharClipSet> hold;
    std::vector<Waypoint *> spots;
    MidiParser *parser;
    LengthSongDB db{kSongBeats};
    bool guitarists;

    explicit Band(bool asGuitarists) : guitarists(asGuitarists) {
        set = MakeSet();
        hold = set;
        TheSongDB = &db;
        parser = new MidiParser;
        parser->SetName("bench_events", ObjectDir::sMainDir);
        DataEventList *events = const_cast<DataEventList *>(parser->Events());
        events->AddEvent(DataEvent(60, 60, DataNode(Symbol("solo_on"))));
        events->AddEvent(DataEvent(90, 90, DataNode(Symbol("solo_off"))));
        for (int i = 0; i < 4; i++) {
            Waypoint *w = Orv::Object::New<Waypoint>();
            w->SetName(MakeString("bench_spot%d", i), ObjectDir::sMainDir);
            Transform x;
            x.Reset();
            x.v.Set(-60.0f + 40 * i, 20, 0);
            w->SetLocalXfm(x);
            w->SetFlags(i == 3 ? 128 : 64);
            spots.push_back(w);
        }
        for (int i = 0; i < 4; i++) spots[i]->Connect(spots[(i + 1) % 4]);
        DataArray *type = DataReadString("(interact_probs 0 0 0 0 0) (walk_delays (4 8) (4 8) (4 8) (4 8) (4 8))"
                                         " (max_walk_wait 2) (parser bench_events)");
        for (int c = 0; c < 4; c++) {
            Character *ch = guitarists ? Orv::Object::New<GuitarCharacter>() : Orv::Object::New<Character>();
            ch->SetName(MakeString("guitarist%d", c), ch);
            Orv::Object::New<RndTransformable>()->SetName("bone_pelvis.trans", ch);
            for (int i = 0; i < kBones; i++) Orv::Object::New<RndTransformable>()->SetName(MakeString("%s.trans", BoneName(i)), ch);
            CharServoBone *servo = Orv::Object::New<CharServoBone>();
            servo->SetName("bone.servo", ch);
            CharDriver *drv = Orv::Object::New<CharDriver>();
            drv->SetName("main.drv", ch);
            drv->SetClips(set);
            drv->SetBones(servo);
            Orv::Object::New<CharWalk>()->SetName("walk.walk", ch);
            ch->SyncObjects();
            ch->SetTypeDef(type);
            chars.push_back(ch);
        }
        type->Release();
        Restart();
    }
    ~Band() {
        for (Character *ch : chars) delete ch;
        hold = nullptr;
        for (Waypoint *w : spots) delete w;
        delete parser;
        TheSongDB = nullptr;
    }
    void Restart() {
        TheTaskMgr.SetSecondsBeat(0, 0);
        TheTaskMgr.SetSecondsBeat(0, 0);
        for (Character *ch : chars) {
            ch->Enter();
            if (!guitarists) ch->Driver()->PlayGroup("idle", 1, 1e30f, 0);
        }
    }
    // The song's messages at their beats: playing, a wail, star power.
    void Cue(float beat, float last) {
        auto at = [&](float b) { return last < b && beat >= b; };
        if (!guitarists) return;
        for (Character *ch : chars) {
            GuitarCharacter *g = static_cast<GuitarCharacter *>(ch);
            if (at(4)) g->Handle(Message(Symbol("play")), false);
            if (at(40)) g->Handle(Message(Symbol("wail_on")), false);
            if (at(52)) g->Handle(Message(Symbol("wail_off")), false);
            if (at(120)) g->StartStarPower();
            if (at(150)) g->Handle(Message(Symbol("band_jump")), false);
        }
    }
};

void RunBand(benchmark::State &state, bool guitarists) {
    Init();
    Band band(guitarists);
    float beat = 0;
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
            // The plain character's driver is fed the way a script would.
            if (!guitarists && ch->Driver()->Starved()) ch->Driver()->PlayGroup("idle", 4, 1e30f, 0);
        }
    };
    for (auto _ : state) frame();
    BenchFrameShare(state);
}

void BM_FourGuitaristsOverTheSong(benchmark::State &state) { RunBand(state, true); }
BENCHMARK(BM_FourGuitaristsOverTheSong)->Unit(benchmark::kMicrosecond);

void BM_FourCharactersOverTheSong(benchmark::State &state) { RunBand(state, false); }
BENCHMARK(BM_FourCharactersOverTheSong)->Unit(benchmark::kMicrosecond);

} // namespace
