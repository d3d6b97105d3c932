/*
 * Holds a song's tracks, gems, phrases, fills and tempo data, with one gem, gem info and phrase
 * store per difficulty. Load makes the stores, runs the parser, which fills them through the Add
 * methods, and then PostLoad gives the players their tracks and replays each track at its chosen
 * difficulty to the registered sinks. The stores and mTrackInfos share one track numbering, so a
 * track added or copied must go into all of them. The track getters read at the difficulty
 * PostLoad settled.
 */
#include "beatmatch/SongData.h"
#include "beatmatch/GameGemDB.h"
#include "beatmatch/GameGemInfo.h"
#include "beatmatch/MidiParserMgr.h"
#include "beatmatch/Phrase.h"
#include "beatmatch/PlayerTrackConfig.h"
#include "beatmatch/SongParser.h"
#include "beatmatch/VocalNote.h"
#include "midi/MidiCheck.h"
#include "midi/MidiFileStream.h"
#include "midi/TempoMap.h"
#include "obj/Data.h"
#include "os/System.h"
#include "utl/MeasureMap.h"
#include <cmath>

// The fill objects exist from the start, so fills can be added and asked for without a null test.
// The tempo and measure maps stay null until a load.
SongData::SongData(int numPlayers)
    : mNumPlayers(numPlayers), mNumTracks(0), mNumDifficulties(0), mSong(nullptr), mSeparateParts(true),
      mSectionStart(-1), mSectionEnd(-1), mVocalNotes(new VocalNoteList), mTempoMap(nullptr), mMeasureMap(nullptr),
      mDrumFills(new DrumSoloInfo), mBassFills(new MelodicSoloInfo), mNoFills(new DrumSoloInfo), mSongEndMs(0) {}

SongData::~SongData() {
    for (TrackInfo *t : mTrackInfos) delete t;
    for (GameGemDB *d : mGemDBs) delete d;
    for (PhraseDB *d : mPhraseDBs) delete d;
    for (GameGemInfoDB *d : mGemInfoDBs) delete d;
    delete mVocalNotes;
    delete mTempoMap;
    delete mMeasureMap;
    delete mDrumFills;
    delete mBassFills;
    delete mNoFills;
    if (mSong) mSong->Release();
}

// Must come before Load, which hands the bounds to the parser; -1 for both is the state when they
// are not set.
void SongData::SetSectionBounds(int startTick, int endTick) {
    mSectionStart = startTick;
    mSectionEnd = endTick;
}

void SongData::Load(const DataArray *song, int numDifficulties, PlayerTrackConfigList *players, Symbol suffix) {
    const char *file = song->FindArray("midi_file", true)->Str(1);
    MidiFileStream stream(file);
    if (stream.Failed()) {
        ORV_FAIL("Could not open MIDI file %s", file);
        return;
    }
    Load(stream, song, numDifficulties, players, suffix);
}

void SongData::Load(BinStream &stream, const DataArray *song, int numDifficulties, PlayerTrackConfigList *players,
                    Symbol suffix) {
    // The song array is kept beyond the call, so a reference is taken. AddRef comes before the old
    // array's Release, so passing the array already held cannot free it in between.
    DataArray *keep = const_cast<DataArray *>(song);
    keep->AddRef();
    if (mSong) mSong->Release();
    mSong = keep;
    mNumDifficulties = numDifficulties;
    // The configured threshold is the default; the song's own hopo_threshold entry replaces it.
    int threshold = SystemConfig(Symbol("beatmatcher"), Symbol("parser"), Symbol("hopo_threshold"))->Int(1);
    song->FindData(Symbol("hopo_threshold"), threshold, false);
    // The stores must exist before parsing: AddTrack loops over them, and ValidDifficulty takes
    // its upper limit from their number.
    for (int d = 0; d < numDifficulties; d++) {
        mGemDBs.push_back(new GameGemDB(this, threshold));
        mGemInfoDBs.push_back(new GameGemInfoDB(mNumPlayers));
        mPhraseDBs.push_back(new PhraseDB);
    }
    // The maps must still be null here, so one SongData serves one load.
    ORV_ASSERT(mTempoMap == NULL);
    ORV_ASSERT(mMeasureMap == NULL);
    DataArray *tracks = song->FindArray("tracks", true)->Array(1);
    {
        // The parser gets both map pointers as well as this object. Its scope ends before PostLoad
        // runs.
        SongParser parser(*this, numDifficulties, mSeparateParts, suffix, mTempoMap, mMeasureMap, TheMidiParserMgr);
        parser.SetNumPlayers(mNumPlayers);
        parser.SetSectionBounds(mSectionStart, mSectionEnd);
        parser.ReadMidiFile(stream, tracks);
    }
    PostLoad(players);
    if (TheMidiParserMgr && !mGemDBs.empty()) {
        // The parser manager gets the gems of the last difficulty, after PostLoad has added the
        // copied tracks.
        TheMidiParserMgr->SetGems(mGemDBs.back());
        TheMidiParserMgr->FinishLoad();
    }
}

bool SongData::ValidDifficulty(int difficulty) const {
    return ORV_CHECK(0 <= difficulty && difficulty < (int)mGemDBs.size());
}

// Tracks must arrive as 0, 1, 2 and so on: mTrackInfos is filled by appending but is later indexed
// by track number.
void SongData::AddTrack(int track, Symbol name, Symbol instrument, bool drumStyle) {
    mNumTracks++;
    mTrackInfos.push_back(new TrackInfo(name, instrument, drumStyle));
    for (int d = 0; d < (int)mGemDBs.size(); d++) {
        mGemDBs[d]->AddTrack(track);
        mGemInfoDBs[d]->AddTrack(track);
        mPhraseDBs[d]->AddTrack(track);
    }
}

void SongData::AddMultiGem(int difficulty, const MultiGemInfo &info) {
    if (!ValidDifficulty(difficulty)) return;
    // Keeps the latest gem end over all difficulties: a gem at 1000 ms lasting 250 ms raises the
    // song end to at least 1250.
    mSongEndMs = std::fmax(mSongEndMs, info.ms + info.duration_ms);
    mGemDBs[difficulty]->AddMultiGem(info);
    mGemInfoDBs[difficulty]->AddMultiGem(info);
}

void SongData::AddVocalNote(int pitch, float ms, int tick, unsigned short durationMs, unsigned short durationTicks) {
    mVocalNotes->AddNote(pitch, ms, tick, durationMs, durationTicks);
}

void SongData::AddPhrase(int difficulty, int track, float ms, int tick, float durationMs, int durationTicks) {
    if (!ValidDifficulty(difficulty)) return;
    mPhraseDBs[difficulty]->AddPhrase(track, ms, tick, durationMs, durationTicks);
}

// Fills are kept per song and not per track, so AddSolo's rule that a fill starts no earlier than
// the last one's end holds across tracks. Ticks 960 to 1920 are passed on as start 960, duration
// 960.
void SongData::AddDrumFill(int track, int lanes, int startTick, int endTick) {
    mDrumFills->AddSolo(startTick, endTick - startTick);
    mDrumFills->AddLanes(startTick, lanes);
}

// Each fill records its chord at its start tick, and AddChord needs those ticks to increase
// strictly. The lane value is always -1 here.
void SongData::AddMelodicFill(int track, const std::vector<int> &notes, int startTick, int endTick) {
    mBassFills->AddSolo(startTick, endTick - startTick);
    mBassFills->AddChord(startTick, notes);
    mBassFills->AddLanes(startTick, -1);
}

void SongData::AddLyricEvent(int track, int tick, const char *text) {
    if (!ORV_CHECK(0 <= track && track < (int)mTrackInfos.size())) return;
    mTrackInfos[track]->mLyrics.AddInfo(tick, String(text));
}

// Mix events are stored by track alone; the difficulty is not used.
void SongData::AddMix(int track, int tick, int difficulty, const char *mix) {
    if (!ORV_CHECK(0 <= track && track < (int)mTrackInfos.size())) return;
    mTrackInfos[track]->mMixes.AddInfo(tick, String(mix));
}

void SongData::FixUpTrackConfig(PlayerTrackConfigList *players) {
    std::vector<Symbol> instruments;
    for (TrackInfo *t : mTrackInfos) instruments.push_back(t->mInstrument);
    players->Process(instruments);
    // Process lists the song's own tracks first, so the entries from mNumTracks on are copies.
    // Appending them in order gives each copy the number its player was assigned: with 3 song
    // tracks and 5 listed, tracks 3 and 4 are made.
    for (int t = mNumTracks; t < players->NumTracks(); t++) DuplicateTrack(players->mTrackSource[t]);
}

// The copy takes the next free number in every store, whatever the difficulty, so the shared
// numbering holds.
void SongData::DuplicateTrack(int src) {
    if (!ORV_CHECK(0 <= src && src < mNumTracks)) return;
    mNumTracks++;
    mTrackInfos.push_back(mTrackInfos[src]->Duplicate());
    for (int d = 0; d < (int)mGemDBs.size(); d++) {
        mGemDBs[d]->CopyTrack(src);
        mGemInfoDBs[d]->CopyTrack(src);
        mPhraseDBs[d]->CopyTrack(src);
    }
}

void SongData::PostLoad(PlayerTrackConfigList *players) {
    // Runs first because it can raise mNumTracks, which sizes the difficulty list and bounds the
    // loops below.
    if (players) FixUpTrackConfig(players);
    mTrackDifficulty.assign(mNumTracks, 0);
    for (int t = 0; t < mNumTracks; t++) {
        int d = players && t < players->NumTracks() ? players->mTrackDifficulty[t] : 0;
        // -1 stands for no chosen difficulty and is read as 0. Tracks without a player list get 0
        // too.
        mTrackDifficulty[t] = d == -1 ? 0 : d;
    }
    for (int t = 0; t < mNumTracks; t++) {
        const TrackInfo *info = mTrackInfos[t];
        // A track is announced before its phrases and gems, and the phrases go before the gems.
        for (BeatMatcherLoadSink *m : mBeatMatchers) m->AddTrack(t, info->mName, info->mInstrument, info->mDrumStyle);
        for (SongParserSink *s : mSinks) s->AddTrack(t, info->mName, info->mDrumStyle);
        int d = mTrackDifficulty[t];
        // With a difficulty out of range the sinks know the track but get no phrases or gems for
        // it.
        if (!ValidDifficulty(d)) continue;
        const PhraseList *phrases = mPhraseDBs[d]->GetPhraseList(t);
        if (phrases) {
            for (const Phrase &p : phrases->mPhrases)
                for (SongParserSink *s : mSinks) s->AddPhrase(t, p);
        }
        const GameGemList *gems = mGemDBs[d]->GetGemList(t);
        if (gems) {
            for (const GameGem &g : gems->mGems)
                for (SongParserSink *s : mSinks) s->AddMultiGem(t, g);
        }
    }
    // Comes last, when the matchers have been told of all tracks, copies included.
    for (BeatMatcherLoadSink *m : mBeatMatchers) m->PostLoad();
}

// Call after PostLoad: until then TrackDifficulty gives 0 for each track, and the gems of the
// other difficulties would be lost. Gem infos and phrases are kept.
void SongData::DeleteUnusedGems() {
    for (int t = 0; t < mNumTracks; t++) {
        for (int d = 0; d < (int)mGemDBs.size(); d++) {
            if (d != TrackDifficulty(t)) mGemDBs[d]->DeleteTrack(t);
        }
    }
}

// An unknown track gives difficulty 0 without a failed check, so this can be called before the
// list is filled.
int SongData::TrackDifficulty(int track) const {
    if (track < 0 || track >= (int)mTrackDifficulty.size()) return 0;
    return mTrackDifficulty[track];
}

const SongData::TrackInfo *SongData::GetTrackInfo(int track) const {
    if (!ORV_CHECK(0 <= track && track < (int)mTrackInfos.size())) return nullptr;
    return mTrackInfos[track];
}

GameGemDB *SongData::GetGemDB(int difficulty) { return ValidDifficulty(difficulty) ? mGemDBs[difficulty] : nullptr; }

GameGemInfoDB *SongData::GetGemInfoDB(int difficulty) {
    return ValidDifficulty(difficulty) ? mGemInfoDBs[difficulty] : nullptr;
}

PhraseDB *SongData::GetPhraseDB(int difficulty) { return ValidDifficulty(difficulty) ? mPhraseDBs[difficulty] : nullptr; }

GameGemList *SongData::GetGemList(int track) {
    GameGemDB *db = GetGemDB(TrackDifficulty(track));
    return db ? db->GetGemList(track) : nullptr;
}

// The difficulty comes from the track, not from the player, so all players read a track at the
// same one.
GameGemInfoList *SongData::GetGemInfoList(int player, int track) {
    GameGemInfoDB *db = GetGemInfoDB(TrackDifficulty(track));
    if (!db || !ORV_CHECK(0 <= player && player < db->NumPlayers())) return nullptr;
    return db->GetPlayerDB(player)->GetGemInfoList(track);
}

const TickedInfoCollection<String> &SongData::GetSubmixes(int track) const {
    // The result is a reference, so an unknown track needs an empty collection that outlives the
    // call.
    static const TickedInfoCollection<String> kNone;
    const TrackInfo *info = GetTrackInfo(track);
    return info ? info->mMixes : kNone;
}

int SongData::TrackNamed(Symbol name) const {
    // The lowest number wins, so an original track is found before any copy, since copies are
    // appended.
    for (int t = 0; t < (int)mTrackInfos.size(); t++) {
        if (mTrackInfos[t]->mName == name) return t;
    }
    return -1;
}

// Gives the empty mNoFills, not null, for an unknown track, for difficulty 0 and for instruments
// other than bass and drum. GetDrumFillInfo and GetBassFillInfo give null in those cases.
SoloInfo *SongData::GetFillInfo(int track) {
    static Symbol bass("bass"), drum("drum");
    const TrackInfo *info = GetTrackInfo(track);
    if (!info || TrackDifficulty(track) == 0) return mNoFills;
    if (info->mInstrument == bass) return mBassFills;
    if (info->mInstrument == drum) return mDrumFills;
    return mNoFills;
}

DrumSoloInfo *SongData::GetDrumFillInfo(int track) {
    const TrackInfo *info = GetTrackInfo(track);
    if (!info || TrackDifficulty(track) == 0 || info->mInstrument != Symbol("drum")) return nullptr;
    return mDrumFills;
}

MelodicSoloInfo *SongData::GetBassFillInfo(int track) {
    const TrackInfo *info = GetTrackInfo(track);
    if (!info || TrackDifficulty(track) == 0 || info->mInstrument != Symbol("bass")) return nullptr;
    return mBassFills;
}

SongPos SongData::CalcSongPos(float ms) const {
    if (!ORV_CHECK(mTempoMap) || !ORV_CHECK(mMeasureMap)) return SongPos();
    float tick = mTempoMap->TimeToTick(ms);
    int measure, beat, tickInBeat, beatsPerMeasure;
    // The measure map takes whole ticks, so the fraction is cut off for the measure and beat,
    // while SongPos keeps it: tick 480.7 is looked up as 480. Without a loaded song the checks
    // above return a default position.
    mMeasureMap->TickToMeasureBeatTick((int)tick, measure, beat, tickInBeat, beatsPerMeasure);
    return SongPos(tick, measure, beat, tickInBeat, beatsPerMeasure);
}
