// Builds a guitarist's walk schedule from any bytes and plays script verbs at it: a song length,
// up to eight waypoints (place, flags, connections), the character's type definition as script
// text (interact_probs, walk_delays, max_walk_wait of any shape), the song's character events
// (idle, band_jump, solo_on, solo_off, half_tempo, others) at any beats, then a message a byte
// with a poll after each. Bad tables and song data may notify; nothing may crash or leak.
#include "FuzzRnd.h"
#include "beatmatch/DataEventList.h"
#include "beatmatch/GameGem.h"
#include "beatmatch/MidiParser.h"
#include "char/CharClipGroup.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "char/CharDriver.h"
#include "char/CharInit.h"
#include "char/CharServoBone.h"
#include "char/CharWalk.h"
#include "char/Waypoint.h"
#include "game/flow/GuitarCharacter.h"
#include "math/Trig.h"
#include "obj/Data.h"
#include "obj/DataUtl.h"
#include "obj/Msg.h"
#include "obj/TaskMgr.h"
#include "render/NullRnd.h"
#include "tests/support/LengthSongDB.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// MakeClips builds one group with a single clip for each name.
const char *const kGroups[] = {"idle",           "normal",         "extreme",        "solo",      "bad",
                               "win",            "lose",           "win_finals",     "win_idle",  "lose_idle",
                               "star_power",     "sync_jump",      "sync_wag",       "sync_head_bang",
                               "interact_stage", "interact_right", "interact_back",  "walk_walk", "walk_turn",
                               "walk_stop"};
// Indexed modulo 8. 0x1ec0 joins all the single flags before it and adds 512, and 0 gives a
// waypoint without flags.
const int kFlags[] = {64, 128, 1024, 2048, 4096, 64 | 128, 0x1ec0, 0};
// solo_on is listed twice, so it comes up for two of every eight byte values.
const char *const kEvents[] = {"idle", "band_jump", "solo_on", "solo_off", "half_tempo", "play", "solo_on", "other"};
const char *const kVerbs[] = {"play",          "idle",          "wail_on",      "wail_off",          "gtr_solo_on",
                              "gtr_solo_off",  "band_jump",     "sync_wag",     "sync_head_bang",    "lose_teleport",
                              "actually_walking", "playing_starpower", "playing_far_starpower", "start_walk",
                              "toggle_walks",  "teleport_next", "player",       "outro_complete"};

LengthSongDB gDB;

void Init() {
    fuzz::StartRndObjects("(CharClipSet (types)) (BandCharacter (types))", kPlatformNone);
    TrigTableInitSize(32);
    TheRnd->Init();
    CharInit();
    Orv::Object::RegisterFactory(GuitarCharacter::StaticClassName(), GuitarCharacter::NewObject);
    TheTaskMgr.Init();
    *DataVariable(Symbol("cheat_guitar")) = DataNode(Symbol("stock"));
}

// The caller has to hold the returned set, as the input function does with an ObjDirPtr.
CharClipSet *MakeClips() {
    CharClipSet *set = Orv::Object::New<CharClipSet>();
    set->SetName("clips.pexa", set);
    int n = 0;
    for (const char *g : kGroups) {
        CharClipGroup *group = Orv::Object::New<CharClipGroup>();
        group->SetName(g, set);
        CharClipSamples *c = Orv::Object::New<CharClipSamples>();
        c->SetName(MakeString("%s_clip", g), set);
        // Lengths cycle through 4, 7, 10, 13 and 16. The increment happens here, so the flag test
        // below sees n already counted up and picks the third, sixth, ninth clip and so on.
        float len = 4 + (n++ % 5) * 3;
        c->SetRange(0, len, 30);
        c->SetBlendWidth(1);
        c->SetPlayFlags(n % 3 == 0 ? CharClip::kPlayOnce | 0x200 : CharClip::kPlayOnce);
        // One sample for each whole step from 0 to len, both ends included, hence the + 1. The
        // fill loop below must stay within the same count.
        c->Full().Set({Symbol("bone_facing.pos")}, (int)len + 1, false);
        c->One().Set({}, 1, false);
        c->Delta().Set({}, (int)len + 1, false);
        c->Allocate();
        // Storage exists only after Allocate. Sample i starts i * TotalSize() bytes in, and the
        // bone's offset is added to that.
        for (int i = 0; i <= (int)len; i++) {
            float *p = (float *)(c->Full().RawData() + i * c->Full().TotalSize() +
                                 c->Full().FindOffset(Symbol("bone_facing.pos")));
            // The facing bone moves one unit along y per sample, so a clip of length 4 travels
            // from 0 to 4.
            p[1] = (float)i;
        }
        c->SyncFacing();
        group->AddClip(c);
    }
    return set;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 2) return 0;
    size_t at = 0;
    // Two beats of 480 ticks for each unit: a byte of 10 gives 9600 ticks, and 0 gives an empty
    // song.
    gDB.mTicks = data[at++] * 2 * 480;
    TheSongDB = &gDB;
    // At most 8, because each waypoint's connections are the bits of one byte. Short input may
    // yield fewer.
    int points = data[at++] % 9;
    std::vector<Waypoint *> wps;
    for (int i = 0; i < points && at + 4 <= size; i++, at += 4) {
        Waypoint *w = Orv::Object::New<Waypoint>();
        w->SetName(MakeString("wp%d", i), ObjectDir::sMainDir);
        Transform t;
        t.Reset();
        // Signed bytes, doubled: -256 to 254 on each axis, at height 0.
        t.v.Set((int8_t)data[at] * 2.0f, (int8_t)data[at + 1] * 2.0f, 0);
        w->SetLocalXfm(t);
        w->SetFlags(kFlags[data[at + 2] % 8]);
        w->SetRadius(4);
        if (data[at + 2] & 0x80) w->SetProperty(Symbol("clip_group"), DataNode("interact_stage"));
        wps.push_back(w);
    }
    for (size_t i = 0; i < wps.size(); i++) {
        // The offset now stands just past the last record, so this counts back to record i and
        // takes its fourth byte. With three waypoints it is 14, and record 0 gives 14 - 12 + 3 =
        // 5.
        uint8_t conn = data[at - 4 * (wps.size() - i) + 3];
        for (size_t j = 0; j < wps.size(); j++) {
            // Needs a second pass, since a waypoint may connect to one made after it. A waypoint's
            // own bit is ignored, as are bits past the last waypoint.
            if (j != i && (conn & (1 << j))) wps[i]->Connect(wps[j]);
        }
    }
    std::string type;
    while (at < size && data[at] != 0) type += (char)data[at++];
    // Steps over the zero that ends the text. This can pass the end of the input, which the later
    // bounds tests allow for.
    at++;
    MidiParser *parser = new MidiParser;
    parser->SetName("char_events", ObjectDir::sMainDir);
    std::vector<DataEvent> events;
    while (at + 3 <= size && data[at] != 0xff) {
        // A little-endian signed count of quarter beats: 0A 00 is beat 2.5, and FC FF is beat -1.
        float beat = (int16_t)(data[at + 1] | data[at + 2] << 8) / 4.0f;
        events.push_back(DataEvent(beat, beat, DataNode(Symbol(kEvents[data[at] % 8]))));
        at += 3;
    }
    at++;
    // Events join the list in order of beat, and those on the same beat keep their order in the
    // input.
    std::stable_sort(events.begin(), events.end(), [](const DataEvent &a, const DataEvent &b) { return a.start < b.start; });
    // The events are put straight into the parser's own list, which it hands out as const, so no
    // MIDI file is needed.
    DataEventList *list = const_cast<DataEventList *>(parser->Events());
    for (const DataEvent &e : events) list->AddEvent(e);

    CharClipSet *set = MakeClips();
    ObjDirPtr<CharClipSet> hold;
    hold = set;
    GuitarCharacter *g = Orv::Object::New<GuitarCharacter>();
    g->SetName("guitarist0", g);
    RndTransformable *pelvis = Orv::Object::New<RndTransformable>();
    pelvis->SetName("bone_pelvis.trans", g);
    pelvis->SetTransParent(g, false);
    RndTransformable *guitar = Orv::Object::New<RndTransformable>();
    guitar->SetName("bone_pos_guitar.trans", g);
    guitar->SetTransParent(pelvis, false);
    CharServoBone *servo = Orv::Object::New<CharServoBone>();
    servo->SetName("bone.servo", g);
    CharDriver *drv = Orv::Object::New<CharDriver>();
    drv->SetName("main.drv", g);
    drv->SetClips(set);
    drv->SetBones(servo);
    CharWalk *walk = Orv::Object::New<CharWalk>();
    walk->SetName("walk.walk", g);
    // Comes after every bone, servo, driver and walk has been named into the guitarist's
    // directory.
    g->SyncObjects();
    float beat = 0;
    // The task manager outlives each input, so the clock is put back to zero before the guitarist
    // enters.
    TheTaskMgr.SetSecondsBeat(0, 0);
    TheTaskMgr.SetSecondsBeat(0, 0);
    fuzz::Run([&] {
        // The appended entry names the parser made above, whatever the fuzzed text says. Reading
        // happens inside Run because that text may not parse.
        DataArray *def = DataReadString((type + " (parser char_events)").c_str());
        g->SetTypeDef(def);
        def->Release();
        g->Enter();
        for (; at < size; at++) {
            uint8_t b = data[at];
            if (b >= 0xf0) {
                g->Handle(Message(Symbol("active_players_changed"), DataNode(b & 3)), false);
            } else if (b >= 0xe0) {
                g->EnableHands(b & 1);
            } else if (b >= 0xd8) {
                g->StartStarPower();
            } else if (b >= 0xd0) {
                const char *over[] = {"win", "lose", "win_finals"};
                g->Handle(Message(Symbol("set_game_over"), DataNode(over[b % 3])), false);
            } else {
                g->Handle(Message(Symbol(kVerbs[b % 18])), false);
            }
            // The low three bits choose the action and also the time that passes, 0 to 1.75 beats.
            // So 0x25 sends verb 37 % 18 = 1, idle, and moves on 1.25 beats, at two beats a
            // second.
            beat += (b & 7) / 4.0f;
            TheTaskMgr.SetSecondsBeat(beat / 2, beat);
            g->Poll();
        }
    });
    // Outside Run, so it happens even when the script fails. The guitarist goes first, before the
    // clips, parser and waypoints it was set up with.
    delete g;
    hold = nullptr;
    delete parser;
    for (Waypoint *w : wps) delete w;
    TheSongDB = nullptr;
    return 0;
}
