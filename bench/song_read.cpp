// Reading a large song: the MIDI reader alone, the reader with the song parser and song data
// behind it (every part, four difficulties), against libsmf reading the same bytes.
#include "beatmatch/SongData.h"
#include "beatmatch/SongWriter.h"
#include "midi/MidiReader.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "os/Debug.h"
#include "os/System.h"
#include "utl/BufStream.h"
#include "utl/Symbol.h"
#include <benchmark/benchmark.h>
#include <smf.h>
#include <string>

namespace {

class NullStream : public TextStream {
public:
    virtual void Print(const char *) {}
};

DataArray *gSong = nullptr;

void Start() {
    static bool sStarted = false;
    if (sStarted) return;
    sStarted = true;
    Symbol::PreInit(112000, 16000);
    Symbol::Init();
    static NullStream sNull;
    TheDebug.SetReflect(&sNull);
    DataInit();
    DataArray *config = DataReadString(
        "(beatmatcher (parser (num_slots 5) (phrase_slot 7) (player_slot 9) (hopo_threshold 170)"
        " (track_mapping (GUITAR guitar) (RHYTHM rhythm) (BASS bass) (DRUMS drum) (VOCALS vocals))"
        " (drum_style_instruments (drum)) (vocal_style_instruments (vocals))))"
        "(song (tracks ((guitar) (rhythm) (bass) (drum) (vocals))))");
    SetSystemConfig(config);
    gSong = config->FindArray("song", true);
    gSong->AddRef();
    config->Release();
}

// Ten minutes at 140 bpm: every part, four difficulties of eighth notes with chords and
// sustains, phrases, fills, lyrics and section events, and tempo changes.
const std::string &Song() {
    static std::string sBytes;
    if (!sBytes.empty()) return sBytes;
    SongWriter w("big");
    const int beats = 1400;
    for (int b = 0; b < beats; b += 64) w.Tempo(b * 480, 130 + (b / 64) % 20);
    for (int b = 0; b < beats; b += 32) w.Section(b * 480, "verse");
    const char *parts[] = {"PART GUITAR", "PART RHYTHM", "PART BASS", "PART DRUMS"};
    for (int p = 0; p < 4; p++) {
        int t = w.Part(parts[p]);
        for (int d = 0; d < 4; d++) {
            int step = 240 * (4 - d);
            for (int tick = 0; tick < beats * 480; tick += step) {
                int i = tick / step;
                int mask = (i % 7 == 0 && p != 3) ? 0x5 : 1 << ((i + p) % 5);
                w.Gem(t, d, tick, i % 9 == 0 ? 960 : 100, mask);
            }
            for (int b = 0; b < beats; b += 48) w.Phrase(t, d, b * 480, 8 * 480);
        }
        if (p == 3)
            for (int b = 16; b < beats; b += 64) w.DrumFill(t, b * 480, 4 * 480, 0x1F);
    }
    int v = w.Part("PART VOCALS");
    for (int b = 0; b < beats; b++) {
        w.Midi().AddNote(v, b * 480, 400, 50 + b % 20);
        w.Text(v, b * 480, "la", 5);
    }
    sBytes = w.Bytes();
    return sBytes;
}

class CountingReceiver : public MidiReceiver {
public:
    virtual void OnNewTrack(unsigned char) {}
    virtual void OnEndOfTrack() {}
    virtual void OnAllTracksRead() {}
    virtual void OnMidiMessage(int, unsigned char, unsigned char, unsigned char) { mEvents++; }
    virtual void OnText(int, const char *, unsigned char) { mEvents++; }
    long mEvents = 0;
};

void BM_MidiReader(benchmark::State &state) {
    Start();
    std::string bytes = Song();
    for (auto _ : state) {
        BufStream s(&bytes[0], (int)bytes.size(), false);
        CountingReceiver r;
        MidiReader reader(s, r);
        reader.ReadAllTracks();
        benchmark::DoNotOptimize(r.mEvents);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_MidiReader);

void BM_SongLoad(benchmark::State &state) {
    Start();
    std::string bytes = Song();
    for (auto _ : state) {
        BufStream s(&bytes[0], (int)bytes.size(), false);
        SongData data(1);
        data.Load(s, gSong, 4, nullptr, Symbol());
        benchmark::DoNotOptimize(data.NumTracks());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_SongLoad);

void BM_LibSmfLoad(benchmark::State &state) {
    Start();
    std::string bytes = Song();
    for (auto _ : state) {
        smf_t *smf = smf_load_from_memory(bytes.data(), bytes.size());
        long events = 0;
        for (smf_event_t *e = smf_get_next_event(smf); e; e = smf_get_next_event(smf)) events++;
        benchmark::DoNotOptimize(events);
        smf_delete(smf);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_LibSmfLoad);

}
