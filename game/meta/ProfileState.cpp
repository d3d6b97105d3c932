/*
 * Holds one player's profile: name, cash, tutorial progress, items and a campaign for each
 * difficulty. Guitars, skins, characters and videos sit in mItems and are shared by all
 * difficulties; a name not found there is passed on to the campaigns. Finishing a song updates the
 * campaigns and then pays out cash, which BuyItem spends. Save and Load cover the profile's own
 * values and the campaigns, while the states of the shared items travel separately, by name,
 * through SaveItemState and LoadItemState.
 */
#include "game/meta/ProfileState.h"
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

namespace {

// Null when the store has no such section, which InStore takes as not for sale.
DataArray *StoreSection(const char *key) { return SystemConfig(Symbol("store"))->FindArray(key, false); }

bool InStore(const char *key, Symbol name) {
    DataArray *section = StoreSection(key);
    return section && section->FindArray(name, false);
}

// An entry is either a bare name or an array that begins with its name.
Symbol EntrySym(const DataNode &n, const DataArray *owner) {
    return n.Type() == kDataArray ? n.Array(owner)->Sym(0) : n.Sym(owner);
}

Difficulty PlayedDifficulty() { return TheGameConfig ? TheGameConfig->GetDifficulty(0) : kDifficultyEasy; }

}

ProfileState::ProfileState(const CampaignData &data, int slot)
    : mData(&data), mEmpty(true), mName(MakeString("profile_%d", slot)), mTutorialsDone(0), mLastDifficulty(0),
      mCash(0) {
    // Added in difficulty order, so that a difficulty can index mCampaigns directly. The profile
    // keeps only a pointer to data, which must therefore outlive it.
    for (int d = 0; d < kNumDifficulties; d++) mCampaigns.push_back(CampaignState((Difficulty)d, data));
    InitGuitars();
    InitSkins();
    InitChars();
    InitVideos();
}

void ProfileState::InitGuitars() {
    DataArray *guitars = SystemConfig(Symbol("guitars"));
    for (int i = 1; i < guitars->Size(); i++) {
        Symbol name = guitars->Array(i)->Sym(0);
        bool store = InStore("guitar", name);
        // A guitar listed in the store gets true and then false, any other false and then true.
        // The exception is battleaxe, which gets false for both when the store does not list it.
        mItems.push_back(CampaignItem(CampaignItem::kGuitar, name, store, !store && name != Symbol("battleaxe"), false));
    }
}

void ProfileState::InitSkins() {
    DataArray *guitars = SystemConfig(Symbol("guitars"));
    for (int i = 1; i < guitars->Size(); i++) {
        // Skins are nested under their guitars, and a guitar may have none.
        DataArray *skins = guitars->Array(i)->FindArray("skins", false);
        if (!skins) continue;
        for (int j = 1; j < skins->Size(); j++) {
            Symbol name = EntrySym(skins->Node(j), skins);
            bool store = InStore("skin", name);
            mItems.push_back(CampaignItem(CampaignItem::kSkin, name, store, !store, false));
        }
    }
}

void ProfileState::AddCharItem(Symbol name) {
    bool store = InStore("character", name) || InStore("outfit", name);
    mItems.push_back(CampaignItem(CampaignItem::kCharacter, name, store, !store, false));
}

void ProfileState::InitChars() {
    DataArray *chars = SystemConfig(Symbol("characters"));
    for (int i = 1; i < chars->Size(); i++) {
        DataArray *entry = chars->Array(i);
        AddCharItem(entry->Sym(0));
        // The arrays inside a character's entry are items of the same type, each under its own
        // first symbol; other values in the entry are passed over.
        for (int j = 1; j < entry->Size(); j++) {
            if (entry->Type(j) == kDataArray) AddCharItem(entry->Array(j)->Sym(0));
        }
    }
}

void ProfileState::InitVideos() {
    DataArray *videos = StoreSection("video");
    // Videos are known only through the store, so without that section the profile has no video
    // items.
    if (!videos) return;
    for (int i = 1; i < videos->Size(); i++)
        mItems.push_back(CampaignItem(CampaignItem::kVideo, videos->Array(i)->Sym(0), true, false, false));
}

void ProfileState::SetName(const char *name) {
    mName = name;
    mEmpty = false;
}

CampaignState &ProfileState::GetCampaign(Difficulty diff) {
    // Shares the range check of the const version. Casting const away is allowed because this
    // object is not const here.
    return const_cast<CampaignState &>(static_cast<const ProfileState *>(this)->GetCampaign(diff));
}

const CampaignState &ProfileState::GetCampaign(Difficulty diff) const {
    // An index out of range is reported and falls back to the first campaign, so callers always
    // get a usable reference.
    if (!ORV_CHECK_MSG(0 <= (int)diff && (int)diff < (int)mCampaigns.size(), "( 0) <= (diff) && (diff) < ( mCampaigns.size())"))
        return mCampaigns[0];
    return mCampaigns[diff];
}

CampaignState &ProfileState::GetCampaign() { return GetCampaign(PlayedDifficulty()); }
const CampaignState &ProfileState::GetCampaign() const { return GetCampaign(PlayedDifficulty()); }

// Shared items answer first, whatever the difficulty. For other names career mode asks only the
// campaign being played, while outside it one unlocked campaign is enough.
bool ProfileState::IsUnlocked(Symbol name) const {
    if (mItems.Exists(name)) return mItems.Find(name)->IsUnlocked();
    if (TheGameConfig && TheGameConfig->GetMode() == Symbol("career")) return GetCampaign().IsUnlocked(name);
    for (const CampaignState &state : mCampaigns) {
        if (state.IsUnlocked(name)) return true;
    }
    return false;
}

bool ProfileState::IsUnlocked(Symbol name, Difficulty diff) const {
    if (mItems.Exists(name)) return mItems.Find(name)->IsUnlocked();
    return GetCampaign(diff).IsUnlocked(name);
}

bool ProfileState::BuyItem(Symbol name, int price) {
    // Tested before anything changes, so a refused purchase leaves both the cash and the item
    // alone. A price equal to the cash is accepted and leaves 0.
    if (price > mCash) {
        ORV_NOTIFY("Can't spend $%d, only have $%d", price, mCash);
        return false;
    }
    if (mItems.Exists(name)) {
        mItems.Find(name)->SetUnlocked(true);
    } else {
        // A name outside mItems is treated as a store song and unlocked on every difficulty, so it
        // is paid for once.
        for (CampaignState &state : mCampaigns) state.UnlockStoreSong(name);
    }
    mCash -= price;
    return true;
}

bool ProfileState::DoTutorial(int tutorial) {
    if (!ORV_CHECK_MSG(1 <= tutorial && tutorial <= 3, "( 1) <= (tutorial) && (tutorial) <= ( 3)")) return false;
    // Only the highest tutorial done is kept: after tutorial 3, a first run of 1 or 2 also returns
    // false and changes nothing.
    if (mTutorialsDone >= tutorial) return false;
    mTutorialsDone = tutorial;
    return true;
}

FinishSongResult ProfileState::FinishSong(Symbol song, int score, SymbolVec &awards) {
    PlayerConfig *player = TheGameConfig->GetPlayerConfig(0);
    // Without a player object the song does not count as fully hit.
    bool allHit = player->GetPlayer() && player->GetPlayer()->GetPercentHit() == 100;
    return FinishSong(song, score, GetStarsForScore(score, 0), TheGameConfig->GetDifficulty(0), allHit,
                      TheGameConfig->GetVenue(), awards);
}

FinishSongResult ProfileState::FinishSong(Symbol song, int score, int stars, Difficulty played, bool allHit,
                                          Symbol venue, SymbolVec &awards) {
    FinishSongResult result;
    int d = (int)played;
    mLastDifficulty = d;
    // Read before the campaigns are updated, because both the award step and the tour test below
    // need the old status.
    int before = mCampaigns[d].GetStatus();
    // A song counts for its own difficulty and every easier one: played at index 2, it goes to
    // campaigns 0, 1 and 2.
    for (int e = 0; e <= d; e++) mCampaigns[e].FinishSong(song, score, stars, played, allHit, result);
    mCash += result.mStarCash;
    if (result.mNewStatus) {
        int s = before + 1;
        bool passedAbove = false;
        for (int e = d + 1; e < kNumDifficulties; e++) {
            if (mCampaigns[e].IsPassed(venue)) passedAbove = true;
        }
        // A venue already passed on a harder difficulty pays no status cash.
        if (passedAbove) {
            result.mStatusCash = 0;
        } else {
            // Otherwise the easier difficulties add their award for the same step, walking down
            // until one has passed the venue. One with fewer than s venues adds nothing, but the
            // walk goes on.
            for (int e = d - 1; e >= 0; e--) {
                if (mCampaigns[e].IsPassed(venue)) break;
                if (mData->GetNumVenues((Difficulty)e) >= s) result.mStatusCash += mData->GetStatusAward((Difficulty)e, s);
            }
        }
    }
    // Added only now, because the block above may have cleared or raised it; the star cash was
    // already final.
    mCash += result.mStatusCash;
    int after = mCampaigns[d].GetStatus();
    int n = mData->GetNumVenues(played);
    // With 6 venues, going from status 5 to 6 passes the tour, and a new status of 7 is the
    // five-star step. Comparing with the old status keeps a later song from passing the tour
    // again.
    bool tourPassed = before < n && after >= n;
    bool fiveStarred = result.mNewStatus && after == n + 1;
    if (tourPassed || fiveStarred) {
        DataArray *guitars = SystemConfig(Symbol("guitars"));
        for (int i = 1; i < guitars->Size(); i++) {
            DataArray *entry = guitars->Array(i);
            DataArray *type = entry->FindArray("type", false);
            DataArray *require = entry->FindArray("require", false);
            DataArray *diff = entry->FindArray("difficulty", false);
            // Only guitars tied to exactly this difficulty qualify; an entry lacking one of the
            // three fields is skipped.
            if (!type || type->Sym(1) != Symbol("guitar") || !require || !diff || diff->Int(1) != d) continue;
            Symbol need = require->Sym(1);
            // Names are added to the caller's list, and mItems is not changed here.
            if ((need == Symbol("tour_passed") && tourPassed) || (need == Symbol("tour_5_star") && fiveStarred))
                awards.push_back(entry->Sym(0));
        }
    }
    return result;
}

DataArray *ProfileState::FindSkinData(Symbol skin) const {
    DataArray *guitars = SystemConfig(Symbol("guitars"));
    for (int i = 1; i < guitars->Size(); i++) {
        DataArray *skins = guitars->Array(i)->FindArray("skins", false);
        if (!skins) continue;
        for (int j = 1; j < skins->Size(); j++) {
            // Only skins written as arrays are matched, since a bare name carries no data to
            // return.
            if (skins->Type(j) == kDataArray && skins->Array(j)->Sym(0) == skin) return skins->Array(j);
        }
    }
    ORV_FAIL("Could not find data for skin %s", skin);
    return nullptr;
}

void ProfileState::GetItemData(CampaignItem::Type type, bool storeOnly, bool includeLocked,
                               std::vector<DataArray *> &out) const {
    // Songs belong to the campaigns, so the one for the difficulty being played answers for them.
    if (type == CampaignItem::kSong) {
        GetCampaign().GetSongData(storeOnly, includeLocked, out);
        return;
    }
    if (!ORV_CHECK_MSG((int)type < 6, "type < DIM(dataForType)")) return;
    DataArray *section = nullptr;
    if (type == CampaignItem::kGuitar) section = SystemConfig(Symbol("guitars"));
    else if (type == CampaignItem::kVideo) section = StoreSection("video");
    else if (type == CampaignItem::kVenue) section = SystemConfig(Symbol("venues"));
    // Characters have no data here.
    else if (type != CampaignItem::kSkin) return;
    for (const CampaignItem &item : mItems.GetByType(type, includeLocked, storeOnly)) {
        // No single section holds the skins, so each is searched for under the guitars; an item
        // without data is left out of the result.
        DataArray *data = type == CampaignItem::kSkin ? FindSkinData(item.GetName())
                                                      : (section ? section->FindArray(item.GetName(), false) : nullptr);
        if (data) out.push_back(data);
    }
}

void ProfileState::GetAllItems(SymbolVec &names) const {
    // Covers the shared items only and adds to whatever the list already holds; campaign songs are
    // not included.
    for (const CampaignItem &item : mItems) names.push_back(item.GetName());
}

CampaignItem::Type ProfileState::GetItemType(Symbol name) const {
    if (mItems.Exists(name)) return mItems.Find(name)->GetType();
    // Other names are looked up in the expert campaign alone.
    return mCampaigns[kDifficultyExpert].GetItemType(name);
}

void ProfileState::Save(BinStream &s) const {
    // Load reads these values in the same order and with the same types, then the campaigns by
    // difficulty, so a change here needs its match there.
    s << (unsigned char)(mEmpty ? 1 : 0) << mName << mTutorialsDone << mLastDifficulty << mCash;
    for (const CampaignState &state : mCampaigns) state.Save(s);
}

bool ProfileState::Load(BinStream &s, int version) {
    unsigned char empty = 0;
    String name;
    int tutorials = 0, last = 0, cash = 0;
    s >> empty;
    if (s.Fail() || !ReadRecordString(s, name)) return false;
    s >> tutorials >> last >> cash;
    if (s.Fail()) return false;
    // Accepts 0 up to one below the number of difficulties and refuses the whole record otherwise.
    if (last < 0 || last >= kNumDifficulties) {
        ORV_NOTIFY("Bad last difficulty %d in a profile record\n", last);
        return false;
    }
    // Everything is read into copies and stored only once the last campaign has loaded, so a
    // broken record leaves the current profile as it was.
    std::vector<CampaignState> states = mCampaigns;
    for (CampaignState &state : states) {
        if (!state.Load(s, version)) return false;
    }
    mEmpty = empty > 0;
    mName = name;
    mTutorialsDone = tutorials;
    mLastDifficulty = last;
    mCash = cash;
    mCampaigns = states;
    return true;
}

void ProfileState::SaveItemState(BinStream &s, Symbol name) const {
    // An unknown name writes nothing to the stream.
    if (mItems.Exists(name)) mItems.Find(name)->Save(s);
}

bool ProfileState::LoadItemState(BinStream &s, Symbol name, CampaignItem::Type type, int version) {
    // As an unsigned number a negative type becomes very large, so one comparison catches both
    // ends. The test comes before any reading.
    if ((unsigned)type >= (unsigned)CampaignItem::kNumTypes) {
        ORV_NOTIFY("Bad item type %d in a career record\n", (int)type);
        return false;
    }
    if (mItems.Exists(name)) {
        mItems.Find(name)->Load(s, version);
    } else {
        // An item this profile does not know is still read, into a throwaway, so that the stream
        // stands at the next record.
        CampaignItem scratch(type, Symbol(), true, false, false);
        scratch.Load(s, version);
    }
    return !s.Fail();
}
