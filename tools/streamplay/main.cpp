// Plays a stream file through the console synth and the sound module, as the song player plays
// a song's audio, headless in virtual time unless the output plays aloud:
//   streamplay [-data DIR] STREAM [--slip CH]... [--mute CH FROM_MS TO_MS]... [engine options]
// STREAM names the file without ".vgs". DIR is the data folder whose config/kt2.dta the engine
// reads (default: the working folder). --slip makes a channel a slip channel kept in step with
// the stream (as a played part is); --mute fades that channel's "mute" fader to silence over
// 50 ms at FROM_MS and back at once at TO_MS, as a missed and then hit note does. The engine
// options include -audio_out FILE.wav and -audio sdl. At the end it prints one line:
// "played MS of LENGTH ms, CHANNELS channels".
#include "common/ToolAudio.h"
#include "common/ToolMachine.h"
#include "os/Debug.h"
#include "os/Frame.h"
#include "os/System.h"
#include "platform/ee/Clock.h"
#include "render/Rnd.h"
#include "audio/FaderGroup.h"
#include "audio/SlipTrack.h"
#include "audio/Stream.h"
#include "audio/Synth.h"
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

int Usage() {
    fprintf(stderr, "usage: streamplay [-data DIR] STREAM [--slip CH]... [--mute CH FROM_MS TO_MS]... "
                    "[engine options]\n");
    return 2;
}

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

int Play(const std::string &name, const std::vector<int> &slips, std::vector<Mute> &mutes) {
    std::unique_ptr<Stream> stream(TheSynth->NewStream(name.c_str(), 0, 0));
    std::vector<std::unique_ptr<SlipTrack>> tracks;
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

} // namespace

int main(int argc, char **argv) {
    const char *data = nullptr;
    const char *file = nullptr;
    std::vector<int> slips;
    std::vector<Mute> mutes;
    std::vector<char *> args = {argv[0]};
    for (int i = 1; i < argc; i++) {
        double a, b, c;
        if (strcmp(argv[i], "-data") == 0 && i + 1 < argc) {
            data = argv[++i];
        } else if (strcmp(argv[i], "--slip") == 0 && i + 1 < argc && Number(argv[i + 1], a)) {
            slips.push_back((int)a);
            i++;
        } else if (strcmp(argv[i], "--mute") == 0 && i + 3 < argc && Number(argv[i + 1], a) &&
                   Number(argv[i + 2], b) && Number(argv[i + 3], c)) {
            mutes.push_back({(int)a, (float)b, (float)c, false});
            i += 3;
        } else if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) {
            return Usage();
        } else if (argv[i][0] != '-' && !file) {
            file = argv[i];
        } else {
            args.push_back(argv[i]);
            // An engine option's value.
            if (argv[i][0] == '-' && i + 1 < argc && argv[i + 1][0] != '-') args.push_back(argv[++i]);
        }
    }
    if (!file) return Usage();
    // Named from where the tool starts.
    std::string name = file;
    if (name[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof(cwd))) name = std::string(cwd) + "/" + name;
    }
    std::vector<std::string> outs;
    outs.reserve(args.size());
    for (size_t i = 1; i + 1 < args.size(); i++) {
        if (strcmp(args[i], "-audio_out") == 0 && args[i + 1][0] != '/') {
            char cwd[PATH_MAX];
            if (getcwd(cwd, sizeof(cwd))) {
                outs.push_back(std::string(cwd) + "/" + args[i + 1]);
                args[i + 1] = &outs.back()[0];
            }
        }
    }
    if (data && chdir(data) != 0) {
        fprintf(stderr, "streamplay: can't enter %s\n", data);
        return 1;
    }
    ToolAudioInit();
    Debug::SetExitThrows(true);
    int code = 1;
    try {
        int n = (int)args.size();
        std::string unusable;
        if (!ToolMachineStart(n, args.data(), unusable)) {
            fprintf(stderr, "streamplay: %s\n", unusable.c_str());
            return 1;
        }
        args.resize(n);
        SystemInit((int)args.size(), args.data(), "config/kt2.dta");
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
    return code;
}
