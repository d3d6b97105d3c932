/*
 * Stores which gems each player has played, as one list of flags per player and track. Calls on
 * the top-level database fan out to every player's database, which passes them to the list of the
 * track. Each list gains one entry per gem, so a gem's index here is its index in the track's gem
 * list. Players have to be added before tracks, because a new player starts with none of the
 * earlier ones.
 */
#include "beatmatch/GameGemInfo.h"
#include "midi/MidiCheck.h"

void GameGemInfoList::Reset() {
    for (GameGemInfo &i : mInfos) i.SetPlayed(false);
}

void GameGemInfoList::CopyList(const GameGemInfoList *other) { mInfos = other->mInfos; }

GameGemInfo &GameGemInfoList::GetInfo(int id) {
    // Static so that the reference handed out for an index outside the list stays valid after the
    // return.
    static GameGemInfo sNone;
    if (!ORV_CHECK(0 <= id && id < NumGems())) return sNone;
    return mInfos[id];
}

const GameGemInfo &GameGemInfoList::GetInfo(int id) const {
    return const_cast<GameGemInfoList *>(this)->GetInfo(id);
}

GameGemInfoPlayerDB::~GameGemInfoPlayerDB() {
    for (GameGemInfoList *l : mGameGemInfoLists) delete l;
}

void GameGemInfoPlayerDB::AddTrack(int track) {
    ORV_ASSERT_MSG(track == (int)mGameGemInfoLists.size(), "track == mGameGemInfoLists.size()");
    mGameGemInfoLists.push_back(new GameGemInfoList(track));
}

void GameGemInfoPlayerDB::AddMultiGem(const MultiGemInfo &info) {
    if (!ORV_CHECK_TEXT(0 <= info.track && info.track < (int)mGameGemInfoLists.size(),
                        "0 <= info.track && info.track < mGameGemInfoLists.size()"))
        return;
    mGameGemInfoLists[info.track]->AddMultiGem(info);
}

void GameGemInfoPlayerDB::CopyTrack(int track) {
    GameGemInfoList *src = GetGemInfoList(track);
    // The copy takes the next free track number. It is added, empty, even when the source is
    // absent, so the numbering still agrees with the check in AddTrack.
    GameGemInfoList *copy = new GameGemInfoList((int)mGameGemInfoLists.size());
    if (src) copy->CopyList(src);
    mGameGemInfoLists.push_back(copy);
}

GameGemInfoList *GameGemInfoPlayerDB::GetGemInfoList(int track) {
    if (!ORV_CHECK_TEXT(0 <= track && track < (int)mGameGemInfoLists.size(),
                        "0 <= track && track < mGameGemInfoLists.size()"))
        return nullptr;
    return mGameGemInfoLists[track];
}

GameGemInfoDB::GameGemInfoDB(int numPlayers) {
    for (int i = 0; i < numPlayers; i++) AddPlayer();
}

GameGemInfoDB::~GameGemInfoDB() {
    for (GameGemInfoPlayerDB *p : mPlayerDBs) delete p;
}

void GameGemInfoDB::AddPlayer() { mPlayerDBs.push_back(new GameGemInfoPlayerDB); }

void GameGemInfoDB::AddTrack(int track) {
    for (GameGemInfoPlayerDB *p : mPlayerDBs) p->AddTrack(track);
}

// The gem's player mask is not consulted: a player who may not play the gem still gets an entry,
// which keeps the indexes equal for all players.
void GameGemInfoDB::AddMultiGem(const MultiGemInfo &info) {
    for (GameGemInfoPlayerDB *p : mPlayerDBs) p->AddMultiGem(info);
}

void GameGemInfoDB::CopyTrack(int track) {
    for (GameGemInfoPlayerDB *p : mPlayerDBs) p->CopyTrack(track);
}
