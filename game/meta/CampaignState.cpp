/*
 * Applies the rules of one career on one difficulty over a flat list of items that the constructor
 * fills once. Layout, requirements and awards come from the borrowed CampaignData, which must
 * outlive the state; progress lives only in the items. Counts, venue passes and status are worked
 * out again from those items on every call, so no cached total can go stale. FinishSong is the
 * main path: it records the score, lets CheckUnlockVenue pass the venue and open the next one,
 * then pays for each status step gained. Items are saved one at a time by name, apart from the
 * band choice.
 */
#include "game/meta/CampaignState.h"
#include "game/flow/GameConfig.h"
#include "game/flow/PlayerConfig.h"
#include "game/meta/RecordIO.h"
#include "game/play/Player.h"
#include "game/play/Scoring.h"
#include "obj/Data.h"
#include "obj/SystemConfig.h"
#include "os/Debug.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include <algorithm>

// The three calls fix the item order: venues, songs, game modes. Nothing below adds or removes
// items afterwards, so pointers from Item() stay good while the state lives.
CampaignState::CampaignState(Difficulty diff, const CampaignData &data) : mData(&data), mDifficulty(diff) {
    InitVenues();
    InitSongs();
    InitGameModes();
}

void CampaignState::InitVenues() {
    SymbolVec venues = mData->GetAllVenues();
    // Only the first venue starts open; the others wait for CheckUnlockVenue.
    for (size_t i = 0; i < venues.size(); i++)
        mItems.push_back(CampaignItem(CampaignItem::kVenue, venues[i], false, i == 0, false));
}

void CampaignState::InitSongs() {
    SymbolVec venues = mData->GetAllVenues();
    for (size_t i = 0; i < venues.size(); i++) {
        SymbolVec songs = mData->GetSongsForVenue(venues[i]);
        // The last song of a venue is its encore: of three songs, j = 2 gets the flag. Songs of
        // the first venue start unlocked, like the venue itself.
        for (size_t j = 0; j < songs.size(); j++)
            mItems.push_back(CampaignItem(CampaignItem::kSong, songs[j], false, i == 0, j + 1 == songs.size()));
    }
    // Store songs belong to no venue's list here and start locked until UnlockStoreSong.
    for (Symbol song : mData->GetStoreSongs()) mItems.push_back(CampaignItem(CampaignItem::kSong, song, true, false, false));
}

void CampaignState::InitGameModes() {
    DataArray *modes = SystemConfig(Symbol("campaign"))->FindArray("unlock_game_modes", false);
    if (!modes) return;
    // Element 0 is the array's own tag, so the modes start at 1.
    for (int i = 1; i < modes->Size(); i++)
        mItems.push_back(CampaignItem(CampaignItem::kGameMode, modes->Sym(i), false, false, false));
}

bool CampaignState::IsUnlocked(Symbol name) const {
    const CampaignItem *item = Item(name);
    if (!item) return false;
    // An encore's stored unlocked flag is not consulted: encores stay closed on Easy, and
    // elsewhere open by the number of songs passed in their venue.
    if (item->GetType() == CampaignItem::kSong && item->IsEncore())
        return mDifficulty != kDifficultyEasy && IsEncoreUnlocked(name);
    return item->IsUnlocked();
}

bool CampaignState::IsPassed(Symbol name) const {
    const CampaignItem *item = Item(name);
    return item && item->IsPassed();
}

bool CampaignState::IsSongGolded(Symbol song) const {
    const CampaignItem *item = Item(song);
    return item && item->IsGold();
}

int CampaignState::GetHighScore(Symbol song) const {
    const CampaignItem *item = Item(song);
    return item ? item->GetHighScore() : 0;
}

int CampaignState::GetStars(Symbol song) const {
    const CampaignItem *item = Item(song);
    return item ? item->GetStars() : 0;
}

// Asking Exists first avoids the notice that Find gives for an unknown name.
bool CampaignState::IsEncoreSong(Symbol song) const {
    if (!mItems.Exists(song)) return false;
    return Item(song)->IsEncore();
}

Symbol CampaignState::GetEncoreForVenue(Symbol venue) const {
    SymbolVec songs = mData->GetSongsForVenue(venue);
    return songs.empty() ? Symbol() : songs.back();
}

Symbol CampaignState::GetCurEncore(Symbol song) const { return GetEncoreForVenue(mData->GetVenueForSong(song)); }

bool CampaignState::IsEncoreUnlocked(Symbol encore) const {
    Symbol venue = mData->GetVenueForSong(encore);
    if (venue == Symbol()) return false;
    SymbolVec songs = mData->GetSongsForVenue(venue);
    ORV_ASSERT_MSG(encore == songs[songs.size() - 1], "name == songs[songs.size()-1]");
    // The encore is itself one of the required songs, hence the minus one: with 4 required, it
    // opens once 3 are passed.
    return GetNumPassedSongs(venue) >= mData->GetRequiredSongs(mDifficulty, venue) - 1;
}

// Counts the encore too when it is passed, which the thresholds elsewhere rely on.
int CampaignState::GetNumPassedSongs(Symbol venue) const {
    int passed = 0;
    for (Symbol song : mData->GetSongsForVenue(venue)) {
        if (IsPassed(song)) passed++;
    }
    return passed;
}

int CampaignState::GetNumVenuesPassed() const {
    SymbolVec venues = mData->GetAllVenues();
    // The configured count may exceed the venue list; taking the smaller keeps the index below in
    // range.
    int count = std::min((int)venues.size(), mData->GetNumVenues(mDifficulty));
    int passed = 0;
    for (int i = 0; i < count; i++) {
        const CampaignItem *item = Item(venues[i]);
        if (item && item->IsUnlocked() && item->IsPassed()) passed++;
    }
    return passed;
}

// One step per passed venue, plus one for five stars throughout. With 3 venues, passing all gives
// 3 and the stars make it 4, the only value IsMaxStatus accepts there.
int CampaignState::GetStatus() const { return GetNumVenuesPassed() + (AllSongsFiveStars() ? 1 : 0); }

Symbol CampaignState::GetStatusSym() const { return Symbol(MakeString("status_%d", GetStatus())); }

bool CampaignState::IsMaxStatus() const { return GetStatus() > mData->GetNumVenues(mDifficulty); }

// Decided by passed venues, not by looking at each song.
bool CampaignState::AllSongsPassed() const { return GetNumVenuesPassed() == mData->GetNumVenues(mDifficulty); }

bool CampaignState::AllSongsFiveStars() const { return AllSongsFiveStars(mData->GetCareerSongs(mDifficulty)); }

// An empty list counts as complete. Gold does not upset the comparison with 5, since GetStars
// masks that flag out.
bool CampaignState::AllSongsFiveStars(const SymbolVec &songs) const {
    for (Symbol song : songs) {
        const CampaignItem *item = Item(song);
        if (!item) return false;
        if (mDifficulty == kDifficultyEasy && item->IsEncore()) continue;
        if (item->GetStars() != 5) return false;
    }
    return true;
}

int CampaignState::GetSongsBeat() const {
    int beat = 0;
    for (Symbol song : mData->GetCareerSongs(mDifficulty)) {
        if (IsPassed(song)) beat++;
    }
    return beat;
}

int CampaignState::GetNumSongs() const {
    int songs = (int)mData->GetCareerSongs(mDifficulty).size();
    // Easy leaves out one encore per venue: 15 career songs over 3 venues count as 12.
    if (mDifficulty == kDifficultyEasy) songs -= mData->GetNumVenues(mDifficulty);
    return songs;
}

SymbolVec CampaignState::GetUnlockedSongs() const {
    SymbolVec songs;
    for (const CampaignItem &item : mItems) {
        // Reads the stored flag rather than IsUnlocked(), so the encore of an open venue is
        // included whatever the number of songs passed.
        if (item.GetType() == CampaignItem::kSong && item.IsUnlocked()) songs.push_back(item.GetName());
    }
    return songs;
}

int CampaignState::GetCareerScore() const {
    int score = 0;
    for (Symbol song : GetUnlockedSongs()) score += Item(song)->GetHighScore();
    return score;
}

bool CampaignState::IsFinalSong(Symbol song) const {
    const CampaignItem *item = mItems.Exists(song) ? Item(song) : nullptr;
    if (!item || item->GetType() != CampaignItem::kSong || mData->IsStoreSong(song) || item->IsPassed()) return false;
    Symbol venue = mData->GetVenueForSong(song);
    if (mData->GetVenueIndex(venue) != mData->GetNumVenues(mDifficulty) - 1) return false;
    // True when one more pass reaches the requirement: with 4 required, exactly 3 are passed. A
    // song already passed was turned away above, as replaying it adds nothing to the count.
    return GetNumPassedSongs(venue) == mData->GetRequiredSongs(mDifficulty, venue) - 1;
}

bool CampaignState::IsEncoreUnlockPossible(Symbol song) const {
    if (mDifficulty == kDifficultyEasy) return false;
    Symbol venue = mData->GetVenueForSong(song);
    if (venue == Symbol() || IsVenuePassed(venue)) return false;
    Symbol encore = GetEncoreForVenue(venue);
    if (song == encore || IsEncoreUnlocked(encore)) return false;
    // With 4 required the encore opens at 3, so this holds only when 2 are passed and this song
    // would be the third.
    return GetNumPassedSongs(venue) + 1 == mData->GetRequiredSongs(mDifficulty, venue) - 1 && !IsPassed(song);
}

bool CampaignState::IsNewEncoreUnlock(Symbol song, bool &sorvane) const {
    Symbol encore = GetCurEncore(song);
    // Written before either return, so the caller may read it whatever the result.
    sorvane = encore == Symbol("sorvane");
    if (song == encore) return false;
    return IsPassed(song);
}

// kNumTypes stands for a name the state lacks; callers must not use it as a real type.
CampaignItem::Type CampaignState::GetItemType(Symbol name) const {
    const CampaignItem *item = Item(name);
    return item ? item->GetType() : CampaignItem::kNumTypes;
}

void CampaignState::GetAllItems(SymbolVec &names) const {
    for (const CampaignItem &item : mItems) names.push_back(item.GetName());
}

// Appends to out without clearing it. The song list is a copy, so the exclusion below never
// touches the career's own items.
void CampaignState::GetSongData(bool storeOnly, bool includeLocked, std::vector<DataArray *> &out) const {
    CampaignItemVec songs = mItems.GetByType(CampaignItem::kSong, includeLocked, storeOnly);
    RemoveExcludedSongs(songs, TheGameConfig ? TheGameConfig->GetVenue() : Symbol());
    DataArray *config = SystemConfig(Symbol("songs"));
    for (const CampaignItem &song : songs) out.push_back(config->FindArray(song.GetName()));
}

void CampaignState::RemoveExcludedSongs(CampaignItemVec &songs, Symbol configuredVenue) const {
    if (AllSongsPassed()) return;
    int status = GetStatus();
    // Status doubles as the index of the next venue. At status 2, a configured venue of index 1
    // hides the songs of venue 2, while index 2 hides nothing.
    if (mData->GetVenueIndex(configuredVenue) >= status) return;
    SymbolVec venues = mData->GetAllVenues();
    // The status may reach past the order when its configuration changed under a saved career.
    if (status >= (int)venues.size()) return;
    SymbolVec excluded = mData->GetSongsForVenue(venues[status]);
    songs.erase(std::remove_if(songs.begin(), songs.end(),
                               [&](const CampaignItem &item) {
                                   return std::find(excluded.begin(), excluded.end(), item.GetName()) != excluded.end();
                               }),
                songs.end());
}

// Returns whether anything changed.
bool CampaignState::SetCharInfo(const CharInfo &info) {
    if (info == mCharInfo) return false;
    mCharInfo = info;
    return true;
}

void CampaignState::FinishSong(Symbol song, int score, FinishSongResult &result) {
    PlayerConfig *player = TheGameConfig->GetPlayerConfig(0);
    // Without a player object the song cannot count as a full hit, so no gold is given.
    bool allHit = player->GetPlayer() && player->GetPlayer()->GetPercentHit() == 100;
    FinishSong(song, score, GetStarsForScore(score, 0), TheGameConfig->GetDifficulty(0), allHit, result);
}

void CampaignState::FinishSong(Symbol song, int score, int stars, Difficulty played, bool allHit,
                               FinishSongResult &result) {
    CampaignItem *item = Item(song);
    if (!item) return;
    // High score, venue, status and gold move only when the song was played on this career's
    // difficulty; the star cash further down does not depend on it.
    if (mDifficulty == played) {
        // Must be taken before the item changes, because GetStatus reads the items live.
        int before = GetStatus();
        // Stars are stored only along with a better score; a tie leaves both as they were.
        if (item->GetHighScore() < score) {
            item->SetHighScore(score);
            result.mChanged = 1;
            item->SetStars((unsigned char)stars);
        }
        result.mUnlockedVenue = CheckUnlockVenue(song);
        // Pays each step passed, not just the last: going from 2 to 4 adds the awards for 3 and 4
        // and leaves mNewStatus at 4. It has to follow CheckUnlockVenue, which may pass the venue
        // and so raise the status.
        for (int s = before + 1; GetStatus() >= s; s++) {
            result.mNewStatus = s;
            result.mStatusCash += mData->GetStatusAward(mDifficulty, s);
        }
        result.mAward = Symbol(MakeString("award_%d_star", stars));
        if (allHit) {
            item->SetGold(true);
            result.mChanged = 1;
        }
    }
    // Trickled stars remember what has been paid. With 3 recorded and 5 earned, awards 4 and 5 are
    // added; repeating the song pays nothing more. Store songs record their stars but earn no
    // cash.
    int trickled = item->GetTrickledStars();
    if (trickled < stars) {
        item->SetTrickledStars((unsigned char)stars);
        if (!mData->IsStoreSong(song)) {
            for (int n = trickled + 1; n <= stars; n++) result.mStarCash += mData->GetStarAward(mDifficulty, n);
        }
    }
}

Symbol CampaignState::CheckUnlockVenue(Symbol song) {
    if (mData->IsStoreSong(song)) return Symbol();
    // Above Easy only the encore can complete a venue, so other songs stop here.
    if (mDifficulty != kDifficultyEasy && !IsEncoreSong(song)) return Symbol();
    Symbol venue = mData->GetVenueForSong(song);
    CampaignItem *venueItem = venue == Symbol() ? nullptr : Item(venue);
    if (!venueItem) return Symbol();
    if (GetNumPassedSongs(venue) >= mData->GetRequiredSongs(mDifficulty, venue)) {
        if (mDifficulty == kDifficultyEasy || IsPassed(GetEncoreForVenue(venue))) venueItem->SetPassed(true);
    }
    if (!venueItem->IsPassed()) return Symbol();
    Symbol next = mData->GetNextVenue(venue, mDifficulty);
    // A next venue that is already open gives an empty result, so replays do not report it again.
    if (next == Symbol() || IsUnlocked(next)) return Symbol();
    SetVenueUnlocked(next, true);
    return next;
}

void CampaignState::SetVenueUnlocked(Symbol venue, bool unlocked) {
    CampaignItem *item = Item(venue);
    if (!item) return;
    item->SetUnlocked(unlocked);
    // The songs follow their venue, encore included, though IsUnlocked still judges the encore by
    // passed songs.
    for (Symbol song : mData->GetSongsForVenue(venue)) {
        if (CampaignItem *s = Item(song)) s->SetUnlocked(unlocked);
    }
}

void CampaignState::UnlockStoreSong(Symbol song) {
    CampaignItem *item = Item(song);
    if (!item) return;
    if (!ORV_CHECK_MSG(item->GetType() == CampaignItem::kSong && item->IsStore(),
                       "item.GetType() == CampaignItem::kSong && item.IsStore()"))
        return;
    item->SetUnlocked(true);
}

void CampaignState::CheatBeatSong(Symbol song, int score) {
    CampaignItem *item = Item(song);
    if (!item || item->GetType() != CampaignItem::kSong) return;
    // The pass must be set before CheckUnlockVenue, which counts passed songs. No cash or result
    // is produced on this path.
    if (!item->IsPassed()) item->SetPassed(true);
    if (score > item->GetHighScore()) {
        item->SetHighScore(score);
        // 1000000 gives five stars, 999999 gives three.
        item->SetStars(score > 999999 ? 5 : 3);
    }
    CheckUnlockVenue(song);
}

void CampaignState::CheatGoldSong(Symbol song) {
    if (CampaignItem *item = Item(song)) item->SetGold(true);
}

void CampaignState::Save(BinStream &s) const {
    s << mCharInfo.mCharacter << mCharInfo.mOutfit << mCharInfo.mGuitar << mCharInfo.mSkin;
}

bool CampaignState::Load(BinStream &s, int) {
    // Read into a local in the order Save writes, and stored only once all four have arrived.
    CharInfo info;
    if (!ReadRecordSymbol(s, info.mCharacter) || !ReadRecordSymbol(s, info.mOutfit) ||
        !ReadRecordSymbol(s, info.mGuitar) || !ReadRecordSymbol(s, info.mSkin))
        return false;
    mCharInfo = info;
    return true;
}

// Writes neither the name nor the type; the caller needs both again for LoadItemState.
void CampaignState::SaveItemState(BinStream &s, Symbol name) const {
    if (!mItems.Exists(name)) return;
    Item(name)->Save(s);
}

bool CampaignState::LoadItemState(BinStream &s, Symbol name, CampaignItem::Type type, int version) {
    // The unsigned cast lets one comparison refuse both ends: -1 becomes a huge value.
    if ((unsigned)type >= (unsigned)CampaignItem::kNumTypes) {
        ORV_NOTIFY("Bad item type %d in a career record\n", (int)type);
        return false;
    }
    if (mItems.Exists(name)) {
        Item(name)->Load(s, version);
    } else {
        // The record's bytes must still be consumed, or whatever follows in the stream would be
        // read from the wrong place.
        CampaignItem scratch(type, Symbol(), true, false, false);
        scratch.Load(s, version);
    }
    return !s.Fail();
}
