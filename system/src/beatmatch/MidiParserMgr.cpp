/*
 * Creates the parsers and passes each of them what is read from the song. Note-on and note-off
 * messages are paired through a table of start ticks, so parsers receive whole notes. Track names
 * must be handed over before the texts and notes, because a parser ignores both until it has a
 * track. SetGems and FinishLoad follow the reading, and then Poll and Reset work on the finished
 * lists.
 */
#include "beatmatch/MidiParserMgr.h"
#include "beatmatch/MidiParser.h"
#include "midi/MidiReader.h"
#include "obj/Data.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "os/System.h"

MidiParserMgr *TheMidiParserMgr = nullptr;

namespace {

MidiParser *NewParser(const char *name) {
    MidiParser *p = new MidiParser(0);
    if (ObjectDir::sMainDir) p->SetName(name, ObjectDir::sMainDir);
    return p;
}

}

MidiParserMgr::MidiParserMgr() {
    // -1 marks a note that is not held; 0 would not do, as a note can start at tick 0.
    for (int &t : mNoteOnTick) t = -1;
    MidiParser *events = NewParser("events_parser");
    mParsers.push_back(events);
    // This parser exists even when the config defines no others.
    events->SetGlobalEventParser();
    DataArray *config = SystemConfig(Symbol("beatmatcher"));
    DataArray *defs = config->FindArray("midi_parsers", false);
    if (!defs) return;
    for (int i = 1; i < defs->Size(); i++) {
        DataArray *def = defs->Array(i);
        MidiParser *p = NewParser(def->Sym(0).Str());
        mParsers.push_back(p);
        p->SetData(def);
    }
}

MidiParserMgr::~MidiParserMgr() {
    for (MidiParser *p : mParsers) delete p;
}

void MidiParserMgr::SetMidiReader(MidiReader *reader) {
    MidiReceiver::SetMidiReader(reader);
    if (!reader) return;
    mFilename = reader->GetFilename();
    for (MidiParser *p : mParsers) p->SetFileName(mFilename.c_str());
}

void MidiParserMgr::OnTrackList(std::vector<Symbol> &names) {
    for (MidiParser *p : mParsers) p->OnTrackList(names);
}

void MidiParserMgr::OnNewTrack(unsigned char track) {
    // A note left held at the end of one track must not pair with a note-off in the next.
    for (int &t : mNoteOnTick) t = -1;
}

void MidiParserMgr::OnMidiMessage(int tick, unsigned char status, unsigned char data1, unsigned char data2) {
    ORV_ASSERT(MidiIsStatus(status));
    int note = data1;
    // The table has a slot per note number.
    if (note >= 128) return;
    unsigned char kind = status & 0xF0;
    if (kind == kMidiNoteOn) {
        // A repeated note-on is reported and dropped, so the note keeps its first start.
        if (mNoteOnTick[note] != -1) {
            Error(MakeString("Double note-on(%d)", note), tick);
            return;
        }
        mNoteOnTick[note] = tick;
    } else if (kind == kMidiNoteOff) {
        if (mNoteOnTick[note] == -1) {
            Error(MakeString("Double note-off(%d)", note), tick);
            return;
        }
        // Frees the slot for the next note-on. Note 60 on at tick 480 and off at 960 reaches the
        // parsers as one note from 480 to 960.
        int start = mNoteOnTick[note];
        mNoteOnTick[note] = -1;
        for (MidiParser *p : mParsers) p->ParseNote(start, tick, note);
    }
}

void MidiParserMgr::OnText(int tick, const char *text, unsigned char metaType) {
    for (MidiParser *p : mParsers) p->OnText(tick, text, metaType);
}

void MidiParserMgr::SetGems(GameGemDB *db) {
    for (MidiParser *p : mParsers) p->ParseGems(db);
}

void MidiParserMgr::FinishLoad() {
    for (MidiParser *p : mParsers) p->FinishLoad();
}

void MidiParserMgr::Poll(float tick) {
    for (MidiParser *p : mParsers) p->Poll(tick / 480.0f);
}

void MidiParserMgr::Reset(float tick) {
    for (MidiParser *p : mParsers) p->Reset(tick / 480.0f);
}
