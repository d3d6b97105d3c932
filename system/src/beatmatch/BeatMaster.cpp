/*
 * Turns the song time of each poll into callbacks on the registered sinks. Poll works out the song
 * position first, since the parsers, beats and submixes all read it, then moves its cursors
 * through the song data forward only; Reset returns them to the start. The constructor subscribes
 * to the song data, whose AddTrack calls set how many tracks have a submix cursor.
 */
#include "beatmatch/BeatMaster.h"
#include "beatmatch/BeatMatchOutput.h"
#include "beatmatch/GameGemList.h"
#include "beatmatch/MasterAudio.h"
#include "beatmatch/MidiParserMgr.h"
#include "beatmatch/SongData.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "os/System.h"

BeatMaster::BeatMaster(SongData *data)
    : mRecording(false), mSongData(data), mAudio(nullptr), mLastBeat(-1), mLastMeasure(-1), mActivePlayers(-1),
      mActiveGemIndex(0) {
    // One song at a time: the manager is the beat master's alone.
    ORV_CHECK(!TheMidiParserMgr);
    TheMidiParserMgr = new MidiParserMgr;
    if (mSongData) mSongData->AddSink(this);
    // Read before the reset, which starts the song's recording.
    DataArray *cfg = SystemConfig()->FindArray("beatmatcher", false);
    if (cfg) cfg->FindData(Symbol("recording"), mRecording, false);
    Reset();
}

BeatMaster::~BeatMaster() {
    delete TheMidiParserMgr;
    TheMidiParserMgr = nullptr;
    delete mAudio;
}

void BeatMaster::SetAudio(DataArray *audioConfig, int numPlayers) {
    // A second call leaves the first mixer in place; the players' audio fronts hold bare pointers
    // to it.
    if (!ORV_CHECK(!mAudio)) return;
    mAudio = new MasterAudio(audioConfig, numPlayers, this);
}

void BeatMaster::AddTrack(int track, Symbol name, bool drumStyle) { mSubmixIndex.push_back(0); }

void BeatMaster::Reset() {
    mActivePlayers = -1;
    mLastBeat = -1;
    mLastMeasure = -1;
    mActiveGemIndex = 0;
    for (int &i : mSubmixIndex) i = 0;
    if (TheMidiParserMgr) TheMidiParserMgr->Reset(0);
    if (mRecording) TheBeatMatchOutput.Reset();
}

void BeatMaster::Poll(float ms) {
    if (!mSongData) return;
    mSongPos = mSongData->CalcSongPos(ms);
    for (BeatMasterSink *s : mSinks) s->UpdateSongPos(mSongPos);
    if (TheMidiParserMgr) TheMidiParserMgr->Poll(mSongPos.mTotalTick);
    // In a measure of one beat the beat number stays the same, so the measure is compared too. A
    // poll that skips several beats reports just the last.
    if (mSongPos.mBeat != mLastBeat || mSongPos.mMeasure != mLastMeasure) {
        mLastBeat = mSongPos.mBeat;
        mLastMeasure = mSongPos.mMeasure;
        for (BeatMasterSink *s : mSinks) s->Beat(mLastMeasure, mLastBeat);
    }
    int tick = (int)mSongPos.mTotalTick;
    for (int t = 0; t < (int)mSubmixIndex.size(); t++) {
        const TickedInfoCollection<String> &mixes = mSongData->GetSubmixes(t);
        // Several events can fall due in one poll, and they are sent in order.
        while (mSubmixIndex[t] < mixes.Size() && mixes[mSubmixIndex[t]].GetTick() <= tick) {
            const char *text = mixes[mSubmixIndex[t]].Value().c_str();
            for (BeatMasterSink *s : mSinks) s->HandleSubmix(t, text);
            mSubmixIndex[t]++;
        }
    }
    GameGemList *gems = mSongData->NumTracks() > 0 ? mSongData->GetGemList(0) : nullptr;
    while (gems && mActiveGemIndex < gems->NumGems() && gems->GetGem(mActiveGemIndex).GetMs() <= ms) {
        int mask = gems->GetGem(mActiveGemIndex).GetPlayers();
        // Only a change is sent: due gems with masks 1, 1 and 3 after a reset give two calls, 1
        // and then 3.
        if (mask != mActivePlayers) {
            for (BeatMasterSink *s : mSinks) s->ActivePlayersChanged(ms, mask);
            mActivePlayers = mask;
        }
        mActiveGemIndex++;
    }
}

void BeatMaster::Jump(float ms) {
    if (!mSongData) return;
    mSongPos = mSongData->CalcSongPos(ms);
    mLastBeat = mSongPos.mBeat;
    mLastMeasure = mSongPos.mMeasure;
    mActivePlayers = -1;
    // The next poll walks track 0's gems from the first again and reports each mask change up to
    // the new time.
    mActiveGemIndex = 0;
    if (TheMidiParserMgr) TheMidiParserMgr->Reset(mSongPos.mTotalTick);
}
