// songtool play --autoplay run as its own process, the way a user or a test runs it: start-up,
// the song read and parsed, every frame of the song played in virtual time, the results printed.
// Reported as song time over wall time ("realtime_x"); the aim is at least 200 times real time.
// The main case is the demo song of the song list, its stream played through the sound module
// on the sound chip, with and without its mix written to a WAV file. Beside it, a bare chart on
// the silent synth (no stream, no sound module): a four-minute expert song at 120 beats a minute,
// guitar in eighth notes with chords, hammer-ons and sustains, bass in quarters, drums in
// eighths, star phrases, and a section every eight measures.
#include "beatmatch/SongWriter.h"
#include "midi/MidiReader.h"
#include "midi/MidiReceiver.h"
#include "midi/TempoMap.h"
#include "utl/BufStream.h"
#include "utl/Symbol.h"
#include <benchmark/benchmark.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

const int kBeats = 480;
const int kTicksPerBeat = 480;
const double kSongSeconds = kBeats * 0.5;

const std::string &SongFile() {
    static std::string sPath;
    if (!sPath.empty()) return sPath;
    SongWriter w("bench");
    w.Tempo(0, 120);
    int guitar = w.Part("PART GUITAR"), bass = w.Part("PART BASS"), drums = w.Part("PART DRUMS");
    const int end = kBeats * kTicksPerBeat;
    for (int d = 0; d < 4; d++) {
        int i = 0;
        for (int tick = 0; tick < end; tick += kTicksPerBeat / 2, i++) {
            int slots = i % 8 == 0 ? 0x5 : i % 8 == 4 ? 0x6 : 1 << (i % 5);
            w.Gem(guitar, d, tick, i % 16 == 0 ? 720 : 60, slots);
            w.Gem(drums, d, tick, 60, i % 2 ? 0x4 : 0x3);
            if (i % 2 == 0) w.Gem(bass, d, tick, i % 8 == 0 ? 480 : 60, 1 << (i / 2 % 4));
        }
        for (int bar = 4; bar < kBeats / 4; bar += 16) {
            w.Phrase(guitar, d, bar * 4 * kTicksPerBeat, 8 * kTicksPerBeat);
            w.Phrase(bass, d, bar * 4 * kTicksPerBeat, 8 * kTicksPerBeat);
        }
    }
    for (int bar = 0; bar < kBeats / 4; bar += 8) w.Section(bar * 4 * kTicksPerBeat, bar % 16 ? "verse" : "chorus");
    w.Text(w.Events(), end, "[end]");
    char dir[] = "/tmp/bench_song_play.XXXXXX";
    if (!mkdtemp(dir)) return sPath;
    sPath = std::string(dir) + "/four_minutes.mid";
    if (!w.WriteFile(sPath.c_str())) sPath.clear();
    return sPath;
}

// Runs songtool with the arguments; its standard output, or empty when it failed.
std::string Run(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(SONGTOOL_PATH));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, SONGTOOL_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; rc == 0 && (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, (size_t)n);
    close(out[0]);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
    return text;
}

// The demo song's length, from its chart in the build's data: the [end] event's time.
class EndFinder : public MidiReceiver {
public:
    virtual void OnNewTrack(unsigned char) {}
    virtual void OnEndOfTrack() {}
    virtual void OnAllTracksRead() {}
    virtual void OnMidiMessage(int, unsigned char, unsigned char, unsigned char) {}
    virtual void OnText(int tick, const char *text, unsigned char) {
        if (strcmp(text, "[end]") == 0) mEnd = tick;
    }
    int mEnd = -1;
};

double DemoSeconds() {
    static double sSeconds = [] {
        Symbol::PreInit(4000, 1000);
        Symbol::Init();
        std::ifstream in(DEMO_MIDI_PATH, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.empty()) return 0.0;
        BufStream stream(bytes.data(), (int)bytes.size(), false);
        EndFinder end;
        MidiReader reader(stream, end);
        reader.ReadAllTracks();
        if (reader.Failed() || end.mEnd < 0 || !reader.GetTempoMap()) return 0.0;
        return reader.GetTempoMap()->TickToTime((float)end.mEnd) / 1000.0;
    }();
    return sSeconds;
}

void Play(benchmark::State &state, const std::vector<std::string> &args, double songSeconds) {
    double wall = 0;
    std::string last;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        last = Run(args);
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        wall += s;
        if (last.find("result won") == std::string::npos) {
            state.SkipWithError("songtool did not play the song to its end");
            return;
        }
    }
    double ratio = songSeconds * (double)state.iterations() / wall;
    state.counters["realtime_x"] = ratio;
    state.SetLabel(last.substr(0, last.find('\n')));
    std::string line;
    for (const std::string &a : args) line += " " + a;
    printf("songtool%s: %.1f s of song in %.3f s: %.0fx real time\n", line.c_str(), songSeconds,
           wall / (double)state.iterations(), ratio);
}

void Demo(benchmark::State &state, bool audioOut) {
    double seconds = DemoSeconds();
    if (seconds <= 0) {
        state.SkipWithError("cannot read the demo song's chart");
        return;
    }
    std::vector<std::string> args = {"play", "demo", "--autoplay"};
    char dir[] = "/tmp/bench_song_play.XXXXXX";
    std::string wav;
    if (audioOut) {
        if (!mkdtemp(dir)) {
            state.SkipWithError("cannot make a folder for the mix");
            return;
        }
        wav = std::string(dir) + "/demo.wav";
        args.push_back("-audio_out");
        args.push_back(wav);
    }
    Play(state, args, seconds);
    if (audioOut) {
        unlink(wav.c_str());
        rmdir(dir);
    }
}

void BM_SongtoolPlayDemo(benchmark::State &state) { Demo(state, false); }
BENCHMARK(BM_SongtoolPlayDemo)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

void BM_SongtoolPlayDemoAudioOut(benchmark::State &state) { Demo(state, true); }
BENCHMARK(BM_SongtoolPlayDemoAudioOut)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

void BareChart(benchmark::State &state, const char *players) {
    const std::string &song = SongFile();
    if (song.empty()) {
        state.SkipWithError("cannot write the song");
        return;
    }
    Play(state, {"play", song, "--autoplay", "--difficulty", "expert", "--players", players}, kSongSeconds);
}

void BM_SongtoolPlayBareChart(benchmark::State &state) { BareChart(state, "1"); }
BENCHMARK(BM_SongtoolPlayBareChart)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

void BM_SongtoolPlayBareChartTwoPlayers(benchmark::State &state) { BareChart(state, "2"); }
BENCHMARK(BM_SongtoolPlayBareChartTwoPlayers)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

} // namespace
