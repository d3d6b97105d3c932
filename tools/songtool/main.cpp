// Plays a song without a screen, in virtual time.
//   songtool play SONG [--config FILE] [--autoplay | --input TIMELINE] [--difficulty D]
//                      [--players N] [--part NAME] [engine options...]
// SONG is a song of the configuration's song list (`songs`) or a bare MIDI file, whose "PART X"
// tracks are played as the instruments "x" (as miditool reads them) with no audio: the silent
// stream keeps its time. FILE is the root configuration (default: the game's). --autoplay plays
// every gem; --input plays the pads from a timeline (data/demo/pads.timeline shows the format)
// whose times are song times: pad 0.0 is player 0's, 1.0 player 1's. D is 0 to 3 or easy,
// medium, hard, expert (default expert); N is 0 to 2 players (default 1), all on the part NAME
// (default guitar, else the song's first part). Every other argument goes to the engine's
// option parser, and the configured synth plays a song of the song list: through the sound
// module on the software sound chip, whose output -audio_out FILE.wav writes and -audio sdl
// plays aloud (in real time) where a display exists.
// At the end, per player: "player N score S streak K hit H missed M deployed D" (the longest
// streak, gems hit and gone by unplayed, star-power deployments), then "result won" or
// "result lost". Exit status 0 when the song played to its end, 3 when it was lost before,
// 1 on an error (its message on standard error), 2 for a bad command line. On a terminal a
// progress line runs on standard error.
#include "SongSession.h"
#include "SongSetup.h"
#include "common/ToolAudio.h"
#include "common/ToolMachine.h"
#include "common/ToolStart.h"
#include "os/Debug.h"
#include "os/System.h"
#include "platform/ee/ClockControl.h"
#include "render/Rnd.h"
#include "audio/Synth.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kExitLost = 3;

int Usage() {
    fprintf(stderr, "usage: songtool play SONG [--config FILE] [--autoplay | --input TIMELINE] [--difficulty D]\n"
                    "                          [--players N] [--part NAME] [engine options...]\n");
    return 2;
}

bool ParseInt(const char *text, int lo, int hi, int &out) {
    char *end = nullptr;
    long v = strtol(text, &end, 10);
    if (!*text || !end || *end || v < lo || v > hi) return false;
    out = (int)v;
    return true;
}

bool ParseDifficulty(const char *text, int &out) {
    static const char *kNames[] = {"easy", "medium", "hard", "expert"};
    for (int d = 0; d < 4; d++) {
        if (strcmp(text, kNames[d]) == 0) {
            out = d;
            return true;
        }
    }
    return ParseInt(text, 0, 3, out);
}

// Plays the song; the exit status.
int PlaySong(const char *song, const char *input, PlayOptions options) {
    SongChoice choice;
    std::string error;
    if (!ChooseSong(song, ORV_SONG_DATA_DIR, choice, error)) {
        fprintf(stderr, "songtool: %s\n", error.c_str());
        return 1;
    }
    MapBareParts(choice);
    options.mPart = ChoosePart(choice, options.mPart, error);
    if (options.mPart.Null()) {
        fprintf(stderr, "songtool: %s\n", error.c_str());
        return 1;
    }
    PreparePart(choice, options.mPart);
    if (input) options.mInput = input;
    // A bare chart has no audio: the silent synth keeps its time whatever the configuration.
    if (choice.mBareMidi) SystemConfig(Symbol("synth"))->FindArray("use_null_synth")->Node(1) = DataNode(1);
    // Nothing to see: the null renderer (the console's is not linked), whose frames wait for
    // the vertical blank.
    TheRnd->Init();
    SynthInit();
    int code = 0;
    {
        SongSession session(choice, options);
        if (!session.Play(isatty(fileno(stderr)) != 0, error)) {
            fprintf(stderr, "songtool: %s\n", error.c_str());
            code = 1;
        } else {
            std::vector<PlayerResult> results = session.Results();
            for (size_t i = 0; i < results.size(); i++) {
                const PlayerResult &r = results[i];
                printf("player %d score %d streak %d hit %d missed %d deployed %d\n", (int)i, r.mScore, r.mStreak,
                       r.mHit, r.mMissed, r.mDeployed);
            }
            printf("result %s\n", session.Won() ? "won" : "lost");
            fflush(stdout);
            code = session.Won() ? 0 : kExitLost;
        }
    }
    TheRnd->Terminate();
    return code;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3 || strcmp(argv[1], "play") != 0) return Usage();
    const char *song = argv[2];
    const char *config = ORV_DATA_DIR "/config/kt2.dta";
    const char *input = nullptr;
    const char *part = nullptr;
    PlayOptions options;
    std::vector<char *> engineArgs = {argv[0]};
    for (int i = 3; i < argc; i++) {
        const char *a = argv[i];
        bool hasValue = i + 1 < argc;
        if (strcmp(a, "--config") == 0 && hasValue) {
            config = argv[++i];
        } else if (strcmp(a, "--autoplay") == 0) {
            options.mAutoplay = true;
        } else if (strcmp(a, "--input") == 0 && hasValue) {
            input = argv[++i];
        } else if (strcmp(a, "--difficulty") == 0 && hasValue) {
            if (!ParseDifficulty(argv[++i], options.mDifficulty)) return Usage();
        } else if (strcmp(a, "--players") == 0 && hasValue) {
            if (!ParseInt(argv[++i], 0, 2, options.mPlayers)) return Usage();
        } else if (strcmp(a, "--part") == 0 && hasValue) {
            part = argv[++i];
        } else if (strncmp(a, "--", 2) == 0) {
            return Usage();
        } else {
            engineArgs.push_back(argv[i]);
        }
    }
    if (options.mAutoplay && input) return Usage();

    // Failures and notes to standard error, which also takes the debug output, so standard
    // output holds only the results; a failure ends the run through the exit callbacks.
    Debug::SetExitThrows(true);
    TheDebug.SetModalCallback(ToolStderrModal);
    static ToolStderrStream sErr;
    TheDebug.SetReflect(&sErr);
    ClockSetMode(kClockVirtual);
    ToolAudioInit();
    int code = 1;
    try {
        int n = (int)engineArgs.size();
        std::string unusable;
        if (!ToolMachineStart(n, engineArgs.data(), unusable)) {
            fprintf(stderr, "songtool: %s\n", unusable.c_str());
            return 1;
        }
        engineArgs.resize(n);
        SystemInit((int)engineArgs.size(), engineArgs.data(), config);
        ToolMachineStopAtExit();
        ToolAudioStartClock();
        if (part) options.mPart = Symbol(part);
        std::string err;
        if (!DebugTry([&] { code = PlaySong(song, input, options); }, &err)) {
            fprintf(stderr, "songtool: %s\n", err.c_str());
            fflush(stderr);
            // The song's objects are half made: end without taking them apart.
            _exit(1);
        }
        TheDebug.Exit(code);
    } catch (const DebugExit &e) {
        code = e.Code();
    }
    fflush(stdout);
    return code;
}
