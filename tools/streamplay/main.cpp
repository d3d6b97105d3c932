// Plays a stream file through the console synth and the sound module, as the song player plays
// a song's audio, headless in virtual time unless the output plays aloud:
//   streamplay [--data DIR] [--config FILE] STREAM [--slip CH]... [--mute CH FROM_MS TO_MS]...
//              [engine options]
// STREAM is the stream file (FILE.vgs, or FILE), named from where the tool starts. DIR is the
// data folder the engine reads its files from (default: the working folder when it holds
// config/kt2.dta, else the game's own data), FILE the root configuration (default
// DIR/config/kt2.dta). --slip makes a channel a slip channel kept in step with
// the stream (as a played part is); --mute fades that channel's "mute" fader to silence over
// 50 ms at FROM_MS and back at once at TO_MS, as a missed and then hit note does. The engine
// options include -audio_out FILE.wav and -audio sdl. At the end it prints one line:
// "played MS of LENGTH ms, CHANNELS channels".
#include "common/ToolArgs.h"
#include "common/ToolAudio.h"
#include "common/ToolData.h"
#include "common/ToolMachine.h"
#include "common/ToolStart.h"
#include "os/Debug.h"
#include "os/Frame.h"
#include "os/System.h"
#include "platform/ee/Clock.h"
#include "render/Rnd.h"
#include "audio/FaderGroup.h"
#include "audio/SlipTrack.h"
#include "audio/Stream.h"
#include "audio/Synth.h"
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The longest the stream may take to be ready or to play: a minute past its length.
const double kSlackMs = 60000;

const char kUsage[] = "streamplay [--data DIR] [--config FILE] STREAM [--slip CH]... [--mute CH FROM_MS TO_MS]...\n"
                      "   [engine options...]\n";

struct Mute {
    int mChannel;
    float mFrom, mTo;
    bool mOn;
};

// The game of each frame, as the song's mixer plays a part: the mutes at their times, the slip
// channels kept in step.
struct Player {
    Stream *mStream;
    std::vector<std::unique_ptr<SlipTrack>> *mTracks;
    std::vector<Mute> *mMutes;
    // The stream's time in the last frame.
    float mLast;

    static void Poll(void *player) {
        Player &p = *static_cast<Player *>(player);
        float now = p.mStream->GetTime();
        p.mLast = now;
        for (Mute &m : *p.mMutes) {
            bool on = now >= m.mFrom && now < m.mTo;
            if (on == m.mOn) continue;
            m.mOn = on;
            Fader *f = p.mStream->ChannelFaders(m.mChannel)->FindLocal(Symbol("mute"), true);
            if (on) {
                f->DoFade(-96, 50);
            } else {
                f->SetVal(0);
            }
        }
        for (auto &t : *p.mTracks) t->Poll();
    }
};

bool Number(const char *text, double &out) {
    char *end = nullptr;
    out = strtod(text, &end);
    return end && end != text && !*end;
}

int PlayStream(const std::string &name, const std::vector<int> &slips, std::vector<Mute> &mutes,
               std::unique_ptr<Stream> &stream, std::vector<std::unique_ptr<SlipTrack>> &tracks) {
    stream.reset(TheSynth->NewStream(name.c_str(), 0, 0));
    for (int ch : slips) tracks.emplace_back(new SlipTrack(stream.get(), ch));
    while (!stream->IsReady()) {
        if (ClockCycles() > ClockMsToCycles((uint64_t)kSlackMs)) {
            TheDebug.Fail(MakeString("streamplay: %s never became ready", name.c_str()));
            return 1;
        }
        RunFrame();
    }
    int channels = stream->GetNumChannels();
    for (const Mute &m : mutes) {
        if (m.mChannel < 0 || m.mChannel >= channels) {
            fprintf(stderr, "streamplay: %s has no channel %d\n", name.c_str(), m.mChannel);
            return 1;
        }
    }
    for (int ch = 0; ch < channels; ch++) stream->ChannelFaders(ch)->AddLocal(Symbol("mute"));
    float length = stream->GetFileLength();
    stream->Play();
    for (auto &t : tracks) t->ForceOn();
    uint64_t started = ClockCycles();
    Player player = {stream.get(), &tracks, &mutes, 0};
    {
        FrameStepScope game(kFrameGame, Player::Poll, &player);
        while (stream->IsPlaying()) {
            RunFrame();
            if (ClockCycles() - started > ClockMsToCycles((uint64_t)(length + kSlackMs))) {
                TheDebug.Fail(MakeString("streamplay: %s did not end", name.c_str()));
                return 1;
            }
        }
    }
    printf("played %.0f of %.0f ms, %d channels\n", player.mLast, length, channels);
    tracks.clear();
    stream.reset();
    return 0;
}

int Play(const std::string &name, const std::vector<int> &slips, std::vector<Mute> &mutes) {
    std::unique_ptr<Stream> stream;
    std::vector<std::unique_ptr<SlipTrack>> tracks;
    try {
        return PlayStream(name, slips, mutes, stream, tracks);
    } catch (...) {
        // A failure's exit has shut the synth down: the stream is not taken apart after it.
        for (auto &t : tracks) t.release();
        stream.release();
        throw;
    }
}

} // namespace

int main(int argc, char **argv) {
    const char *data = nullptr;
    const char *config = nullptr;
    std::vector<int> slips;
    std::vector<Mute> mutes;
    std::vector<const char *> words;
    std::vector<char *> engineArgs = {argv[0]};
    ToolArgs args("streamplay", kUsage);
    args.Words(words, "STREAM", 1, 1);
    args.Text("--data|-data", data);
    args.Text("--config|-c", config);
    args.Custom("--slip", 1, [&](char **v, std::string &why) {
        long ch;
        if (!ToolWholeNumber(v[0], 0, 1000, ch)) {
            why = "not a channel number";
            return false;
        }
        slips.push_back((int)ch);
        return true;
    });
    args.Custom("--mute", 3, [&](char **v, std::string &why) {
        long ch;
        double from, to;
        if (!ToolWholeNumber(v[0], 0, 1000, ch) || !Number(v[1], from) || !Number(v[2], to) || !(from <= to)) {
            why = "a channel number and two times in ms, the first not after the second";
            return false;
        }
        mutes.push_back({(int)ch, (float)from, (float)to, false});
        return true;
    });
    args.PassOn(engineArgs, kToolSystemOptions | kToolAudioOptions);
    if (int code = args.Run(argc, argv); code >= 0) return code;
    // Named from where the tool starts, as written: the synth adds the extension itself.
    std::string name = ToolAbsolute(words[0]);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".vgs") == 0) name.resize(name.size() - 4);
    if (access((name + ".vgs").c_str(), R_OK) != 0) {
        fprintf(stderr, "streamplay: cannot read %s.vgs: %s\n", name.c_str(), strerror(errno));
        return 1;
    }
    std::string dataDir = ToolDataDir(data);
    std::string configFile = ToolConfigFile(config, dataDir);
    if (!ToolConfigReadable("streamplay", configFile)) return 1;

    ToolAudioInit();
    Debug::SetExitThrows(true);
    TheDebug.SetModalCallback(ToolStderrModal);
    int code = 1;
    try {
        int n = (int)engineArgs.size();
        std::string unusable;
        if (!ToolMachineStart(n, engineArgs.data(), unusable)) {
            fprintf(stderr, "streamplay: %s\n", unusable.c_str());
            return 1;
        }
        engineArgs.resize(n);
        if (chdir(dataDir.c_str()) != 0) {
            fprintf(stderr, "streamplay: can't enter %s: %s\n", dataDir.c_str(), strerror(errno));
            return ToolMachineFinish("streamplay", 1);
        }
        SystemInit((int)engineArgs.size(), engineArgs.data(), configFile.c_str());
        ToolMachineStopAtExit();
        ToolAudioStartClock();
        // The null renderer (the console's is not linked): each frame waits in it for the
        // vertical blank.
        TheRnd->Init();
        SynthInit();
        code = Play(name, slips, mutes);
        TheDebug.Exit(code);
    } catch (const DebugExit &e) {
        code = e.Code();
    }
    return ToolMachineFinish("streamplay", code);
}
