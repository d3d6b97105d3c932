// Plays any bytes as a song: the bytes before the input script are the song's MIDI file; the
// script (its length in the last byte) is pad input for two players, a guitar player with
// phrases, tilt and vibrato and a pad player on every part, under the beat master. A bad song
// must be refused and odd input judged, never read or written outside a buffer.
#include "FuzzSong.h"
#include "FuzzSupport.h"
#include "beatmatch/BeatMaster.h"
#include "beatmatch/BeatMatchAudio.h"
#include "beatmatch/BeatMatchController.h"
#include "beatmatch/BeatMatcher.h"
#include "beatmatch/JoypadController.h"
#include "beatmatch/JoypadLink.h"
#include "beatmatch/MidiParserMgr.h"
#include "beatmatch/PlayerTrackConfig.h"
#include "beatmatch/SongData.h"
#include "math/Trig.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "os/JoypadMsgs.h"
#include "os/System.h"
#include "utl/BufStream.h"
#include "utl/Symbol.h"
#include "tests/support/BeatMatchConfig.h"
#include "utl/TextStream.h"
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

const char kConfig[] = ORV_FUZZ_MATCHER_HEAD R"(
   (mercury_switch_filter (low_pass_filter (sensitivity 0.5) (on_threshold 0.7) (off_threshold 0.3)))
   (vibrato)
   (phrases (finder (bar 2)) (capturer (range 1 3 (debug 0))))
   (controller
      (guitar (slots 1 0 5 1 4 2 6 3 7 4) (force_mercury 8) (mercury_switch 0))
      (joypad (slots 7 0 6 1 5 2 4 3 0 4) (dpad_for_navigation 1 (virtual_dpad 1)))))
(song (midi_file "fuzz.mid") (tracks ((guitar) (bass) (drum) (vocals) (rhythm))))
)";

DataArray *gSong = nullptr;
DataArray *gConfig = nullptr;

void Init() {
    fuzz::Init(false);
    DataInit();
    gConfig = DataReadString(kConfig);
    SetSystemConfig(gConfig);
    gSong = gConfig->FindArray("song", true);
    ObjectDir::Init();
    TrigTableInitSize(1024);
}

DataArray *Cfg(const char *a, const char *b = nullptr, const char *c = nullptr) {
    DataArray *x = gConfig->FindArray(a, true);
    if (b) x = x->FindArray(b, true);
    if (c) x = x->FindArray(c, true);
    return x;
}

class SilentSink : public BeatMatchAudio {};

struct Player {
    SilentSink sink;
    BeatMatchAudio audio;
    std::unique_ptr<BeatMatcher> matcher;
    std::unique_ptr<BeatMatchController> controller;
};

// One script byte: the top three bits choose what, the rest is a slot, button or amount.
void Act(Player *players, uint8_t b) {
    Player &p = players[b & 1];
    int arg = (b >> 1) & 0xF;
    switch (b >> 5) {
    case 0: p.controller->Handle(ButtonDownMsg(arg, b & 1), false); break;
    case 1: p.controller->Handle(ButtonUpMsg(arg, b & 1), false); break;
    case 2: p.controller->Handle(ButtonDownMsg(arg + 8, b & 1), false); break;
    case 3: p.controller->Handle(ButtonUpMsg(arg + 8, b & 1), false); break;
    case 4: JoypadGetData(b & 1)->mSticks[0][1] = -(float)arg / 15; break;
    case 5: p.matcher->ChangeTrack(arg & 1 ? 1 : -1); break;
    case 6: p.matcher->SetAutoplay(arg & 1); break;
    default: p.matcher->SetSyncOffset((float)arg * 10 - 70); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 1) return 0;
    fuzz::SongAndScript in = fuzz::SplitSongAndScript(data, size);
    const uint8_t *script = in.mScript;
    size_t scriptLen = in.mScriptLen;
    fuzz::MidiStream stream(in.mSong, in.mSongLen);

    for (JoypadData &d : gJoypadData) d = JoypadData();
    PlayerTrackConfigList tracks;
    tracks.AddConfig(-1, "guitar", 3);
    tracks.AddConfig(-1, "drum", 2);
    std::unique_ptr<SongData> song(new SongData(2));
    std::unique_ptr<BeatMaster> master;
    Player players[2];
    const char *types[2] = {"guitar", "joypad"};
    bool loaded = DebugTry([&] {
        master.reset(new BeatMaster(song.get()));
        for (int i = 0; i < 2; i++) {
            players[i].matcher.reset(new BeatMatcher(i, 2, Symbol(types[i]), song.get(), gSong, Cfg("beatmatcher"),
                                                     &players[i].audio));
            players[i].matcher->RegisterSink(players[i].sink);
        }
        song->Load(stream, gSong, 4, &tracks, Symbol());
        for (int i = 0; i < 2; i++) {
            players[i].controller.reset(
                NewController(i, Cfg("beatmatcher", "controller", types[i]), players[i].matcher.get(), false));
            players[i].matcher->Start();
        }
    });
    if (loaded) {
        DebugTry([&] {
            // Frames across the whole song, at most a few thousand; the script spread over them.
            float end = song->SongEndMs() + 500;
            float step = end / 2000 > 16 ? end / 2000 : 16;
            int frames = (int)((end + 100) / step) + 1;
            int every = scriptLen ? std::max(1, frames / (int)scriptLen) : frames + 1;
            size_t next = 0;
            int frame = 0;
            for (float t = -100; t < end; t += step, frame++) {
                master->Poll(t);
                for (Player &p : players) p.matcher->Poll(t);
                if (frame % every == 0 && next < scriptLen) Act(players, script[next++]);
                if (frame == 500) {
                    master->Jump(t / 2);
                    for (Player &p : players) p.matcher->Jump(t / 2);
                }
            }
        });
    }
    for (Player &p : players) {
        p.controller.reset();
        p.matcher.reset();
    }
    master.reset();
    song.reset();
    delete TheMidiParserMgr;
    TheMidiParserMgr = nullptr;
    return 0;
}
