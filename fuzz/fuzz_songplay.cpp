// Plays any bytes as a bare song chart the way songtool play does: the game's configuration,
// the bytes read ahead as the song's MIDI file, the gameplay hub with one or two autoplaying
// players (the last byte chooses how many, their difficulty and the mode), started and polled
// frame by frame to the song's end. The song database's end and section events, star phrases
// and practice sections, the hub's beats, section cues and active players, and the matchers'
// and the mixer's handling of each gem must hold whatever the chart says. The hub is the game
// of the program's frames; the virtual clock moves on between them.
#include "FuzzSupport.h"
#include "game/play/BeatMatch.h"
#include "game/flow/GameConfig.h"
#include "game/flow/GamePanel.h"
#include "game/flow/MidiLoaderPanel.h"
#include "game/flow/Options.h"
#include "game/flow/PlayerConfig.h"
#include "game/play/SongDBInterface.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "os/Frame.h"
#include "os/System.h"
#include "platform/Machine.h"
#include "platform/ee/ClockControl.h"
#include "render/Overlay.h"
#include "audio/Synth.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The longest run of one input, in frames.
const int kMaxFrames = 1500;
const char *const kModes[] = {"quickplay", "multi_faceoff", "multi_coop", "practice"};

DataArray *gSongEntry = nullptr;

// The frame's game: the hub, and the song time it gave.
struct Game {
    BeatMatch *mHub;
    float mMs;
    static void Poll(void *game) {
        Game &g = *static_cast<Game *>(game);
        g.mMs = g.mHub->Poll();
    }
};

void ShutDown() {
    RndOverlay::Terminate();
    try {
        TheDebug.Exit(0);
    } catch (const DebugExit &) {
    }
}

void Init() {
    fuzz::Init(false);
    ClockSetMode(kClockVirtual);
    // The stand-ins' faults through the failure service, as a tool has them.
    TheMachine().SetFaultHook([](const char *text) { TheDebug.Fail(MakeString("%s", text)); });
    static char arg0[] = "fuzz_songplay";
    char *argv[] = {arg0};
    SystemInit(1, argv, ORV_DATA_DIR "/config/kt2.dta");
    SynthInit();
    RndOverlay::Init();
    // The system's shutdown (its exit callbacks) before the statics it uses go at exit.
    atexit(ShutDown);
    // A chart with no audio: a channel a part, as songtool gives one.
    gSongEntry = DataReadString("(chart (song (name \"\") (midi_file \"fuzz.mid\")"
                                " (tracks ((guitar 0) (bass 1) (drum 2) (rhythm 3) (vocals 4)))"
                                " (pans (0 0 0 0 0)) (vols (0 0 0 0 0)) (cores (0 0 0 0 0))))")
                     ->Array(0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 1) return 0;
    uint8_t setup = data[size - 1];
    std::unique_ptr<GamePanel> game(new GamePanel);
    std::unique_ptr<GameConfig> config(new GameConfig);
    std::unique_ptr<Options> options(new Options);
    std::unique_ptr<MidiLoaderPanel> loader(new MidiLoaderPanel);
    loader->SetBuffer(fuzz::Text(data, size - 1));
    std::unique_ptr<BeatMatch> hub;
    Game frames = {nullptr, 0};
    FrameStepScope step(kFrameGame, Game::Poll, &frames);
    fuzz::Run([&] {
        int players = setup & 3;
        if (players > 2) players = 1;
        config->SetMode(Symbol(kModes[(setup >> 2) & 3]));
        config->SetNumPlayers(players);
        config->SetSongData(Symbol("chart"), gSongEntry);
        for (int p = 0; p < players; p++) {
            PlayerConfig *pc = config->GetPlayerConfig(p);
            pc->SetDifficulty((Difficulty)((setup >> 4) & 3));
            pc->SetTrackType(Symbol(p == 1 && (setup & 0x40) ? "bass" : "guitar"));
            pc->SetController(Symbol("guitar"));
            pc->SetAutoplay(!(setup & 0x80) || p == 0);
        }
        hub.reset(new BeatMatch);
        hub->Start();
        // Frames long enough to reach the end within the limit, jump back included.
        float end = TheSongDB->GetSongDurationMs();
        float frameMs = std::max(1000.0f / 60, std::min(end, 1e7f) * 2 / kMaxFrames);
        frames.mHub = hub.get();
        for (int frame = 0; frame < kMaxFrames; frame++) {
            RunFrame();
            float ms = frames.mMs;
            if (game->IsGameOver() || ms > end) break;
            if (frame == kMaxFrames / 3) {
                hub->SetPaused(true);
                hub->Jump(ms / 2, true);
                hub->SetPaused(false);
            }
            ClockAdvance(ClockMsToCycles(frameMs));
        }
    });
    fuzz::Run([&] { hub.reset(); });
    hub.release();
    loader.reset();
    options.reset();
    config.reset();
    game.reset();
    return 0;
}
