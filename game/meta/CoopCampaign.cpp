/*
 * Keeps the co-op career as two item lists, basses taken from the guitars config and songs from
 * the campaign data, and answers lookups by name from them. A finished song updates its score and
 * stars, after which the songs are recounted by rating and each locked bass is tested against its
 * own requirement. Only the songs are saved; the basses are worked out again from them after a
 * load.
 */
#include "game/meta/CoopCampaign.h"
#include "game/flow/GameConfig.h"
#include "game/flow/GamePanel.h"
#include "game/flow/PlayerConfig.h"
#include "game/play/Performer.h"
#include "game/play/PerformerGroup.h"
#include "game/play/Player.h"
#include "obj/Data.h"
#include "obj/SystemConfig.h"
#include "os/Debug.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"

// The counts are cumulative: a song with 4 stars adds to the slots for 3 and 4 but not to the one
// for 5. Store songs are left out, so they never help to unlock a bass.
void SongRatingCount::UpdateCount(CoopCampaign &coop) {
    mCount[0] = mCount[1] = mCount[2] = 0;
    for (const CampaignItem &song : coop.Songs()) {
        if (song.IsStore()) continue;
        for (int r = 3; r <= 5; r++) {
            if (song.GetStars() >= r) mCount[r - 3]++;
        }
    }
}

int SongRatingCount::NumSongsWithRating(int rating) const {
    if (!ORV_CHECK(3 <= rating && rating <= 5)) return 0;
    return mCount[rating - 3];
}

CoopCampaign::CoopCampaign(const CampaignData &data) : mData(&data), mGuitars(SystemConfig(Symbol("guitars"))) {
    InitBasses();
    InitSongs();
    mCount.UpdateCount(*this);
}

void CoopCampaign::InitBasses() {
    // Element 0 is the config array's own tag, so entries start at 1.
    for (int i = 1; i < mGuitars->Size(); i++) {
        DataArray *entry = mGuitars->Array(i);
        DataArray *type = entry->FindArray("type", false);
        if (!type || type->Sym(1) != Symbol("bass")) continue;
        // An entry without a require block starts out free. UnlockBasses looks that block up as a
        // required one, so it relies on these basses being skipped as already unlocked.
        bool free = !entry->FindArray("require", false);
        mBasses.push_back(CampaignItem(CampaignItem::kGuitar, entry->Sym(0), false, free, false));
    }
}

// Career songs go first, then store songs. Save and Load match songs by position, so this order is
// part of the save format.
void CoopCampaign::InitSongs() {
    for (Symbol song : mData->GetCareerSongs(kDifficultyExpert))
        mSongs.push_back(CampaignItem(CampaignItem::kSong, song, false, false, false));
    for (Symbol song : mData->GetStoreSongs()) mSongs.push_back(CampaignItem(CampaignItem::kSong, song, true, false, false));
}

bool CoopCampaign::IsBassUnlocked(Symbol bass) const {
    const CampaignItem *item = mBasses.Find(bass);
    return item && item->IsUnlocked();
}

bool CoopCampaign::IsSongPassed(Symbol song) const {
    const CampaignItem *item = mSongs.Find(song);
    return item && item->IsPassed();
}

bool CoopCampaign::IsSongGolded(Symbol song) const {
    const CampaignItem *item = mSongs.Find(song);
    return item && item->IsGold();
}

int CoopCampaign::GetHighScore(Symbol song) const {
    const CampaignItem *item = mSongs.Find(song);
    return item ? item->GetHighScore() : 0;
}

int CoopCampaign::GetStars(Symbol song) const {
    const CampaignItem *item = mSongs.Find(song);
    return item ? item->GetStars() : 0;
}

bool CoopCampaign::FinishSong(Symbol song, SymbolVec &awards) {
    Performer *band = TheGame->GetPerformerGroup()->GetBand();
    bool gold = true;
    for (int p = 0; p < 2; p++) {
        PlayerConfig *cfg = TheGameConfig->GetPlayerConfig(p);
        Player *player = cfg->GetPlayer();
        // One missing player, one missed gem or one lower difficulty is enough to lose the gold.
        if (!player || player->GetPercentHit() != 100 || cfg->GetDifficulty() != kDifficultyExpert) gold = false;
    }
    return FinishSong(song, band->GetScore(), band->GetNumStars(), gold, awards);
}

bool CoopCampaign::FinishSong(Symbol song, int score, int stars, bool bothGoldOnExpert, SymbolVec &awards) {
    CampaignItem *item = mSongs.Find(song);
    if (!item) return false;
    bool recorded = false;
    // Only a strictly higher score counts. Stars are replaced together with the score, so they
    // belong to the run that set it.
    if (item->GetHighScore() < score) {
        item->SetHighScore(score);
        item->SetStars((unsigned char)stars);
        UnlockBasses(&awards);
        recorded = true;
    }
    // Gold reports a change even when the high score stands.
    if (bothGoldOnExpert) {
        item->SetGold(true);
        return true;
    }
    return recorded;
}

void CoopCampaign::UnlockBasses(SymbolVec *awards) {
    // The counts are cached, so they must be refreshed before the test. A bass asking for 10 songs
    // at 4 stars opens once ten career songs have 4 or more.
    mCount.UpdateCount(*this);
    for (CampaignItem &bass : mBasses) {
        // Skipping open basses puts each one in the awards only once.
        if (bass.IsUnlocked()) continue;
        DataArray *require = mGuitars->FindArray(bass.GetName())->FindArray("require");
        int songs = require->FindArray("songs")->Int(1);
        int stars = require->FindArray("stars")->Int(1);
        if (mCount.NumSongsWithRating(stars) >= songs) {
            bass.SetUnlocked(true);
            if (awards) awards->push_back(bass.GetName());
        }
    }
}

void CoopCampaign::CheatBeatSong(Symbol song, int score) {
    CampaignItem *item = mSongs.Find(song);
    if (!item) return;
    if (!item->IsPassed()) item->SetPassed(true);
    if (score > item->GetHighScore()) {
        item->SetHighScore(score);
        // 1000000 gives 5 stars, 999999 gives 3.
        item->SetStars(score > 999999 ? 5 : 3);
    }
    UnlockBasses(nullptr);
}

void CoopCampaign::CheatGoldSong(Symbol song) {
    if (CampaignItem *item = mSongs.Find(song)) item->SetGold(true);
}

void CoopCampaign::Save(BinStream &s) const {
    s << (int)mSongs.size();
    for (const CampaignItem &song : mSongs) song.Save(s);
}

bool CoopCampaign::Load(BinStream &s, int version) {
    int count = 0;
    s >> count;
    bool ok = !s.Fail();
    for (int i = 0; ok && i < count; i++) {
        if (i < (int)mSongs.size()) {
            mSongs[i].Load(s, version);
        } else {
            // A record past the end of the song list is still read, into a throwaway item, so that
            // the stream stands at the right place for whatever follows.
            CampaignItem scratch(CampaignItem::kSong, Symbol(), true, false, false);
            scratch.Load(s, version);
        }
        ok = !s.Fail();
    }
    UnlockBasses(nullptr);
    return ok;
}
