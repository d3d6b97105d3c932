// Reading a large song: the MIDI reader alone, and with the song parser and song data behind it
// (every part, four difficulties), against an anchor written here that makes one pass over the
// same bytes, chunk by chunk and event by event, counting the events the reader's receiver
// counts; and against libsmf, whose load takes time that grows with the square of the file's
// size, so that it says more about the file's size than about the reader.
#include "BenchRatio.h"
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

// One pass: the header chunk, then each track chunk's events by delta time and status (running
// status kept), channel messages and text events counted, the other meta and system events
// stepped over by their lengths.
long ScanMidi(const unsigned char *p, size_t n) {
    auto be32 = [](const unsigned char *q) { return (size_t)q[0] << 24 | (size_t)q[1] << 16 | (size_t)q[2] << 8 | q[3]; };
    if (n < 14 || memcmp(p, "MThd", 4) != 0) return -1;
    long events = 0;
    for (size_t at = 8 + be32(p + 4); at + 8 <= n;) {
        const unsigned char *t = p + at + 8, *end = p + std::min(n, at + 8 + be32(p + at + 4));
        bool track = memcmp(p + at, "MTrk", 4) == 0;
        at += 8 + be32(p + at + 4);
        if (!track) continue;
        auto varlen = [&]() {
            size_t v = 0;
            while (t < end) {
                unsigned char b = *t++;
                v = v << 7 | (b & 0x7F);
                if (!(b & 0x80)) break;
            }
            return v;
        };
        unsigned char running = 0;
        while (t < end) {
            varlen();
            if (t >= end) break;
            unsigned char status = *t;
            if (status & 0x80) t++;
            else status = running;
            if (status == 0xFF) {
                if (t >= end) break;
                unsigned char type = *t++;
                size_t len = varlen();
                events += type >= 1 && type <= 7;
                t += std::min(len, (size_t)(end - t));
            } else if (status == 0xF0 || status == 0xF7) {
                size_t len = varlen();
                t += std::min(len, (size_t)(end - t));
            } else if (status & 0x80) {
                running = status;
                size_t data = (status & 0xE0) == 0xC0 ? 1 : 2;
                t += std::min(data, (size_t)(end - t));
                events++;
            } else {
                break;
            }
        }
    }
    return events;
}

void BM_MidiScan(benchmark::State &state) {
    Start();
    std::string bytes = Song();
    // The same events as the reader hands its receiver, or it is no anchor.
    {
        BufStream s(&bytes[0], (int)bytes.size(), false);
        CountingReceiver r;
        MidiReader reader(s, r);
        reader.ReadAllTracks();
        if (ScanMidi((const unsigned char *)bytes.data(), bytes.size()) != r.mEvents) {
            state.SkipWithError("the scan and the reader count different events");
            return;
        }
    }
    for (auto _ : state) {
        long events = ScanMidi((const unsigned char *)bytes.data(), bytes.size());
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_MidiScan);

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

ORV_BENCH_RATIO_MAIN({"BM_MidiReader", "BM_MidiScan", 0}, {"BM_MidiReader", "BM_LibSmfLoad", 0})
