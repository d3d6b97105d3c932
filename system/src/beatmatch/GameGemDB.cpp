/*
 * Keeps one gem list per track and routes parsed gems, time lookups and deletions to a list by
 * track number. mGameGemLists and mShared grow together, so entry i of both describes the same
 * track. A shared entry points at a list that another entry owns, and the destructor frees only
 * the unshared ones. A track has to be added, in number order, before gems are sent to it.
 */
#include "beatmatch/GameGemDB.h"
#include "beatmatch/SongData.h"
#include "midi/MidiCheck.h"

GameGemDB::GameGemDB(SongData *data, int hopoThreshold) : mHopoThreshold(hopoThreshold), mSongData(data) {}

GameGemDB::~GameGemDB() {
    for (size_t i = 0; i < mGameGemLists.size(); i++) {
        if (!mShared[i]) delete mGameGemLists[i];
    }
}

void GameGemDB::AddTrack(int track) {
    ORV_ASSERT_MSG(track == (int)mGameGemLists.size(), "track == mGameGemLists.size()");
    mGameGemLists.push_back(new GameGemList((int)mGameGemLists.size(), mHopoThreshold));
    mShared.push_back(false);
}

bool GameGemDB::HasTrack(int track) const {
    return 0 <= track && track < (int)mGameGemLists.size() && mGameGemLists[track];
}

void GameGemDB::AddMultiGem(const MultiGemInfo &info) {
    if (!ORV_CHECK_TEXT(HasTrack(info.track),
                        "0 <= info.track && info.track < mGameGemLists.size() && mGameGemLists[ info.track ]"))
        return;
    mGameGemLists[info.track]->AddMultiGem(info);
}

void GameGemDB::CopyTrack(int track) {
    GameGemList *list = GetGemList(track);
    mGameGemLists.push_back(list);
    // A copy of a deleted track owns nothing.
    mShared.push_back(list != nullptr);
}

// Deleting a shared entry just drops its pointer. Deleting the owner hands the list to the first
// entry still sharing it: if track 0 owns a list that tracks 3 and 5 share, track 3 becomes the
// owner and track 5 stays shared. With no sharer left the list is freed.
void GameGemDB::DeleteTrack(int track) {
    if (!ORV_CHECK_TEXT(0 <= track && track < (int)mGameGemLists.size(),
                        "0 <= track && track < mGameGemLists.size()"))
        return;
    GameGemList *list = mGameGemLists[track];
    if (mShared[track]) {
        mGameGemLists[track] = nullptr;
        mShared[track] = false;
        return;
    }
    mGameGemLists[track] = nullptr;
    if (!list) return;
    for (size_t i = 0; i < mGameGemLists.size(); i++) {
        if (mShared[i] && mGameGemLists[i] == list) {
            mShared[i] = false;
            return;
        }
    }
    delete list;
}

GameGemList *GameGemDB::GetGemList(int track) {
    if (!ORV_CHECK_TEXT(HasTrack(track), "0 <= track && track < mGameGemLists.size() && mGameGemLists[ track ]"))
        return nullptr;
    return mGameGemLists[track];
}

const GameGemList *GameGemDB::GetGemList(int track) const { return const_cast<GameGemDB *>(this)->GetGemList(track); }

// A track without a list answers 0, which cannot be told from a gem that starts at 0 ms.
float GameGemDB::TimeAt(int track, int idx) const {
    const GameGemList *l = GetGemList(track);
    return l ? l->TimeAt(idx) : 0;
}

float GameGemDB::TimeAtNext(int track, int idx) const {
    const GameGemList *l = GetGemList(track);
    return l ? l->TimeAtNext(idx) : 0;
}

int GameGemDB::TrackNamed(Symbol name) const { return mSongData ? mSongData->TrackNamed(name) : -1; }
