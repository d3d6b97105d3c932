#pragma once
#include "midi/MidiWriter.h"
#include <string>
#include <vector>

// Writes songs in the game's MIDI layout: a tempo track, "PART ..." tracks whose difficulties
// each own an octave from note 60 (gems, the star-phrase marker, the player-section markers),
// drum fills from note 120, melodic fills below note 36, text events, and an EVENTS track of
// bracketed song events. For the tests, the fuzz seeds and the songs built from data/.
class SongWriter {
public:
    explicit SongWriter(const char *songName = "song", int ticksPerQuarter = 480);

    void SetLayout(int numSlots, int phraseSlot, int playerSlot);
    void Tempo(int tick, float bpm) { mMidi.AddTempoBPM(tick, bpm); }
    void TimeSig(int tick, int numerator, int denominator) { mMidi.AddTimeSig(tick, numerator, denominator); }
    // A new part track, such as "PART GUITAR".
    int Part(const char *trackName) { return mMidi.AddTrack(trackName); }
    // The EVENTS track, made on first use.
    int Events();

    // One note on each slot of the mask, all starting at the tick.
    void Gem(int track, int difficulty, int tick, int duration, int slotMask);
    void Phrase(int track, int difficulty, int tick, int duration);
    void PlayerSection(int track, int difficulty, int player, int tick, int duration);
    void DrumFill(int track, int tick, int duration, int lanes);
    // Notes 0 to 35, held together.
    void MelodicFill(int track, int tick, int duration, const std::vector<int> &notes);
    void Text(int track, int tick, const char *text, int type = 1) { mMidi.AddText(track, tick, text, type); }
    // "[section NAME]" on the EVENTS track.
    void Section(int tick, const char *name);

    MidiWriter &Midi() { return mMidi; }
    std::string Bytes() const { return mMidi.Bytes(); }
    bool WriteFile(const char *path) const { return mMidi.WriteFile(path); }

    static int BaseNote(int difficulty) { return 60 + 12 * difficulty; }

private:
    MidiWriter mMidi;
    int mEvents;
    int mNumSlots;
    int mPhraseSlot;
    int mPlayerSlot;
};
