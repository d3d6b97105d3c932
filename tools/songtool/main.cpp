// Plays a song without a screen, in virtual time.
//   songtool play SONG [--config FILE] [--data DIR] [--autoplay | --input TIMELINE]
//                      [--difficulty D[,D...]] [--players N] [--mode quickplay|coop|faceoff]
//                      [--part NAME] [engine options...]
// SONG is a song of the configuration's song list (`songs`) or a bare MIDI file, whose "PART X"
// tracks are played as the instruments "x" (as miditool reads them) with no audio: the silent
// stream keeps its time. FILE is the root configuration (default: DIR's, else the working
// folder's, else the game's own). --autoplay plays every gem; --input (or -pad) plays the pads
// from a timeline (data/demo/pads.timeline shows the format) whose times are song times: pad
// 0.0 is player 0's, 1.0 player 1's; "-pad sdl" or "-pad sdl_guitar" plays them from the host's
// game controllers. D is 0 to 3 or easy, medium, hard, expert (default expert), one for each
// player in order, or one for all; N is 1 or 2 players (default 1, 2 in co-op and face-off),
// all on the part NAME (any case, "drum" for "drums"; default guitar, else the song's first
// part). The mode is quickplay (the default for one player), coop (two players, one shared
// star-power meter and crowd) or faceoff (two players against each other, the default for two).
// The engine's options pass on, and the configured synth plays a song of the song list: through
// the sound module on the software sound chip, whose output -audio_out FILE.wav writes and
// -audio sdl plays aloud (in real time) where a display exists.
//   songtool timeline SONG [--difficulty D] [--miss FROM_MS TO_MS] [--deploy MS] [--part NAME] OUT
// writes player 0's part as a guitar pad timeline for --input that plays every gem of the song
// except those starting from FROM_MS up to TO_MS (song times in ms), and with --deploy tilts the
// guitar at MS, which deploys star power when the player has enough (autoplay never does).
// At the end, per player: "player N score S streak K hit H missed M deployed D" (the longest
// streak, gems hit and gone by unplayed, star-power deployments), then "result won" or
// "result lost". Exit status 0 when the song played to its end and every output asked for was
// written, 3 when it was lost before, 1 on an error (its message on standard error), 2 for a
// bad command line. On a terminal a progress line runs on standard error.
#include "SongSession.h"
#include "SongSetup.h"
#include "common/MidiPart.h"
#include "common/ToolArgs.h"
#include "common/ToolData.h"
#include "common/ToolHeadless.h"
#include "os/Debug.h"
#include "os/System.h"
#include "render/Rnd.h"
#include "audio/Synth.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kExitLost = 3;
std::string gSongDataDir;

const char kUsage[] = "songtool play SONG [--config FILE] [--data DIR] [--autoplay | --input TIMELINE]\n"
                      "   [--difficulty D[,D...]] [--players N] [--mode quickplay|coop|faceoff] [--part NAME]\n"
                      "   [engine options...]\n"
                      "songtool timeline SONG [--difficulty D] [--miss FROM_MS TO_MS] [--deploy MS] [--part NAME] OUT\n";

// What the timeline command leaves out, and where it writes.
struct TimelineAsk {
    std::string mOut;
    float mFromMs = 0;
    float mToMs = 0;
    // No tilt when negative.
    float mDeployMs = -1;
};

// D[,D...]: one difficulty a player.
bool ParseDifficulties(const char *text, std::vector<int> &out) {
    out.clear();
    std::string list(text);
    size_t at = 0;
    for (;;) {
        size_t comma = list.find(',', at);
        int d;
        if (!ToolDifficulty(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at).c_str(), d))
            return false;
        out.push_back(d);
        if (comma == std::string::npos) return true;
        at = comma + 1;
    }
}

// The game mode of a --mode word, or null.
const char *ParseMode(const char *text) {
    static const char *kModes[][2] = {{"quickplay", "quickplay"}, {"coop", "multi_coop"}, {"faceoff", "multi_faceoff"}};
    for (const auto &m : kModes) {
        if (strcmp(text, m[0]) == 0) return m[1];
    }
    return nullptr;
}

// Plays the song; the exit status.
int PlaySong(const char *song, const char *input, PlayOptions options, const TimelineAsk *timeline) {
    SongChoice choice;
    std::string error;
    if (!ChooseSong(song, {gSongDataDir, ToolBuiltDataDir()}, choice, error)) {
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
        // A failure leaves the song's objects half made: they are not taken apart on the way
        // out, where their destructors would fail again.
        std::unique_ptr<SongSession> owner(new SongSession(choice, options));
        SongSession &session = *owner;
        bool played = false;
        if (timeline) {
            bool written = false;
            try {
                written = session.WriteTimeline(timeline->mOut.c_str(), timeline->mFromMs, timeline->mToMs,
                                                timeline->mDeployMs, error);
            } catch (...) {
                owner.release();
                throw;
            }
            if (!written) fprintf(stderr, "songtool: %s\n", error.c_str());
            TheRnd->Terminate();
            return written ? 0 : 1;
        }
        try {
            played = session.Play(isatty(fileno(stderr)) != 0, error);
        } catch (...) {
            owner.release();
            throw;
        }
        if (!played) {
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
    const char *config = nullptr;
    const char *data = nullptr;
    const char *input = nullptr;
    const char *part = nullptr;
    bool autoplay = false;
    PlayOptions options;
    std::vector<const char *> words;
    std::vector<char *> engineArgs = {argv[0]};
    const char *mode = nullptr;
    ToolArgs args("songtool", kUsage);
    args.Words(words, "play SONG", 2, 3);
    TimelineAsk timelineAsk;
    bool missGiven = false;
    args.Custom("--miss", 2, [&](char **v, std::string &why) {
        char *end1 = nullptr, *end2 = nullptr;
        timelineAsk.mFromMs = strtof(v[0], &end1);
        timelineAsk.mToMs = strtof(v[1], &end2);
        if (end1 != v[0] && !*end1 && end2 != v[1] && !*end2 && timelineAsk.mFromMs <= timelineAsk.mToMs) {
            missGiven = true;
            return true;
        }
        why = "takes two song times in ms, the first no later than the second";
        return false;
    });
    bool deployGiven = false;
    args.Custom("--deploy", 1, [&](char **v, std::string &why) {
        char *end = nullptr;
        timelineAsk.mDeployMs = strtof(v[0], &end);
        if (end != v[0] && !*end && timelineAsk.mDeployMs >= 0) {
            deployGiven = true;
            return true;
        }
        why = "takes a song time in ms, 0 or more";
        return false;
    });
    args.Text("--config", config);
    args.Text("--data", data);
    args.Flag("--autoplay", autoplay);
    args.Text("--input|-input|-pad", input);
    args.Custom("--difficulty", 1, [&](char **v, std::string &why) {
        if (ParseDifficulties(v[0], options.mDifficulties)) return true;
        why = "not a difficulty, or one for each player (0 to 3, or easy, medium, hard, expert)";
        return false;
    });
    int players = -1;
    args.Int("--players", 1, 2, players);
    args.Custom("--mode", 1, [&](char **v, std::string &why) {
        if ((mode = ParseMode(v[0]))) return true;
        why = "not a mode (quickplay, coop or faceoff)";
        return false;
    });
    args.Text("--part", part);
    args.PassOn(engineArgs, kToolSystemOptions | kToolAudioOptions);
    if (int code = args.Run(argc, argv); code >= 0) return code;
    bool makeTimeline = strcmp(words[0], "timeline") == 0;
    if (strcmp(words[0], "play") != 0 && !makeTimeline) return args.Refuse(std::string("no command ") + words[0]);
    if (makeTimeline != (words.size() == 3))
        return args.Refuse(makeTimeline ? "timeline takes a song and the file to write" : "play takes one song");
    if (missGiven && !makeTimeline) return args.Refuse("--miss is the timeline command's");
    if (deployGiven && !makeTimeline) return args.Refuse("--deploy is the timeline command's");
    if (makeTimeline && (autoplay || input)) return args.Refuse("timeline writes pads: no --autoplay or --input");
    if (makeTimeline) timelineAsk.mOut = ToolAbsolute(words[2]);
    if (autoplay && input) return args.Refuse("--autoplay and --input both play the pads: give one");
    bool playersGiven = players != -1;
    if (playersGiven) options.mPlayers = players;
    // Co-op and face-off are two players' modes.
    bool twoPlayers = mode && strcmp(mode, "quickplay") != 0;
    if (twoPlayers && playersGiven && options.mPlayers != 2) return args.Refuse("--mode coop and faceoff take two players");
    if (twoPlayers) options.mPlayers = 2;
    // One difficulty for all, or one for each player.
    size_t difficulties = options.mDifficulties.size();
    if (difficulties > 1 && difficulties != (size_t)options.mPlayers)
        return args.Refuse("--difficulty gives one difficulty for all players or one for each");
    const char *song = words[1];
    options.mAutoplay = autoplay;
    gSongDataDir = ToolDataDir(data);
    std::string configFile = ToolConfigFile(config, gSongDataDir);
    if (!ToolConfigReadable("songtool", configFile)) return 1;
    // A timeline is named from where the tool starts; the host's controllers by their names.
    std::string timeline = input && strcmp(input, "sdl") != 0 && strcmp(input, "sdl_guitar") != 0
                               ? ToolAbsolute(input)
                               : std::string(input ? input : "");

    return ToolRunHeadless(
        "songtool", engineArgs, configFile,
        [&] {
            if (part) options.mPart = Symbol(part);
            if (mode) options.mMode = Symbol(mode);
            return PlaySong(song, timeline.empty() ? nullptr : timeline.c_str(), options,
                            makeTimeline ? &timelineAsk : nullptr);
        },
        [&](const std::string &err) { return MidiRefusal(song, err); });
}
