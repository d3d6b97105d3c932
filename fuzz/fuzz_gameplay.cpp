// Plays any bytes as a song through the gameplay rules: the bytes before the input script are
// the song's MIDI file; the script (its length in the last byte, its first byte the game mode)
// is pad input, tilts, whammy and script messages for two players whose matchers hand their
// judgements to the players. Scores, sustains, star power and the crowd meter must stay finite
// and every count in its buffer, whatever the song's durations, chords, phrases and sections.
#include "FuzzSong.h"
#include "FuzzSupport.h"
#include "beatmatch/BeatMatchAudio.h"
#include "beatmatch/BeatMatchController.h"
#include "beatmatch/BeatMatcher.h"
#include "beatmatch/MidiParserMgr.h"
#include "game/flow/GameConfig.h"
#include "game/flow/GamePanel.h"
#include "game/flow/Options.h"
#include "game/play/PerformerGroup.h"
#include "game/flow/PlayerConfig.h"
#include "game/play/StarPower.h"
#include "math/Trig.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataFunc.h"
#include "obj/DataUtl.h"
#include "obj/Msg.h"
#include "obj/ObjectDir.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "os/Joypad.h"
#include "os/JoypadMsgs.h"
#include "os/System.h"
#include "render/Overlay.h"
#include "tests/support/BeatMatchConfig.h"
#include "tests/support/PlayRig.h"
#include "utl/BufStream.h"
#include "utl/TextStream.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The beatmatcher section, left open for the tests' parsers and tilt filter.
const char kBeatmatcher[] = ORV_FUZZ_MATCHER_HEAD R"(
   (controller (guitar (slots 1 0 5 1 4 2 6 3 7 4) (force_mercury 8) (mercury_switch 0)))
)";

// The setup byte's two low bits pick the entry, so the table must keep at least four names.
const char *const kModes[] = {"quickplay", "multi_coop", "multi_faceoff", "practice"};

DataNode NoLog(DataArray *) { return DataNode(0); }

// Shared by every input. Init never releases the array it was read into, so the pointer stays good
// for the whole run.
DataArray *gSongData = nullptr;

void Init() {
    fuzz::Init(false);
    DataInit();
    // The ")" closes the section that kBeatmatcher leaves open: kPlayBeatmatcher lands inside it,
    // and the other two texts follow it.
    DataArray *config = DataReadString((std::string(kBeatmatcher) + kPlayBeatmatcher + ")" + kPlaySections + kOptionsSound).c_str());
    SetSystemConfig(config);
    gSongData = DataReadString("(song (song (midi_file \"fuzz.mid\") (tracks ((guitar) (bass) (drum) (rhythm)))))")->Array(0);
    ObjectDir::Init();
    TrigTableInitSize(1024);
    RndOverlay::Init();
    // Before the overlay list itself goes at exit, so the leak check still sees them freed.
    atexit(RndOverlay::Terminate);
    TheTaskMgr.Init();
    DataRegisterFunc(Symbol("play_log"), NoLog);
    new GamePanel;
    new GameConfig;
    new Options;
}

// Members are destroyed in reverse, so the controller goes before the matcher it points at, and
// the matcher before the audio and sink it was given. Keep this order.
struct Seat {
    explicit Seat(int player) : sink(player) {}
    PlayerSink sink;
    BeatMatchAudio audio;
    std::unique_ptr<BeatMatcher> matcher;
    std::unique_ptr<BeatMatchController> controller;
};

// One script byte: the top three bits choose what, the rest is a slot, button or amount.
void Act(Seat **seats, int numSeats, PerformerGroup &group, uint8_t b, float t) {
    // The caller makes sure numSeats is above zero. With one seat the remainder is 0, so the low
    // bit then changes nothing.
    int who = (b & 1) % numSeats;
    Seat &s = *seats[who];
    Player *p = group.GetPlayer(who);
    // Bits 1 to 4, giving 0 to 15. For example 0x4B is case 2 for player 1 with arg 5, which
    // presses button 12 + (5 & 3) = 13.
    int arg = (b >> 1) & 0xF;
    switch (b >> 5) {
    case 0: s.controller->Handle(ButtonDownMsg(arg, who), false); break;
    case 1: s.controller->Handle(ButtonUpMsg(arg, who), false); break;
    // Upper args press 8, the controller's force_mercury button, and lower ones 12 to 15. Cases 0
    // and 1 reach these too, but far less often.
    case 2: s.controller->Handle(ButtonDownMsg(arg > 7 ? 8 : 12 + (arg & 3), who), false); break;
    case 3: s.controller->Handle(ButtonUpMsg(arg > 7 ? 8 : 12 + (arg & 3), who), false); break;
    // Runs from 0 down to -1 at arg 15, and stays on the pad until another byte changes it.
    case 4: JoypadGetData(who)->mSticks[0][1] = -(float)arg / 15; break;
    case 5: s.matcher->SetAutoplay(arg & 1); break;
    case 6: {
        // Twelve names for sixteen args, so 12 to 15 wrap round to the first four. The modulus
        // below must follow the table's length.
        static const char *const kMsgs[] = {"fill_star_power", "empty_star_power", "on_downbeat",
                                            "on_game_over",    "doing_badly",      "sp_points_percent",
                                            "avg_multiplier",  "percent_hit",      "num_stars",
                                            "star_rating",     "lead_time_sec",    "won"};
        p->Handle(Message(Symbol(kMsgs[arg % 12])), false);
        break;
    }
    default:
        if (arg < 4) {
            p->SetMercurySwitch(arg & 1);
        } else if (arg < 8) {
            // Player and matcher jump together, to the time of the frame being played.
            p->Jump(t);
            s.matcher->Jump(t);
        } else {
            p->SetWhammyBar(-(float)(arg - 8) / 7);
        }
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 2) return 0;
    fuzz::SongAndScript in = fuzz::SplitSongAndScript(data, size);
    const uint8_t *script = in.mScript;
    size_t scriptLen = in.mScriptLen;
    fuzz::MidiStream stream(in.mSong, in.mSongLen);
    // Bits 0-1 are the mode, bit 2 turns normalization off, bit 3 gives the second seat the bass,
    // bits 4-5 and 6-7 are the two difficulties. So 0x9E is multi_faceoff without normalization,
    // guitar at difficulty 1 and bass at 2. With no script it is 0.
    uint8_t setup = scriptLen ? script[0] : 0;

    // The pads are global, so a tilt left by the previous input would otherwise carry into this
    // one.
    for (JoypadData &d : gJoypadData) d = JoypadData();
    // Declared outside the guarded load, so that the teardown below can free whatever a failed
    // load had already made.
    std::unique_ptr<SongData> song;
    std::unique_ptr<TestSongDB> db;
    std::unique_ptr<PerformerGroup> group;
    Seat seat0(0), seat1(1);
    Seat *seats[2] = {&seat0, &seat1};
    int numSeats = 0;
    bool loaded = DebugTry([&] {
        TheGameConfig->SetMode(Symbol(kModes[setup & 3]));
        if (setup & 4) TheGameConfig->SetProperty(Symbol("use_normalization"), DataNode(0));
        // The seats array holds two, however many players the mode asks for.
        numSeats = std::min(TheGameConfig->GetNumPlayers(), 2);
        TheGameConfig->SetSongData(Symbol("song"), gSongData);
        for (int i = 0; i < numSeats; i++) {
            PlayerConfig *pc = TheGameConfig->GetPlayerConfig(i);
            pc->SetTrackType(Symbol(i == 0 ? "guitar" : (setup & 8) ? "bass" : "guitar"));
            pc->SetDifficulty((Difficulty)((setup >> (4 + i * 2)) & 3));
        }
        TheGameConfig->AssignTracks();
        delete TheMidiParserMgr;
        TheMidiParserMgr = new MidiParserMgr;
        song.reset(new SongData(numSeats));
        db.reset(new TestSongDB(*song));
        db->Analyzer().Configure(TheGameConfig->GetTrackConfigList());
        DataArray *audio = TheGameConfig->GetSongAudioData();
        for (int i = 0; i < numSeats; i++) {
            // The matcher keeps to the song and the seat's audio by raw pointer, so both have to
            // outlive it.
            seats[i]->matcher.reset(new BeatMatcher(i, numSeats, Symbol("guitar"), song.get(), audio,
                                                    SystemConfig(Symbol("beatmatcher")), &seats[i]->audio));
            seats[i]->matcher->RegisterSink(seats[i]->sink);
        }
        song->Load(stream, audio, 4, TheGameConfig->GetTrackConfigList(), Symbol());
        // A borrowed pointer: the teardown clears it before db is destroyed.
        TheSongDB = db.get();
        group.reset(new PerformerGroup(*TheGameConfig));
        for (int i = 0; i < numSeats; i++) {
            group->GetPlayer(i)->PostLoad();
            seats[i]->matcher->SetTrack(TheGameConfig->GetTrackNum(i));
            seats[i]->controller.reset(NewController(i, SystemConfig(Symbol("beatmatcher"), Symbol("controller"),
                                                                     Symbol("guitar")),
                                                     seats[i]->matcher.get(), false));
            seats[i]->matcher->Start();
        }
    });
    if (loaded && numSeats > 0) {
        DebugTry([&] {
            float end = song->SongEndMs() + 500;
            // Steps are 16 ms, or longer when that would take more than about 2000 frames, so a
            // huge song length cannot stall the run. A 60 s song has end 60500, a step of 30.25 ms
            // and 2004 frames.
            float step = end / 2000 > 16 ? end / 2000 : 16;
            int frames = (int)((end + 100) / step) + 1;
            // Spreads the script over the song: 100 bytes after the setup byte in 2004 frames
            // means one every 20 frames. With more bytes than frames one is played each frame and
            // the rest are dropped.
            int every = scriptLen > 1 ? std::max(1, frames / (int)(scriptLen - 1)) : frames + 1;
            size_t next = 1;
            int frame = 0;
            for (float t = -100; t < end; t += step, frame++) {
                SongPos pos = song->CalcSongPos(t);
                TheTaskMgr.SetSecondsBeat(t / 1000, pos.mTotalTick / 480);
                // Every matcher is polled before any player, so the players' polls come after the
                // frame's judgements. The script byte acts last and is felt by the next frame's
                // polls.
                for (int i = 0; i < numSeats; i++) seats[i]->matcher->Poll(t);
                for (int i = 0; i < numSeats; i++) group->GetPlayer(i)->Poll(t, pos);
                if (frame % every == 0 && next < scriptLen) Act(seats, numSeats, *group, script[next++], t);
            }
            Performer *main = group->MainPerformer();
            // Checked once, after the last frame. A failure raised during play leaves the guarded
            // block early and skips these checks, while a trap ends the process.
            if (!std::isfinite(main->GetScoreExact()) || !std::isfinite(main->GetCrowdRating())) __builtin_trap();
            for (int i = 0; i < numSeats; i++) {
                Player *p = group->GetPlayer(i);
                if (!std::isfinite(p->GetScoreExact()) || !std::isfinite(p->GetStarPower()) ||
                    !std::isfinite(p->GetCrowd().GetRawValue()))
                    __builtin_trap();
            }
        });
    }
    // Both seats are cleared even if only one was filled, since resetting an empty pointer does
    // nothing. Users go before what they use: controller, matcher, group, db, then song.
    for (Seat *s : seats) {
        s->controller.reset();
        s->matcher.reset();
    }
    group.reset();
    TheSongDB = nullptr;
    db.reset();
    song.reset();
    delete TheMidiParserMgr;
    TheMidiParserMgr = nullptr;
    // The game config outlives the input, so a setup byte that turned this off must not affect the
    // next one.
    TheGameConfig->SetProperty(Symbol("use_normalization"), DataNode(1));
    return 0;
}
