/*
 * Builds the gameplay's view of a song and answers queries on it. Load drives the parser, which
 * calls back into AddTrack, AddMultiGem and AddPhrase as it reads; then come the song length, the
 * score normalisation, the star marks and the practice sections, in that order. The length has to
 * precede the sections, as the last section ends with the song. Queries for a track out of range,
 * or for a map that is not there, get an empty or zero answer.
 */
#include "game/play/SongDB.h"
#include "beatmatch/DataEventList.h"
#include "beatmatch/GameGemList.h"
#include "beatmatch/Phrase.h"
#include "beatmatch/SongData.h"
#include "game/flow/GameConfig.h"
#include "game/flow/MidiLoaderPanel.h"
#include "game/play/MultiplayerAnalyzer.h"
#include "game/play/SongEvents.h"
#include "midi/MidiCheck.h"
#include "midi/TempoMap.h"
#include "utl/BufStream.h"
#include "utl/MeasureMap.h"

namespace {

const int kTicksPerBeat = 480;

bool GameModeFlag(const char *flag) { return TheGameConfig && TheGameConfig->ModeFlag(Symbol(flag)); }

Symbol MidiSuffix() {
    DataNode *suffix = TheGameConfig ? TheGameConfig->Property(Symbol("midi_suffix"), false) : nullptr;
    return suffix && suffix->Type() == kDataSymbol ? suffix->Sym() : Symbol();
}

} // namespace

SongDB::SongDB(int numPlayers)
    : mSongData(new SongData(numPlayers)), mSongLengthMs(0), mSongLengthTicks(0), mNormalizationFactor(1.0f),
      mMultiplayerAnalyzer(new MultiplayerAnalyzer), mStarPowerDisabled(GameModeFlag("star_power_disable")) {
    // Has to happen before Load: mTracks is filled only by the parser's callbacks to this sink.
    mSongData->AddSink(this);
}

SongDB::~SongDB() {
    delete mSongData;
    delete mMultiplayerAnalyzer;
}

void SongDB::Load(const DataArray *song, int count, PlayerTrackConfigList *tracks) {
    // Configured before the parse, since AddMultiGem hands it gems while the song is being read.
    mMultiplayerAnalyzer->Configure(tracks);
    mSongData->SetSeparateParts(GameModeFlag("separate_parts"));
    if (TheGameConfig && TheGameConfig->GetMode() == Symbol("practice") && !TheGameConfig->IsPracticeFullSong()) {
        int start, end;
        TheGameConfig->GetPracticeBounds(start, end);
        mSongData->SetSectionBounds(start, end);
    }
    Symbol suffix = MidiSuffix();
    if (TheMidiLoader && TheMidiLoader->HasBuffer()) {
        void *buffer;
        int size;
        TheMidiLoader->GetBuffer(buffer, size);
        BufStream stream(buffer, size, false);
        mSongData->Load(stream, song, count, tracks, suffix);
        // Freed only after the parse, which reads from it through the stream.
        TheMidiLoader->FreeBuffer();
    } else {
        mSongData->Load(song, count, tracks, suffix);
    }

    float limit = TheGameConfig ? TheGameConfig->GetSongLimitMs() : 3.4e38f;
    // Sets both lengths together so that they name the same moment. With a limit of 60000 ms, an
    // end at 90000 ms gives 60000 and the tick at that time, while an end at 45000 ms is kept with
    // its own tick.
    auto setLength = [&](float ms, int ticks) {
        if (ms < limit) {
            mSongLengthMs = ms;
            mSongLengthTicks = ticks;
        } else {
            mSongLengthMs = limit;
            mSongLengthTicks = (int)TimeToTick(limit);
        }
    };
    static Symbol end("end");
    bool ended = false;
    const DataEventList *events = SongEventList();
    // The first end event ends the song; later ones are charting leftovers.
    for (int i = 0; events && i < events->Size(); i++) {
        const DataEvent &e = events->Event(i);
        if (SongEventSymbol(e) != end) continue;
        if (mSongLengthMs != 0) {
            ORV_FAIL("Duplicate end text event");
            break;
        }
        // Event times are in beats: an end at beat 8.5 becomes tick 4080.
        float tick = e.start * kTicksPerBeat;
        setLength(TickToTime(tick), (int)tick);
        ended = true;
        break;
    }
    // A chart without an end event ends with its last gem rather than at once.
    if (!ended && mSongLengthMs == 0) {
        float ms = mSongData->SongEndMs();
        setLength(ms, (int)TimeToTick(ms));
    }

    // With nothing for player 1 to score the scores stay as they are.
    if (mMultiplayerAnalyzer->NumConfigs() >= 2 && mMultiplayerAnalyzer->GetMaxPoints(1) == 0) {
        mNormalizationFactor = 1.0f;
    } else {
        mNormalizationFactor = mMultiplayerAnalyzer->GetNormalizationFactor();
    }
    SetupStarPhrases();
    SetupPracticeSections();
    mSongData->DeleteUnusedGems();
}

// The track number is not used, so entries match track numbers only when the parser announces
// tracks in order from 0.
void SongDB::AddTrack(int track, Symbol name, bool drumStyle) { mTracks.push_back(TrackData()); }

void SongDB::AddMultiGem(int track, const GameGem &gem) {
    ORV_ASSERT(mMultiplayerAnalyzer);
    mMultiplayerAnalyzer->AddMultiGem(track, gem);
}

// Keeps a phrase as a half-open tick range: one at 960 lasting 480 is stored as 960 to 1440, and a
// gem at 1440 lies outside it. With star power disabled no range is stored, which leaves every
// gem's mark at 0.
void SongDB::AddPhrase(int track, const Phrase &phrase) {
    if (mStarPowerDisabled || track < 0 || track >= (int)mTracks.size()) return;
    mTracks[track].mStarPhrases.push_back({phrase.GetTick(), phrase.GetTick() + phrase.GetDurationTicks()});
}

// Gives a shared empty list for a track out of range, so callers can loop over the result without
// a check.
const std::vector<GameGem> &SongDB::GetGems(int track) const {
    static const std::vector<GameGem> kNone;
    GameGemList *list = 0 <= track && track < mSongData->NumTracks() ? mSongData->GetGemList(track) : nullptr;
    return list ? list->mGems : kNone;
}

const GameGem &SongDB::GetGem(int track, int index) const {
    static const GameGem kNone;
    GameGemList *list = ORV_CHECK(0 <= track && track < mSongData->NumTracks()) ? mSongData->GetGemList(track) : nullptr;
    return list ? list->GetGem(index) : kNone;
}

int SongDB::GetTotalGems(int track, int player) const {
    int n = 0;
    for (const GameGem &g : GetGems(track)) n += g.PlayableBy(player);
    return n;
}

MBT SongDB::GetMBT(int tick) const {
    MBT mbt = {0, 0, 0};
    if (mSongData->GetMeasureMap()) mSongData->GetMeasureMap()->TickToMeasureBeatTick(tick, mbt.mMeasure, mbt.mBeat, mbt.mTick);
    return mbt;
}

int SongDB::GetTick(const MBT &mbt) const {
    MeasureMap *map = mSongData->GetMeasureMap();
    return map ? map->MeasureBeatTickToTick(mbt.mMeasure, mbt.mBeat, mbt.mTick) : 0;
}

const MeasureMap *SongDB::GetMeasureMap() const { return mSongData->GetMeasureMap(); }

float SongDB::TimeToTick(float ms) const {
    TempoMap *map = mSongData->GetTempoMap();
    return map ? map->TimeToTick(ms) : 0.0f;
}

float SongDB::TickToTime(float tick) const {
    TempoMap *map = mSongData->GetTempoMap();
    return map ? map->TickToTime(tick) : 0.0f;
}

float SongDB::GetTempo(int tick) const {
    TempoMap *map = mSongData->GetTempoMap();
    return map ? map->GetTempo(tick) : 0.0f;
}

float SongDB::GetScoreMultiplier(int player) const { return ScoreMultiplierForFactor(mNormalizationFactor, player); }

int SongDB::GetBaseMaxPoints(int player) const { return mMultiplayerAnalyzer->GetMaxPoints(player); }

float SongDB::GetNormalizedBaseMaxPoints() const { return GetBaseMaxPoints(0) * GetScoreMultiplier(0); }

const SongDB::TrackData &SongDB::GetTrackData(int track) const {
    static const TrackData kNone;
    return 0 <= track && track < (int)mTracks.size() ? mTracks[track] : kNone;
}

// No flags for a gem or track out of range, so the three star queries answer false for it.
int SongDB::StarState(int track, int gem) const {
    const TrackData &t = GetTrackData(track);
    return 0 <= gem && gem < (int)t.mGemStarState.size() ? t.mGemStarState[gem] : 0;
}

void SongDB::SetupStarPhrases() {
    for (int t = 0; t < mSongData->NumTracks() && t < (int)mTracks.size(); t++) SetupStarPhrasesForTrack(t);
}

// Walks gems and phrases together in one pass; the phrase index only moves forward, so both lists
// have to be in tick order. With a phrase from 960 to 1920 and gems at 480, 960, 1440 and 1920,
// the marks come out as 0, 3 (start and in), 6 (in and end) and 0.
void SongDB::SetupStarPhrasesForTrack(int track) {
    const std::vector<GameGem> &gems = GetGems(track);
    const std::vector<Extent> &phrases = mTracks[track].mStarPhrases;
    std::vector<unsigned char> &state = mTracks[track].mGemStarState;
    state.clear();
    size_t j = 0;
    for (size_t i = 0; i < gems.size(); i++) {
        int tick = gems[i].GetTick();
        // Past every phrase that ends by this gem, even one that holds no gem at all.
        while (j < phrases.size() && phrases[j].mEnd <= tick) j++;
        if (j >= phrases.size()) {
            state.push_back(0);
            continue;
        }
        unsigned char flags = 0;
        if (tick >= phrases[j].mStart) {
            // A gem opens a new phrase when the gem before it was outside one or closed one, so
            // phrases that touch each get their own start.
            bool continues = i > 0 && (state[i - 1] & kStarIn) && !(state[i - 1] & kStarEnd);
            flags |= continues ? kStarIn : kStarStart | kStarIn;
        }
        if (i + 1 == gems.size() || gems[i + 1].GetTick() >= phrases[j].mEnd) flags |= kStarEnd;
        state.push_back(flags);
    }
    ORV_ASSERT_MSG(state.size() == gems.size(), "gem_star_state.size() == gems.size()");
}

// Collects the sections first and closes them in a second pass, as a section ends where the next
// begins. Starts at ticks 0 and 7680 in a song of 15360 ticks give 0 to 7680 and 7680 to 15360.
void SongDB::SetupPracticeSections() {
    mPracticeSections.clear();
    static Symbol section("section");
    const DataEventList *events = SongEventList();
    for (int i = 0; events && i < events->Size(); i++) {
        const DataEvent &e = events->Event(i);
        if (SongEventSymbol(e) != section) continue;
        // SongEventSymbol has already established that the value is an array, so it can be read as
        // one. The section's name is its second element, left empty when that is missing or no
        // symbol.
        const DataArray *a = e.value.Array();
        PracticeSection s;
        s.mName = a->Size() > 1 && a->Type(1) == kDataSymbol ? a->Sym(1) : Symbol();
        s.mStartTick = (int)(e.start * kTicksPerBeat);
        s.mEndTick = -1;
        s.mStartMs = 0;
        s.mEndMs = 0;
        s.mEmpty = 1;
        mPracticeSections.push_back(s);
    }
    for (size_t i = 0; i < mPracticeSections.size(); i++) {
        PracticeSection &s = mPracticeSections[i];
        if (s.mEndTick == -1)
            s.mEndTick = i + 1 < mPracticeSections.size() ? mPracticeSections[i + 1].mStartTick : mSongLengthTicks;
        s.mStartMs = TickToTime((float)s.mStartTick);
        s.mEndMs = TickToTime((float)s.mEndTick);
    }
}
