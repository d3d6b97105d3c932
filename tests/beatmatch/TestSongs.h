#pragma once
// Songs the tests read, written in memory: one in the style of the usual charting tools and
// one that uses every feature of the song layout.
#include "beatmatch/SongWriter.h"
#include <string>
#include <vector>

// As charting tools write them: 192 ticks a beat, note-offs as note-ons of velocity 0, running
// status, a sequence number, sequencer data and system-exclusive events, key signatures and
// SMPTE offsets, markers, lyrics, overlapping sustains, doubled note-ons, a BEAT track.
inline std::string ChartToolSong() {
    MidiWriter w(192);
    w.SetNoteOffAsNoteOn(true);
    w.AddRaw(0, 0, {0xFF, 0x00, 0x02, 0x00, 0x00});
    w.AddText(0, 0, "Chart Song", 3);
    w.AddRaw(0, 0, {0xFF, 0x54, 0x05, 0x60, 0x00, 0x00, 0x00, 0x00});
    w.AddTimeSig(0, 4, 4);
    w.AddRaw(0, 0, {0xFF, 0x59, 0x02, 0x00, 0x00});
    w.AddTempoBPM(0, 145);
    w.AddTimeSig(192 * 4 * 8 + 96, 6, 8);
    w.AddTempoBPM(192 * 4 * 8 + 96, 90.5f);
    w.AddText(0, 192 * 4, "marker", 6);
    w.AddRaw(0, 192, {0xFF, 0x7F, 0x04, 0x05, 0x0F, 0x09, 0x40});
    int events = w.AddTrack("EVENTS");
    w.AddText(events, 0, "[music_start]");
    w.AddText(events, 192 * 4, "[section Verse 1]");
    w.AddText(events, 192 * 40, "[end]");
    int guitar = w.AddTrack("PART GUITAR");
    // The tools' own system-exclusive markers (open notes, taps).
    w.AddRaw(guitar, 0, {0xF0, 0x08, 0x50, 0x53, 0x00, 0x00, 0xFF, 0x04, 0x01, 0xF7});
    for (int i = 0; i < 32; i++) {
        int tick = 192 * 4 + i * 96;
        int d = 3 - (i % 4);
        w.AddNote(guitar, tick, i % 3 == 0 ? 300 : 48, 60 + 12 * d + (i % 5));
        if (i % 7 == 0) w.AddNote(guitar, tick, 48, 60 + 12 * d + ((i + 2) % 5));
    }
    // A sustain with shorter notes under it, and a doubled note-on.
    w.AddNote(guitar, 192 * 16, 192 * 4, 96);
    w.AddNote(guitar, 192 * 17, 48, 98);
    w.AddNote(guitar, 192 * 18, 48, 99);
    w.AddMessage(guitar, 192 * 19, 0x90, 100, 100);
    w.AddMessage(guitar, 192 * 19 + 10, 0x90, 100, 100);
    w.AddMessage(guitar, 192 * 19 + 40, 0x90, 100, 0);
    w.AddNote(guitar, 192 * 8, 192 * 4, 103);
    w.AddNote(guitar, 192 * 8, 192 * 4, 116);
    w.AddMessage(guitar, 192 * 20, 0xB0, 7, 100);
    w.AddText(guitar, 192 * 20, "[idle]");
    w.AddText(guitar, 192 * 21, "[mix 3 guitar_solo]");
    int drums = w.AddTrack("PART DRUMS");
    for (int i = 0; i < 64; i++) {
        w.AddNote(drums, 192 * 4 + i * 48, 24, 96 + (i % 2 ? 0 : 2));
        if (i % 4 == 0) w.AddNote(drums, 192 * 4 + i * 48, 24, 97);
    }
    w.AddNote(drums, 192 * 12, 192 * 2, 120);
    w.AddNote(drums, 192 * 12, 192 * 2, 124);
    int vocals = w.AddTrack("PART VOCALS");
    for (int i = 0; i < 8; i++) {
        w.AddText(vocals, 192 * 4 + i * 192, i % 2 ? "la-" : "la", 5);
        w.AddNote(vocals, 192 * 4 + i * 192, 150, 50 + i);
    }
    w.AddNote(vocals, 192 * 4, 192 * 8, 105);
    int beat = w.AddTrack("BEAT");
    for (int i = 0; i < 40; i++) w.AddNote(beat, i * 192, 48, i % 4 ? 13 : 12);
    return w.Bytes();
}

// Every feature of the layout: four difficulties, chords, sustains, hammer-on candidates,
// phrases, player sections, drum and melodic fills, lyrics, mixes, tempo and meter changes.
inline std::string FeatureSong() {
    SongWriter w("features");
    w.Tempo(0, 120);
    w.Tempo(1920 * 4, 150);
    w.Tempo(1920 * 6 + 480, 100);
    w.TimeSig(0, 4, 4);
    w.TimeSig(1920 * 5, 5, 4);
    w.TimeSig(1920 * 5 + 2400 * 2, 4, 4);
    w.Section(0, "intro");
    w.Section(1920 * 2, "verse");
    int g = w.Part("PART GUITAR");
    int b = w.Part("PART BASS");
    int d = w.Part("PART DRUMS");
    for (int diff = 0; diff < 4; diff++) {
        for (int i = 0; i < 24; i++) {
            int tick = i * (diff + 1) * 120;
            w.Gem(g, diff, tick, i % 5 == 0 ? 600 : 60, (i % 6 == 0) ? 0x5 : 1 << (i % 5));
            w.Gem(b, diff, tick, 200, 1 << ((i + diff) % 5));
            w.Gem(d, diff, tick, 30, i % 3 ? 1 : 0x3);
        }
        w.Phrase(g, diff, 0, 1440);
        w.Phrase(b, diff, 1920, 960);
        w.PlayerSection(g, diff, diff % 2, 960, 960);
    }
    w.DrumFill(d, 1920 * 3, 1920, 0x1F);
    w.MelodicFill(b, 1920 * 3, 960, {3, 7, 10});
    w.Text(g, 480, "hey");
    w.Text(g, 960, "[mix 2 guitar_lead]");
    return w.Bytes();
}

struct TestSong {
    std::string mName;
    std::string mBytes;
    // The song's tracks, as its song entry lists them.
    std::string mInstruments;
};

inline std::vector<TestSong> TestSongs() {
    return {{"chart tool", ChartToolSong(), "(guitar) (drum) (vocals)"},
            {"features", FeatureSong(), "(guitar) (bass) (drum)"}};
}
