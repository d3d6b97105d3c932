/*
 * Builds a song by turning musical requests into notes and texts of one MidiWriter. A gem, phrase
 * or player section lands in its difficulty's octave at the offset set by SetLayout, so call
 * SetLayout before writing notes. The EVENTS track is made on first demand and its number kept in
 * mEvents.
 */
#include "beatmatch/SongWriter.h"
#include "utl/MakeString.h"

SongWriter::SongWriter(const char *songName, int ticksPerQuarter)
    : mMidi(ticksPerQuarter), mEvents(-1), mNumSlots(5), mPhraseSlot(7), mPlayerSlot(9) {
    // Text type 3 is MIDI's track name event, so track 0 carries the song's name.
    if (songName) mMidi.AddText(0, 0, songName, 3);
}

void SongWriter::SetLayout(int numSlots, int phraseSlot, int playerSlot) {
    mNumSlots = numSlots;
    mPhraseSlot = phraseSlot;
    mPlayerSlot = playerSlot;
}

int SongWriter::Events() {
    if (mEvents == -1) mEvents = mMidi.AddTrack("EVENTS");
    return mEvents;
}

// Difficulty 1 with mask 5 (slots 0 and 2) writes notes 72 and 74; mask bits from mNumSlots up are
// ignored.
void SongWriter::Gem(int track, int difficulty, int tick, int duration, int slotMask) {
    for (int s = 0; s < mNumSlots; s++) {
        if (slotMask & (1 << s)) mMidi.AddNote(track, tick, duration, BaseNote(difficulty) + s);
    }
}

void SongWriter::Phrase(int track, int difficulty, int tick, int duration) {
    mMidi.AddNote(track, tick, duration, BaseNote(difficulty) + mPhraseSlot);
}

void SongWriter::PlayerSection(int track, int difficulty, int player, int tick, int duration) {
    mMidi.AddNote(track, tick, duration, BaseNote(difficulty) + mPlayerSlot + player);
}

void SongWriter::DrumFill(int track, int tick, int duration, int lanes) {
    for (int s = 0; s < mNumSlots; s++) {
        if (lanes & (1 << s)) mMidi.AddNote(track, tick, duration, 120 + s);
    }
}

void SongWriter::MelodicFill(int track, int tick, int duration, const std::vector<int> &notes) {
    for (int n : notes) mMidi.AddNote(track, tick, duration, n);
}

void SongWriter::Section(int tick, const char *name) {
    mMidi.AddText(Events(), tick, MakeString("[section %s]", name), 1);
}
