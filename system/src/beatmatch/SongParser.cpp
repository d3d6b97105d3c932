/*
 * Turns a song's MIDI stream into calls on a sink: tracks, gems, phrases, fills, vocal notes,
 * lyrics and mixes. ReadMidiFile lists the track names, picks and orders the parts, then reads the
 * stream once for the tracks that are not parts and once more for each part. The reader calls back
 * into the parser, where the track name decides whether a track is skipped and how its notes are
 * read. A gem's note-on is only remembered; its note-off builds the gem, with times from the tempo
 * map, so that map must be accepted first. Finished gems wait per difficulty until they can go out
 * in order of start tick.
 */
#include "beatmatch/SongParser.h"
#include "beatmatch/MidiParserMgr.h"
#include "beatmatch/SongParserSink.h"
#include "midi/MidiCheck.h"
#include "midi/MidiReader.h"
#include "midi/TempoMap.h"
#include "obj/Data.h"
#include "os/System.h"
#include "utl/BinStream.h"
#include "utl/MeasureMap.h"
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Difficulty d owns the notes from 60 + 12 * d, and a slot is the offset from there. With the
// default slots, difficulty 3 has gems on 96 to 100, its phrase marker on 103 and the player
// markers on 105 and 106.
const int kBaseNote = 60;
const int kNotesPerDifficulty = 12;
// The note of lane 0; with five slots the fill lanes are notes 120 to 124.
const int kDrumFillNote = 120;
const int kMelodicFillTop = 35;
// Added to each melodic fill note before it is stored, so the highest one, 35, becomes 59.
const int kMelodicFillShift = 24;
// Notes that start this close together make one chord.
const int kChordTicks = 10;
// Shorter notes are played as short notes.
const int kMinSustainTicks = 161;
// Size of the name buffer in ParseText; the length test there lets through at most 62 characters
// and the terminator.
const int MAX_MIX_LEN = 64;
// Gems carry 8 slot bits.
const int kMaxSlots = 8;

bool IsPartName(const char *name) { return strncmp(name, "PART", 4) == 0; }

const char *SkipSpace(const char *s) {
    while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n') s++;
    return s;
}

// (key (a b c)) or (key a b c).
void ReadSymbolList(DataArray *parent, const char *key, std::vector<Symbol> &out) {
    DataArray *a = parent->FindArray(key, false);
    if (!a) return;
    if (a->Size() == 2 && a->Type(1) == kDataArray) a = a->Array(1);
    else {
        // In the flat form index 0 is the key itself, so the symbols start at 1. A list such as
        // (key a) also has size 2 but holds no array, and so ends up here.
        for (int i = 1; i < a->Size(); i++) out.push_back(a->Sym(i));
        return;
    }
    for (int i = 0; i < a->Size(); i++) out.push_back(a->Sym(i));
}

}

SongParser::SongParser(InternalSongParserSink &sink, int numDifficulties, bool playerSections, Symbol suffix,
                       TempoMap *&tempoMap, MeasureMap *&measureMap, MidiParserMgr *mgr)
    : mNumSlots(5), mPhraseSlot(7), mPlayerSlot(9), mTempoMap(tempoMap), mMeasureMap(measureMap),
      mMidiParserMgr(mgr), mSink(sink), mSongTracks(nullptr), mTrackMapping(nullptr), mNumPlayers(1),
      mNumDifficulties(numDifficulties), mTrack(-1), mMidiTrack(-1), mDrumFillStart(-1), mMelodicFillStart(-1),
      mDrumFillLanes(0), mTrackKind(kNotPart), mDrumStyle(false), mIgnoreDurations(false),
      mPlayerSections(playerSections), mSuffix(suffix), mSectionStart(-1), mSectionEnd(-1),
      mVocalNoteStartTick(-1), mVocalNotePitch(-1), mFirstPassDone(false), mPartIndex(0) {
    DataArray *config = SystemConfig(Symbol("beatmatcher"));
    DataArray *watcher = config->FindArray("watcher", false);
    if (watcher) watcher->FindData(Symbol("ignore_durations"), mIgnoreDurations, false);
    DataArray *parser = config->FindArray("parser", true);
    parser->FindData(Symbol("num_slots"), mNumSlots, false);
    parser->FindData(Symbol("phrase_slot"), mPhraseSlot, false);
    parser->FindData(Symbol("player_slot"), mPlayerSlot, false);
    // A slot becomes a bit in an 8-bit mask, so a count outside the range falls back to 5. This
    // has to be settled before the gem arrays below are sized from it.
    if (mNumSlots < 1 || mNumSlots > kMaxSlots) {
        ORV_FAIL("beatmatcher parser num_slots %d is not between 1 and %d", mNumSlots, kMaxSlots);
        mNumSlots = 5;
    }
    mTrackMapping = parser->FindArray("track_mapping", true);
    // The mapping is kept for the parser's lifetime, so it needs a reference of its own; the
    // destructor releases it.
    mTrackMapping->AddRef();
    ReadSymbolList(parser, "drum_style_instruments", mDrumStyleInstruments);
    ReadSymbolList(parser, "vocal_style_instruments", mVocalStyleInstruments);
    mDifficultyInfos.resize(numDifficulties > 0 ? numDifficulties : 0);
    for (DifficultyInfo &d : mDifficultyInfos) {
        d.mGems.resize(mNumSlots);
        d.mPhraseStart = -1;
        d.mActivePlayers = 0;
    }
}

SongParser::~SongParser() {
    if (mTrackMapping) mTrackMapping->Release();
    if (mSongTracks) mSongTracks->Release();
}

void SongParser::SetSectionBounds(int startTick, int endTick) {
    mSectionStart = startTick;
    mSectionEnd = endTick;
}

// The range is half-open: bounds 480 and 960 keep ticks 480 to 959. Everything passes only when
// both bounds are -1. Callers test an event's start tick, so a note that starts inside and ends
// outside is kept at its full length.
bool SongParser::FilterTick(int tick) const {
    if (mSectionStart == -1 && mSectionEnd == -1) return true;
    return mSectionStart <= tick && tick < mSectionEnd;
}

TempoMap *SongParser::GetTempoMap() {
    // A part read before any tempo map would convert through nothing.
    ORV_CHECK(mTempoMap);
    return mTempoMap;
}

float SongParser::TickToTime(int tick) {
    TempoMap *map = GetTempoMap();
    return map ? map->TickToTime((float)tick) : 0;
}

// Uses up the stream to collect the names, then rewinds it for the passes that follow. The reader
// is gone before the seek.
void SongParser::FillTrackList(std::vector<Symbol> &names, BinStream &stream, std::vector<int> *tracks) {
    MidiTrackLister lister(names, tracks);
    {
        MidiReader reader(stream, lister);
        reader.ReadAllTracks();
    }
    stream.Seek(0, BinStream::kSeekBegin);
}

// Adds the name and the track index together, so entry n of one list belongs to entry n of the
// other. An unnamed track adds nothing, which is why a position in the name list cannot stand in
// for the MIDI index. Skipping the rest of the track limits it to one entry.
void MidiTrackLister::OnText(int tick, const char *text, unsigned char type) {
    if (type != kMetaTrackName) return;
    mNames.push_back(Symbol(text));
    if (mTracks) mTracks->push_back(mTrack);
    SkipCurrentTrack();
}

void SongParser::ReadMidiFile(BinStream &stream, DataArray *tracks) {
    // The new reference is taken before the old one is dropped, because both may be the same
    // array.
    if (tracks) tracks->AddRef();
    if (mSongTracks) mSongTracks->Release();
    mSongTracks = tracks;
    ORV_ASSERT(mTrackNames.empty());
    mTrackNames.clear();
    mTrackIndices.clear();
    mFileName = stream.Name();
    FillTrackList(mTrackNames, stream, &mTrackIndices);
    if (mMidiParserMgr) mMidiParserMgr->OnTrackList(mTrackNames);
    AnalyzeTrackList();
    mTrack = -1;
    mFirstPassDone = false;
    mPartIndex = 0;
    // One pass for the tracks that are not parts, then one per part: three parts take four passes,
    // and no parts take one. The passes follow the order of mParts, not the order in the file.
    while (!(mFirstPassDone && mPartIndex == (int)mParts.size())) {
        ResetTrack();
        std::unique_ptr<MidiReader> reader(new MidiReader(stream, *this));
        reader->ReadAllTracks();
        bool failed = reader->Failed();
        reader.reset();
        // OnTrackName reads through this pointer, so it must not outlive the reader just
        // destroyed.
        mReader = nullptr;
        // Events that earlier passes sent to the sink are not taken back.
        if (failed) break;
        if (!mFirstPassDone) mFirstPassDone = true;
        else mPartIndex++;
    }
    if (mMidiParserMgr) mMidiParserMgr->SetMidiReader(nullptr);
}

// Only reports, with the file name in front; the caller has to return or skip by itself.
void SongParser::Refuse(const char *why) { ORV_FAIL("%s: %s", mFileName.c_str(), why); }

// Builds mParts in three steps: collect the part tracks whose instrument the song uses, choose
// between suffixed and plain versions, then sort them to match the song's tracks. A refusal during
// the first step leaves before mParts is touched.
void SongParser::AnalyzeTrackList() {
    if (!ORV_CHECK(!mTrackNames.empty())) return;
    std::vector<PartInfo> candidates;
    for (size_t n = 0; n < mTrackNames.size(); n++) {
        Symbol name = mTrackNames[n];
        const char *text = name.Str();
        if (!IsPartName(text)) continue;
        // With -1 for an unknown index, ShouldReadTrack goes by the name alone.
        int midiTrack = n < mTrackIndices.size() ? mTrackIndices[n] : -1;
        bool again = false;
        for (const PartInfo &c : candidates) again = again || c.mTrackName == name;
        if (again) {
            // One part a name: a copy would be read once more in every pass.
            TheDebug.Notify(MakeString("%s: track %d is a second \"%s\" and is left out", mFileName.c_str(),
                                       midiTrack + 1, text));
            continue;
        }
        PartInfo info;
        info.mTrackName = name;
        info.mMidiTrack = midiTrack;
        // "PART " and the part name, then the suffix after the next space.
        const char *rest = strlen(text) > 5 ? text + 5 : "";
        // "PART DRUM 2X" gives the part "DRUM" and the suffix "2X"; only the first space splits,
        // so a suffix may contain spaces.
        const char *space = strchr(rest, ' ');
        if (space) {
            String part(rest);
            part.resize((unsigned int)(space - rest));
            info.mPartName = Symbol(part.c_str());
            info.mSuffix = Symbol(space + 1);
        } else {
            info.mPartName = Symbol(rest);
        }
        if (info.mPartName.Null()) {
            Refuse(MakeString("the track \"%s\" names no part (a part track is \"PART\", a space and the part)", text));
            return;
        }
        DataArray *mapping = mTrackMapping->FindArray(info.mPartName, false);
        if (!mapping) {
            Refuse(MakeString("the part %s of the track \"%s\" is not in (beatmatcher (parser (track_mapping ...)))",
                              info.mPartName.Str(), text));
            return;
        }
        info.mInstrument = mapping->Sym(1);
        info.mTrackType = InstrumentToTrackType(info.mInstrument);
        // A part whose instrument the song does not list is passed over quietly; without a list of
        // song tracks no part is read.
        if (!mSongTracks || !mSongTracks->FindArray(info.mInstrument, false)) continue;
        candidates.push_back(info);
    }
    const char *suffix = mSuffix.Str();
    size_t suffixLen = strlen(suffix);
    auto matches = [&](const PartInfo &p) {
        // A prefix test: the suffix "2X" also accepts a track suffix "2X EASY". Without a
        // requested suffix no suffixed track matches.
        return !mSuffix.Null() && strncmp(p.mSuffix.Str(), suffix, suffixLen) == 0;
    };
    mParts.clear();
    // A suffixed track stays only if its suffix matches. A plain track stays unless a matching
    // suffixed one exists for the same instrument. With the suffix "2X", "PART DRUM 2X" replaces
    // "PART DRUM", while a "PART BASS" with no such variant is kept.
    for (const PartInfo &c : candidates) {
        bool keep;
        if (!c.mSuffix.Null()) {
            keep = matches(c);
        } else if (mSuffix.Null()) {
            keep = true;
        } else {
            keep = true;
            for (const PartInfo &o : candidates) {
                if (o.mInstrument == c.mInstrument && !o.mSuffix.Null() && matches(o)) keep = false;
            }
        }
        if (keep) mParts.push_back(c);
    }
    // The parts in the order of the song's tracks.
    int numEntries = mSongTracks ? mSongTracks->Size() : 0;
    // OnTrackName numbers the parts in the order they are read, so this order makes track number i
    // the song's entry i. Each step swaps the wanted part into place i and leaves those before it
    // alone.
    for (int i = 0; i < (int)mParts.size() && i < numEntries; i++) {
        DataArray *entry = mSongTracks->Array(i);
        Symbol instrument = entry->Sym(0);
        if (mParts[i].mInstrument == instrument) continue;
        int j = i + 1;
        while (j < (int)mParts.size() && mParts[j].mInstrument != instrument) j++;
        if (j == (int)mParts.size()) {
            ORV_FAIL("Couldn't find %s track in MIDI file", instrument);
            return;
        }
        std::swap(mParts[i], mParts[j]);
    }
}

// The first MIDI track is read in every pass, since it carries the tempo events. Beyond it, the
// first pass takes the tracks that are not parts, and a later pass takes just the part whose turn
// it is. Comparing the MIDI index as well keeps out another track with the same name.
bool SongParser::ShouldReadTrack(Symbol name) const {
    if (mMidiTrack == 0) return true;
    if (!mFirstPassDone) return !IsPartName(name.Str());
    return mPartIndex < (int)mParts.size() && name == mParts[mPartIndex].mTrackName &&
           (mParts[mPartIndex].mMidiTrack == -1 || mParts[mPartIndex].mMidiTrack == mMidiTrack);
}

const SongParser::PartInfo *SongParser::UsePartTrack(Symbol name) const {
    ORV_ASSERT(!mParts.empty());
    for (const PartInfo &p : mParts) {
        if (p.mTrackName == name) return &p;
    }
    return nullptr;
}

void SongParser::ResetTrack() {
    // Finished gems must go out before mPending is cleared below. Notes still open at this point
    // are dropped without becoming gems.
    FlushAllGems();
    mTrackKind = kNotPart;
    mTrackName = Symbol();
    mDrumStyle = false;
    mDrumFillStart = -1;
    mMelodicFillStart = -1;
    mMelodicFillNotes.clear();
    mDrumFillLanes = 0;
    mVocalNoteStartTick = -1;
    mMidiTrack = -1;
    for (DifficultyInfo &d : mDifficultyInfos) {
        for (GemInProgress &g : d.mGems) g = GemInProgress();
        d.mPhraseStart = -1;
        d.mPending.clear();
    }
}

void SongParser::OnNewTrack(unsigned char track) {
    FlushAllGems();
    // A track without a name of its own is never read as the part before it.
    mTrackKind = kNotPart;
    mMidiTrack = track;
}

void SongParser::OnEndOfTrack() {
    // No further note-off can arrive for this track, so gems held back by an open note are sent
    // now.
    FlushAllGems();
    if (mMidiParserMgr) mMidiParserMgr->OnEndOfTrack();
}

void SongParser::OnAllTracksRead() {
    if (mMidiParserMgr) mMidiParserMgr->OnAllTracksRead();
}

// Takes ownership of an accepted pair and deletes the previous one, so a map pointer fetched
// earlier is no longer valid. A refused pair leaves the previous maps in place.
bool SongParser::OnAcceptMaps(TempoMap *tempo, MeasureMap *measures) {
    // Every gem time comes from the tempo map.
    if (tempo && tempo->GetNumTempoChangePoints() == 0) {
        Refuse("its first track has no tempo event (one at tick 0 starts the song)");
        return false;
    }
    delete mTempoMap;
    delete mMeasureMap;
    mTempoMap = tempo;
    mMeasureMap = measures;
    return true;
}

void SongParser::SetMidiReader(MidiReader *reader) {
    MidiReceiver::SetMidiReader(reader);
    if (mMidiParserMgr) mMidiParserMgr->SetMidiReader(reader);
}

bool SongParser::InList(const std::vector<Symbol> &list, Symbol s) const {
    return std::find(list.begin(), list.end(), s) != list.end();
}

void SongParser::OnText(int tick, const char *text, unsigned char type) {
    if (type == kMetaTrackName) {
        // As the track list has it, leading spaces and all.
        OnTrackName(tick, text);
        return;
    }
    if (mTrackKind == kGemTrack || mTrackKind == kVocalTrack) {
        const char *t = SkipSpace(text);
        // Bracketed text is an event and never a lyric. Other text becomes a lyric without its
        // leading white space, while the event parsers below get the text as it was.
        if (*t == '[') {
            ParseText(tick, t + 1);
        } else if (FilterTick(tick)) {
            mSink.AddLyricEvent(mTrack, tick, t);
        }
    }
    if (mMidiParserMgr) mMidiParserMgr->OnText(tick, text, type);
}

void SongParser::OnTrackName(int tick, const char *name) {
    mTrackKind = kNotPart;
    Symbol sym(name);
    if (!ShouldReadTrack(sym)) {
        SkipCurrentTrack();
        return;
    }
    if (IsPartName(name)) {
        // ShouldReadTrack lets the first track through whatever its name, so a part there has to
        // be caught here.
        if (mMidiTrack == 0) {
            Refuse(MakeString("the part \"%s\" is in track 1, the tempo track; parts come after it", name));
            SkipCurrentTrack();
            return;
        }
        const PartInfo *part = UsePartTrack(sym);
        if (!part) {
            SkipCurrentTrack();
            return;
        }
        Symbol instrument = part->mInstrument;
        ResetTrack();
        // The reset forgets the MIDI index, which the reader still has.
        mMidiTrack = mReader ? mReader->CurTrack() - 1 : -1;
        // Counts the parts from 0 across the passes; the sink knows the track by this number.
        mTrack++;
        mTrackName = sym;
        mTrackKind = InList(mVocalStyleInstruments, instrument) ? kVocalTrack : kGemTrack;
        mDrumStyle = InList(mDrumStyleInstruments, instrument);
        mSink.AddTrack(mTrack, sym, instrument, mDrumStyle);
    }
    // The new track is announced before its name. Before the first part mTrack is -1, which
    // arrives as 255. A skipped track returns earlier and is not announced.
    if (mMidiParserMgr) {
        mMidiParserMgr->OnNewTrack((unsigned char)mTrack);
        mMidiParserMgr->OnText(tick, name, kMetaTrackName);
    }
}

void SongParser::ParseText(int tick, const char *text) {
    // Only "mix <difficulty> <name>...]" is a mix; "[mixer_on]" or a bare "[mix 3]" is some
    // other event, left to the event parsers.
    if (strncmp(text, "mix ", 4) != 0 || !isdigit((unsigned char)text[4]) || !FilterTick(tick)) return;
    const char *p = text + 4;
    // Moves p past the digits: "mix 2 drums1]" gives difficulty 2 and leaves p at the space before
    // "drums1".
    int difficulty = ConsumeNumber(p);
    if (*p != ' ' || !p[1] || p[1] == ' ' || p[1] == ']') return;
    p++;
    // Without a closing bracket the name runs to the end of the text.
    const char *end = strchr(p, ']');
    int len = end ? (int)(end - p) : (int)strlen(p);
    if (!(len < MAX_MIX_LEN - 1)) {
        // A name the mix records cannot hold is left out, whatever the configuration.
        Error(MakeString("mix name too long (len < MAX_MIX_LEN - 1): %s", text), tick);
        return;
    }
    char name[MAX_MIX_LEN];
    memcpy(name, p, len);
    name[len] = 0;
    mSink.AddMix(mTrack, tick, difficulty, name);
}

// Finds the difficulty whose marker at this offset is exactly this note. With offset 7, notes 67,
// 79, 91 and 103 are difficulties 0 to 3; other notes give -1.
int SongParser::DifficultyOf(int note, int offset) const {
    for (int d = 0; d < mNumDifficulties; d++) {
        if (note == kBaseNote + kNotesPerDifficulty * d + offset) return d;
    }
    return -1;
}

// With five slots, note 86 lies in 84 to 88 and gives difficulty 2, slot 2. The slot is set only
// when a difficulty is found.
int SongParser::GemDifficulty(int note, int &slot) const {
    for (int d = 0; d < mNumDifficulties; d++) {
        int base = kBaseNote + kNotesPerDifficulty * d;
        if (note >= base && note < base + mNumSlots) {
            slot = note - base;
            return d;
        }
    }
    return -1;
}

void SongParser::OnMidiMessage(int tick, unsigned char status, unsigned char data1, unsigned char data2) {
    ORV_ASSERT(MidiIsStatus(status));
    // Dropping the low four bits removes the channel, so notes count the same on every channel.
    unsigned char kind = status & 0xF0;
    if (kind == kMidiNoteOn || kind == kMidiNoteOff) {
        bool on = kind == kMidiNoteOn;
        if (mTrackKind == kGemTrack) {
            if (on) OnGemNoteOn(tick, data1);
            else OnGemNoteOff(tick, data1);
        } else if (mTrackKind == kVocalTrack) {
            OnVocalNote(tick, data1, on);
        }
    }
    if (mMidiParserMgr) mMidiParserMgr->OnMidiMessage(tick, status, data1, data2);
}

// The tests run in a fixed order (phrase, fill, player marker, gem), and the first that fits uses
// up the note. OnGemNoteOff tests in the same order, so a note's on and off reach the same branch.
void SongParser::OnGemNoteOn(int tick, int note) {
    ORV_ASSERT(mTrack != -1);
    int d = DifficultyOf(note, mPhraseSlot);
    if (d != -1) {
        mDifficultyInfos[d].mPhraseStart = tick;
        return;
    }
    if (mDrumStyle && note >= kDrumFillNote && note < kDrumFillNote + mNumSlots) {
        // Each lane adds its bit: notes 120 and 122 together give 5.
        mDrumFillLanes |= 1 << (note - kDrumFillNote);
        mDrumFillStart = tick;
        return;
    }
    if (!mDrumStyle && note <= kMelodicFillTop) {
        mMelodicFillNotes.push_back(note + kMelodicFillShift);
        // Later notes of the same fill join the list without moving its start.
        if (mMelodicFillStart == -1) mMelodicFillStart = tick;
        return;
    }
    if (PlayerMarker(tick, note, true)) return;
    int slot;
    d = GemDifficulty(note, slot);
    if (d == -1) return;
    GemInProgress &g = mDifficultyInfos[d].mGems[slot];
    g.mTick = tick;
    // The players are taken at the start of the note; a marker on the same tick can still change
    // them in PlayerMarker.
    g.mPlayers = mDifficultyInfos[d].mActivePlayers;
    // A note that replaced an open one may free gems waiting for it.
    FlushGems(d, false);
}

void SongParser::OnGemNoteOff(int tick, int note) {
    int d = DifficultyOf(note, mPhraseSlot);
    if (d != -1) {
        DifficultyInfo &info = mDifficultyInfos[d];
        int start = info.mPhraseStart;
        if (start != -1 && FilterTick(start)) {
            float startMs = TickToTime(start);
            mSink.AddPhrase(d, mTrack, startMs, start, TickToTime(tick) - startMs, tick - start);
        }
        // Cleared even when the phrase lies outside the section, so a stray second note-off finds
        // nothing to report.
        info.mPhraseStart = -1;
        return;
    }
    bool fillNote = mDrumStyle ? (note >= kDrumFillNote && note < kDrumFillNote + mNumSlots) : note <= kMelodicFillTop;
    if (fillNote) {
        // The first fill note released ends the whole fill. For lanes 120 and 122, held from 1920
        // to 2400, the first note-off sends one fill with lanes 5; the second finds the start at
        // -1 and does nothing.
        if (mDrumFillStart != -1) {
            if (FilterTick(mDrumFillStart)) mSink.AddDrumFill(mTrack, mDrumFillLanes, mDrumFillStart, tick);
            mDrumFillStart = -1;
            mDrumFillLanes = 0;
        } else if (mMelodicFillStart != -1) {
            if (FilterTick(mMelodicFillStart)) mSink.AddMelodicFill(mTrack, mMelodicFillNotes, mMelodicFillStart, tick);
            mMelodicFillStart = -1;
            mMelodicFillNotes.clear();
        }
        return;
    }
    if (PlayerMarker(tick, note, false)) return;
    int slot;
    d = GemDifficulty(note, slot);
    if (d != -1) EndGem(d, slot, tick);
}

// Returns whether the note was a marker, in which case the caller must not read it as a gem.
// Player p has bit 1 << p in the difficulty's mask, set by note-on and cleared by note-off.
bool SongParser::PlayerMarker(int tick, int note, bool on) {
    if (!mPlayerSections) return false;
    for (int p = 0; p < 2; p++) {
        int d = DifficultyOf(note, mPlayerSlot + p);
        if (d == -1) continue;
        // With one player the markers change nothing.
        if (mNumPlayers >= 2) {
            DifficultyInfo &info = mDifficultyInfos[d];
            if (on) info.mActivePlayers |= 1 << p;
            else info.mActivePlayers &= ~(1 << p);
            // Gems that started on the marker's own tick, whichever came first.
            for (GemInProgress &g : info.mGems) {
                if (g.mTick == tick) g.mPlayers = info.mActivePlayers;
            }
        }
        return true;
    }
    return false;
}

void SongParser::EndGem(int d, int slot, int tick) {
    GemInProgress &g = mDifficultyInfos[d].mGems[slot];
    int start = g.mTick;
    // Nothing is open in this slot, for example because another note of the chord was released
    // first and took this one with it.
    if (start == -1) return;
    if (!FilterTick(start)) return;
    MultiGemInfo info;
    info.track = mTrack;
    info.ms = TickToTime(start);
    info.duration_ms = TickToTime(tick) - info.ms;
    info.tick = start;
    info.duration_ticks = tick - start;
    info.no_strum = false;
    // A note of 160 ticks is short, one of 161 keeps its duration unless durations are ignored
    // altogether.
    info.ignore_duration = mIgnoreDurations || tick - start < kMinSustainTicks;
    info.players = (unsigned char)g.mPlayers;
    // This clears the entry that g refers to, so the start and the players have to be read before
    // it.
    info.slots = ComputeSlots(d, slot, start);
    // In start order: after every gem of an open note that started earlier.
    std::vector<MultiGemInfo> &pending = mDifficultyInfos[d].mPending;
    // Gems with the same start tick keep the order in which they ended.
    auto at = std::upper_bound(pending.begin(), pending.end(), info,
                               [](const MultiGemInfo &a, const MultiGemInfo &b) { return a.tick < b.tick; });
    pending.insert(at, info);
    FlushGems(d, false);
}

// Builds the gem's slot mask and closes the notes it covers. On a drum-style track each note is a
// gem of its own. Otherwise, open notes that started within 10 ticks either way join in: with
// starts at 480 in slot 0 and 486 in slot 2, releasing either one gives mask 5 and ends both.
int SongParser::ComputeSlots(int d, int slot, int startTick) {
    std::vector<GemInProgress> &gems = mDifficultyInfos[d].mGems;
    if (mDrumStyle) {
        gems[slot] = GemInProgress();
        return 1 << slot;
    }
    int slots = 0;
    for (int s = 0; s < mNumSlots; s++) {
        if (gems[s].mTick == -1) continue;
        if (std::abs(gems[s].mTick - startTick) <= kChordTicks) {
            slots |= 1 << s;
            gems[s] = GemInProgress();
        }
    }
    return slots;
}

// Sends waiting gems up to the start of the earliest open note. If a note from tick 480 is still
// held, a finished gem from 600 waits; once the first ends, it is inserted ahead and both go out
// in order. With nothing open, or with all set, the whole queue goes.
void SongParser::FlushGems(int d, bool all) {
    DifficultyInfo &info = mDifficultyInfos[d];
    if (info.mPending.empty()) return;
    int limit = -1;
    bool open = false;
    if (!all) {
        // Open notes outside the section never become gems, so they hold nothing back.
        for (const GemInProgress &g : info.mGems) {
            if (g.mTick == -1 || !FilterTick(g.mTick)) continue;
            if (!open || g.mTick < limit) limit = g.mTick;
            open = true;
        }
    }
    size_t n = 0;
    while (n < info.mPending.size() && (!open || info.mPending[n].tick <= limit)) {
        mSink.AddMultiGem(d, info.mPending[n]);
        n++;
    }
    info.mPending.erase(info.mPending.begin(), info.mPending.begin() + n);
}

void SongParser::FlushAllGems() {
    for (int d = 0; d < (int)mDifficultyInfos.size(); d++) FlushGems(d, true);
}

void SongParser::OnVocalNote(int tick, int note, bool on) {
    // One note at a time. Charting tools lay phrase markers over the sung notes, so a note that
    // starts while another is open is reported and left out rather than stopping the load.
    if (on) {
        if (mVocalNoteStartTick != -1) {
            Error(MakeString("vocal note %d overlaps note %d", note, mVocalNotePitch), tick);
            return;
        }
        mVocalNoteStartTick = tick;
        mVocalNotePitch = note;
        return;
    }
    // The note-off of a left-out note of another pitch must not end the one being sung.
    if (mVocalNoteStartTick == -1 || note != mVocalNotePitch) return;
    int start = mVocalNoteStartTick;
    // Closed before the section test, so a note outside the section does not block the next one.
    mVocalNoteStartTick = -1;
    if (!FilterTick(start)) return;
    float startMs = TickToTime(start);
    float durationMs = TickToTime(tick) - startMs;
    // The milliseconds are cut to a whole number, so 249.7 becomes 249, and both durations have to
    // fit in 16 bits.
    mSink.AddVocalNote(note, startMs, start, (unsigned short)(int)durationMs, (unsigned short)(tick - start));
}
