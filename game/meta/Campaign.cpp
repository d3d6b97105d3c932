/*
 * Keeps the career: the saved profiles, the co-op career, the high scores, the saved options and
 * the unlock rules drawn from them. Questions about a song's results go to the co-op career in
 * co-op mode and otherwise to the campaign at player 0's difficulty, so the answers follow
 * TheGameConfig. Finishing a song updates that state, collects guitar awards to be fetched one at
 * a time and marks the career for saving. Save and LoadRecord use one fixed field order, and a
 * load reads into scratch objects before replacing anything. Scripts reach the career through
 * Handle.
 */
#include "game/meta/Campaign.h"
#include "game/flow/GameConfig.h"
#include "game/flow/PlayerConfig.h"
#include "game/flow/Options.h"
#include "game/meta/CoopCampaign.h"
#include "game/meta/HighScoreDB.h"
#include "game/meta/LocalizedFormat.h"
#include "game/meta/RecordIO.h"
#include "obj/Data.h"
#include "obj/ObjectDir.h"
#include "obj/Locale.h"
#include "obj/SystemConfig.h"
#include "os/Debug.h"
#include "utl/MakeString.h"
#include "utl/BinStream.h"
#include "utl/Rand.h"
#include <algorithm>
#include <strings.h>

Campaign *TheCampaign = nullptr;

namespace {

bool Contains(const SymbolVec &syms, Symbol s) { return std::find(syms.begin(), syms.end(), s) != syms.end(); }

Symbol ConfiguredMode() { return TheGameConfig ? TheGameConfig->GetMode() : Symbol(); }
Symbol ConfiguredSong() { return TheGameConfig ? TheGameConfig->GetSong() : Symbol(); }

}

Campaign::Campaign()
    : mSongsConfig(SystemConfig(Symbol("songs"))), mProfileSlot(0), mCoop(nullptr), mHighScores(nullptr),
      mFaceOffUnlocked(false), mNeedsSave(false), mAllAccess(false), mTutorialAccess(false), mSkipTutorials(false) {
    mHighScores = new HighScoreDB(mData.GetAllSongs());
    // The end-of-song screens' "highscores"; the career owns the one table.
    mHighScores->SetName("highscores", ObjectDir::sMainDir);
    SetName("campaign", ObjectDir::sMainDir);
    ORV_ASSERT_MSG(!TheCampaign, "!TheCampaign");
    TheCampaign = this;
    // Each slot gets a profile object from the start, so mProfiles[slot] can be used without a
    // null check; an unused slot is one whose profile is empty.
    for (int i = 0; i < kNumProfiles; i++) mProfiles.push_back(new ProfileState(mData, i));
    mCoop = new CoopCampaign(mData);
}

Campaign::~Campaign() {
    if (TheCampaign == this) TheCampaign = nullptr;
    for (ProfileState *p : mProfiles) delete p;
    delete mCoop;
    delete mHighScores;
}

// Player 0's difficulty stands for the career's; without a game configuration it is easy.
Difficulty Campaign::PlayerDifficulty() const {
    return TheGameConfig ? TheGameConfig->GetDifficulty(0) : kDifficultyEasy;
}

bool Campaign::InCoop() const { return ConfiguredMode() == Symbol("multi_coop"); }

CampaignState &Campaign::GetCampaign() { return GetCampaign(PlayerDifficulty()); }
const CampaignState &Campaign::GetCampaign() const { return GetCampaign(PlayerDifficulty()); }

int Campaign::GetNumProfiles() const {
    int n = 0;
    for (const ProfileState *p : mProfiles) n += !p->IsEmpty();
    return n;
}

// Compares without regard to case, so ANN clashes with Ann. Empty slots never match, and
// exceptCurrent skips the current slot, so that a profile does not clash with its own name.
bool Campaign::HasProfileName(const char *name, bool exceptCurrent) const {
    for (int i = 0; i < kNumProfiles; i++) {
        if (exceptCurrent && i == mProfileSlot) continue;
        if (!mProfiles[i]->IsEmpty() && !strcasecmp(mProfiles[i]->GetName(), name)) return true;
    }
    return false;
}

void Campaign::SetProfileName(const char *name, int slot) {
    if (!ORV_CHECK_MSG(0 <= slot && slot < kNumProfiles, "( 0) <= (profileNum) && (profileNum) < ( mProfiles.size())"))
        return;
    mProfiles[slot]->SetName(name);
    mNeedsSave = true;
}

const char *Campaign::GetProfileName(int slot) const {
    // Slots come from scripts: checked in every build.
    if (!ORV_CHECK_MSG(0 <= slot && slot < kNumProfiles, "( 0) <= (profileNum) && (profileNum) < ( mProfiles.size())"))
        return "Someone";
    return mProfiles[slot]->IsEmpty() ? "Someone" : mProfiles[slot]->GetName();
}

bool Campaign::IsEmptyProfile(int slot) const {
    if (!ORV_CHECK_MSG(0 <= slot && slot < kNumProfiles, "( 0) <= (profileNum) && (profileNum) < ( mProfiles.size())"))
        return true;
    return mProfiles[slot]->IsEmpty();
}

int Campaign::GetEmptySlot() const {
    for (int i = 0; i < kNumProfiles; i++) {
        if (mProfiles[i]->IsEmpty()) return i;
    }
    return -1;
}

void Campaign::DeleteSlot(int slot) {
    if (!ORV_CHECK_MSG(0 <= slot && slot < kNumProfiles, "( 0) <= (profileNum) && (profileNum) < ( mProfiles.size())"))
        return;
    // The slot gets a fresh profile instead of a gap, which keeps the slot numbers of the other
    // profiles as they are. Pointers to the old profile are invalid from here on.
    delete mProfiles[slot];
    mProfiles[slot] = new ProfileState(mData, slot);
    // Deleting the profile in use moves the selection to slot 0, whether or not that slot holds a
    // used profile.
    if (slot == mProfileSlot) mProfileSlot = 0;
    mNeedsSave = true;
}

void Campaign::SetProfileSlot(int slot) {
    if (!ORV_CHECK_MSG(0 <= slot && slot < kNumProfiles, "( 0) <= (index) && (index) < ( mProfiles.size())")) return;
    mProfileSlot = slot;
    if (TheGameConfig) TheGameConfig->ResetPlayerData();
}

// All access answers yes for any item. The item multi_fo has its own flag, set when a career
// reaches the last status. In career mode the item is checked at player 0's difficulty; in other
// modes one difficulty at which it is unlocked is enough.
bool Campaign::IsItemUnlocked(Symbol item) const {
    if (mAllAccess) return true;
    if (item == Symbol("multi_fo")) return mFaceOffUnlocked;
    if (ConfiguredMode() == Symbol("career")) return IsItemUnlocked(item, PlayerDifficulty());
    for (int d = 0; d < kNumDifficulties; d++) {
        if (IsItemUnlocked(item, (Difficulty)d)) return true;
    }
    return false;
}

// In career mode the current profile alone decides, and diff is not used; in other modes an unlock
// in one profile at diff opens the item, whichever profile is current.
bool Campaign::IsItemUnlocked(Symbol item, Difficulty diff) const {
    if (mAllAccess) return true;
    if (ConfiguredMode() == Symbol("career")) return GetProfile().IsUnlocked(item);
    for (const ProfileState *p : mProfiles) {
        if (p->IsUnlocked(item, diff)) return true;
    }
    return false;
}

bool Campaign::IsVideoUnlocked(Symbol video) const {
    if (mAllAccess) return true;
    for (const ProfileState *p : mProfiles) {
        if (!p->IsEmpty() && p->IsUnlocked(video)) return true;
    }
    return false;
}

// The song queries from here to GetStars share one rule: co-op mode reads the co-op career, and
// other modes read the current campaign. The cheats below write to the same place, so a cheated
// result goes where these queries look.
bool Campaign::IsSongPassed(Symbol song) const {
    return InCoop() ? mCoop->IsSongPassed(song) : GetCampaign().IsPassed(song);
}

bool Campaign::IsSongGolded(Symbol song) const {
    return InCoop() ? mCoop->IsSongGolded(song) : GetCampaign().IsSongGolded(song);
}

int Campaign::GetHighScore(Symbol song) const {
    return InCoop() ? mCoop->GetHighScore(song) : GetCampaign().GetHighScore(song);
}

int Campaign::GetStars(Symbol song) const { return InCoop() ? mCoop->GetStars(song) : GetCampaign().GetStars(song); }

void Campaign::CheatBeatSong(Symbol song, int score) {
    if (InCoop())
        mCoop->CheatBeatSong(song, score);
    else
        GetCampaign().CheatBeatSong(song, score);
}

void Campaign::CheatGoldSong(Symbol song) {
    if (InCoop())
        mCoop->CheatGoldSong(song);
    else
        GetCampaign().CheatGoldSong(song);
}

bool Campaign::IsEncoreSong(Symbol song) const { return GetCampaign().IsEncoreSong(song); }
bool Campaign::IsEncoreUnlocked(Symbol venue) const { return IsItemUnlocked(GetEncoreForVenue(venue)); }
Symbol Campaign::GetEncoreForVenue(Symbol venue) const { return GetCampaign().GetEncoreForVenue(venue); }

bool Campaign::AllSongsPassed(Difficulty diff) const { return mAllAccess || GetCampaign(diff).AllSongsPassed(); }
bool Campaign::AllSongsFiveStars(Difficulty diff) const {
    return mAllAccess || GetCampaign(diff).AllSongsFiveStars();
}

int Campaign::GetStatus() const { return GetCampaign().GetStatus(); }
int Campaign::GetStatus(Difficulty diff) const { return GetCampaign(diff).GetStatus(); }
int Campaign::GetNumVenues() const { return mData.GetNumVenues(PlayerDifficulty()); }
int Campaign::GetNumVenues(Difficulty diff) const { return mData.GetNumVenues(diff); }
bool Campaign::WonCampaign() const { return WonCampaign(PlayerDifficulty()); }
// A win is a status at least as high as the number of venues at that difficulty: with 8 venues a
// status of 8 is a win and 7 is not.
bool Campaign::WonCampaign(Difficulty diff) const { return GetStatus(diff) >= GetNumVenues(diff); }

int Campaign::GetRequiredSongs() const {
    return mData.GetRequiredSongs(PlayerDifficulty(), TheGameConfig ? TheGameConfig->GetVenue() : Symbol());
}

bool Campaign::IsFinalSong() const { return GetCampaign().IsFinalSong(ConfiguredSong()); }

bool Campaign::IsEncoreUnlockPossible() const {
    Symbol song = ConfiguredSong();
    return !mData.IsStoreSong(song) && GetCampaign().IsEncoreUnlockPossible(song);
}

void Campaign::GetItemData(CampaignItem::Type type, bool storeOnly, std::vector<DataArray *> &out) const {
    GetProfile().GetItemData(type, storeOnly, mAllAccess, out);
}

DataArray *Campaign::SongArray(Symbol song) const { return mSongsConfig->FindArray(song, false); }

// Gathers the offered songs first: those of the first two venues, open without any unlock, and
// those unlocked in a used profile at one difficulty or another. The result then walks the full
// song list, so songs come out in its order, and a song offered several times is not repeated for
// that.
void Campaign::GetQuickplaySongs(std::vector<DataArray *> &out) const {
    SymbolVec offered;
    SymbolVec venues = mData.GetAllVenues();
    for (size_t v = 0; v < venues.size() && v < 2; v++) {
        for (Symbol s : mData.GetSongsForVenue(venues[v])) offered.push_back(s);
    }
    for (const ProfileState *p : mProfiles) {
        if (p->IsEmpty()) continue;
        for (int d = 0; d < kNumDifficulties; d++) {
            for (Symbol s : p->GetCampaign((Difficulty)d).GetUnlockedSongs()) offered.push_back(s);
        }
    }
    for (Symbol song : mData.GetAllSongs()) {
        if (!mAllAccess && !Contains(offered, song)) continue;
        if (DataArray *a = SongArray(song))
            out.push_back(a);
        else
            ORV_NOTIFY("Song %s is not in songs\n", song);
    }
}

// Looks at used profiles at each difficulty, then falls back to the venue's place in the list:
// those at index 0 and 1 are open to all, while the one at index 2 needs an unlock. A venue that
// is not in the list is open only through a profile.
bool Campaign::IsVenueUnlockedQuickplay(Symbol venue) const {
    for (const ProfileState *p : mProfiles) {
        if (p->IsEmpty()) continue;
        for (int d = 0; d < kNumDifficulties; d++) {
            if (p->IsUnlocked(venue, (Difficulty)d)) return true;
        }
    }
    SymbolVec venues = mData.GetAllVenues();
    auto at = std::find(venues.begin(), venues.end(), venue);
    return at != venues.end() && at - venues.begin() < 2;
}

// Guitars open when unlocked at one difficulty; basses depend on the co-op career instead. An
// entry of another type, or without one, is skipped.
void Campaign::GetQuickplayGuitars(std::vector<DataArray *> &out) const {
    DataArray *guitars = SystemConfig()->FindArray("guitars", false);
    if (!guitars) return;
    for (int i = 1; i < guitars->Size(); i++) {
        DataArray *entry = guitars->Array(i);
        DataArray *type = entry->FindArray("type", false);
        Symbol kind = type && type->Size() > 1 ? type->Sym(1) : Symbol();
        if (kind == Symbol("guitar")) {
            for (int d = 0; d < kNumDifficulties; d++) {
                if (IsItemUnlocked(entry->Sym(0), (Difficulty)d)) {
                    out.push_back(entry);
                    // One difficulty is enough; going on would add the guitar again for the next
                    // one.
                    break;
                }
            }
        } else if (kind == Symbol("bass")) {
            if (mAllAccess || mCoop->IsBassUnlocked(entry->Sym(0))) out.push_back(entry);
        }
    }
}

// Picks at random among the songs left after two exclusions: those whose quickplay venue is stone,
// and store songs not yet unlocked. A song without quickplay or venue data passes the first test.
// The result is an empty symbol when nothing is left.
Symbol Campaign::PickAttractSong() const {
    SymbolVec songs = mData.GetAllSongs();
    if (!ORV_CHECK_MSG(songs.size() > 0, "songs.size() > 0")) return Symbol();
    SymbolVec qualifying;
    for (Symbol song : songs) {
        DataArray *data = SongArray(song);
        DataArray *quickplay = data ? data->FindArray("quickplay", false) : nullptr;
        DataArray *venue = quickplay ? quickplay->FindArray("venue", false) : nullptr;
        bool stone = venue && venue->Size() > 1 && venue->Sym(1) == Symbol("stone");
        if (stone || (mData.IsStoreSong(song) && !IsItemUnlocked(song))) {
            TheDebug << MakeString("discarded %s\n", song);
            continue;
        }
        qualifying.push_back(song);
    }
    if (qualifying.empty()) {
        ORV_NOTIFY("No song qualifies for the attract screen\n");
        return Symbol();
    }
    return qualifying[RandomInt(0, (int)qualifying.size())];
}

String Campaign::GetStatusProgress(Difficulty diff) const {
    const CampaignState &state = GetCampaign(diff);
    if (state.GetSongsBeat() > 0)
        return FormatLocalized(TheLocale.Localize(Symbol("status_progress"), true),
                               {state.GetSongsBeat(), state.GetNumSongs()});
    return String(TheLocale.Localize(Symbol("no_progress"), true));
}

void Campaign::AddCash(int cash) {
    GetProfile().AddCash(cash);
    mNeedsSave = true;
}

void Campaign::BuyItem(Symbol item, int price) {
    GetProfile().BuyItem(item, price);
    mNeedsSave = true;
}

// Either switch makes the answer 3 whatever the profile holds, since the two are combined before
// the conditional is applied. Neither changes the profile itself.
int Campaign::TutorialsDone() const {
    return mSkipTutorials || mTutorialAccess ? 3 : GetProfile().GetTutorialsDone();
}

void Campaign::DoTutorial(int tutorial) {
    if (GetProfile().DoTutorial(tutorial)) mNeedsSave = true;
}

// Copies player 0's character, outfit, guitar and skin into the current campaign; GetCharacterInfo
// is the way back. The guitar getters check the choice against the character's guitars first, so
// what is stored is the checked choice.
void Campaign::SetCharacterInfo() {
    PlayerConfig *pc = TheGameConfig->GetPlayerConfig(0);
    CharInfo info{pc->GetCharacter(), pc->GetOutfit(), pc->GetGuitar(), pc->GetGuitarSkin()};
    if (GetCampaign().SetCharInfo(info)) mNeedsSave = true;
}

void Campaign::GetCharacterInfo() {
    const CharInfo &info = GetCampaign().GetCharInfo();
    PlayerConfig *pc = TheGameConfig->GetPlayerConfig(0);
    // The outfit alone identifies its character. The guitar check is left out with false because
    // the guitar still set here is the old one, and the next call replaces it.
    pc->SetCharacter(info.mOutfit, false);
    pc->SetGuitar(info.mGuitar, info.mSkin);
}

void Campaign::UpdateDifficulty() { GetProfile().SetLastDifficulty(PlayerDifficulty()); }

// The awards list is emptied first, so awards not fetched after the previous song are dropped and
// do not mix with this song's.
FinishSongResult Campaign::OnFinishCareerSong(int score) {
    mGuitarAwards.clear();
    return FinishedCareerSong(GetProfile().FinishSong(ConfiguredSong(), score, mGuitarAwards));
}

FinishSongResult Campaign::OnFinishCareerSong(int score, int stars, bool allHit) {
    mGuitarAwards.clear();
    Symbol venue = TheGameConfig ? TheGameConfig->GetVenue() : Symbol();
    return FinishedCareerSong(
        GetProfile().FinishSong(ConfiguredSong(), score, stars, PlayerDifficulty(), allHit, venue, mGuitarAwards));
}

// Both career finishes end here. Face-off opens once the status at player 0's difficulty reaches
// the count of all venues, say 8 of 8, and later songs do not clear the flag again.
FinishSongResult Campaign::FinishedCareerSong(const FinishSongResult &result) {
    if (result.mChanged) {
        if (GetCampaign().GetStatus() >= (int)mData.GetAllVenues().size()) mFaceOffUnlocked = true;
        mNeedsSave = true;
    }
    return result;
}

bool Campaign::FinishCoopSong() {
    mGuitarAwards.clear();
    bool changed = mCoop->FinishSong(ConfiguredSong(), mGuitarAwards);
    if (changed) mNeedsSave = true;
    return changed;
}

// Takes awards from the back, so the last one added comes first: with A then B added, calls return
// B, A and then an empty symbol.
Symbol Campaign::NextGuitarAward() {
    if (mGuitarAwards.empty()) return Symbol();
    Symbol award = mGuitarAwards.back();
    mGuitarAwards.pop_back();
    return award;
}

bool Campaign::NeedsSave() const { return mNeedsSave || mHighScores->NeedsSave(); }

// Clearing must reach the score table too, or NeedsSave could stay true after a save; setting
// touches only the career's own flag.
void Campaign::SetNeedsSave(bool needs) {
    mNeedsSave = needs;
    if (!needs) mHighScores->ClearNeedsSave();
}

// Writes, in order, the version, the profiles, two groups of items, the scores, the face-off flag,
// the co-op career and the options. ReadCareer reads the same sequence, so a change of layout here
// needs the same change there and a higher kSaveVersion. With all access on, nothing is written.
void Campaign::Save(BinStream &s) {
    if (mAllAccess) return;
    s << kSaveVersion;
    for (const ProfileState *p : mProfiles) p->Save(s);
    // Items go by name so that a changed configuration still reads an older file.
    const CampaignItemVec &profileItems = mProfiles[0]->Items();
    s << (int)profileItems.size();
    for (const CampaignItem &item : profileItems) {
        s << item.GetName() << (int)item.GetType();
        for (const ProfileState *p : mProfiles) p->SaveItemState(s, item.GetName());
    }
    const CampaignItemVec &careerItems = mProfiles[0]->GetCampaign(kDifficultyExpert).Items();
    s << (int)careerItems.size();
    for (const CampaignItem &item : careerItems) {
        s << item.GetName() << (int)item.GetType();
        for (const ProfileState *p : mProfiles) {
            // These items hold a state per profile and difficulty, with the difficulty changing
            // fastest: two profiles and four difficulties would give eight states an item.
            for (int d = 0; d < kNumDifficulties; d++) p->GetCampaign((Difficulty)d).SaveItemState(s, item.GetName());
        }
    }
    mHighScores->Save(s);
    s << (unsigned char)(mFaceOffUnlocked ? 1 : 0);
    mCoop->Save(s);
    // Without live options the copy kept from the last load or save is written, so a save does not
    // lose it.
    if (TheOptions) mOptions = TheOptions->Data();
    mOptions.Save(s);
}

namespace {

// An item group's head: the name and a type the record may carry out of range.
bool ReadItemHead(BinStream &s, Symbol &name, CampaignItem::Type &type) {
    if (!ReadRecordSymbol(s, name)) return false;
    int typeInt = 0;
    s >> typeInt;
    if (s.Fail()) return false;
    if (typeInt < 0 || typeInt >= CampaignItem::kNumTypes) {
        ORV_NOTIFY("Bad item type %d in a career record\n", typeInt);
        return false;
    }
    type = (CampaignItem::Type)typeInt;
    return true;
}

// Everything a record reads, kept apart until the whole record has read.
struct ScratchCareer {
    // Built over the same campaign data and with the same number of profiles as the live career,
    // so that its parts can be exchanged with it.
    explicit ScratchCareer(const CampaignData &data) : coop(data), scores(data.GetAllSongs()) {
        for (int i = 0; i < Campaign::kNumProfiles; i++) profiles.push_back(new ProfileState(data, i));
    }
    ~ScratchCareer() {
        // After a successful load these are the career's former profiles, handed over by the swap;
        // after a failed one, the partly read ones.
        for (ProfileState *p : profiles) delete p;
    }
    std::vector<ProfileState *> profiles;
    CoopCampaign coop;
    HighScoreDB scores;
    OptionData options;
    bool faceOff = false;
};

// Stops at the first failed read and returns false, leaving c partly filled for LoadRecord to
// discard. An item count of zero or below skips its loop.
bool ReadCareer(BinStream &s, int version, ScratchCareer &c) {
    for (ProfileState *p : c.profiles) {
        if (!p->Load(s, version)) return false;
    }
    int groups = 0;
    s >> groups;
    if (s.Fail()) return false;
    for (int i = 0; i < groups; i++) {
        Symbol name;
        CampaignItem::Type type;
        if (!ReadItemHead(s, name, type)) return false;
        for (ProfileState *p : c.profiles) {
            if (!p->LoadItemState(s, name, type, version)) return false;
        }
    }
    s >> groups;
    if (s.Fail()) return false;
    for (int i = 0; i < groups; i++) {
        Symbol name;
        CampaignItem::Type type;
        if (!ReadItemHead(s, name, type)) return false;
        for (ProfileState *p : c.profiles) {
            for (int d = 0; d < kNumDifficulties; d++) {
                if (!p->GetCampaign((Difficulty)d).LoadItemState(s, name, type, version)) return false;
            }
        }
    }
    if (!c.scores.LoadRecord(s)) return false;
    unsigned char faceOff = 0;
    s >> faceOff;
    c.faceOff = faceOff > 0;
    if (s.Fail() || !c.coop.Load(s, version)) return false;
    c.options.Load(s);
    return !s.Fail();
}

}

// Returns false for a record that cannot be read, and true when it was taken over or is too old to
// read. The live career changes only after ReadCareer has succeeded, so a damaged record leaves
// profiles, scores and options alone.
bool Campaign::LoadRecord(BinStream &s) {
    int version = 0;
    s >> version;
    if (s.Fail()) {
        ORV_NOTIFY("A career record without a version\n");
        return false;
    }
    // A record older than kSaveVersion is not read further: the career stays as it is and the
    // caller sees no error. A higher number goes on to the loaders.
    if (version < kSaveVersion) return true;
    ScratchCareer read(mData);
    if (!ReadCareer(s, version, read)) {
        ORV_NOTIFY("A damaged career record (version %d): the career stays as it was\n", version);
        return false;
    }
    // Only pointers change hands; read now owns the former profiles and frees them when the
    // function ends, so profile pointers taken earlier must not be used afterwards.
    mProfiles.swap(read.profiles);
    std::swap(*mCoop, read.coop);
    // The table object stays and takes over the scores, because it is the one registered in the
    // root directory as highscores.
    mHighScores->TakeScores(read.scores);
    mFaceOffUnlocked = read.faceOff;
    mOptions = read.options;
    if (TheOptions) {
        // The display decides progressive scan at each power-on; the save does not hold it.
        bool progressive = TheOptions->Data().mProgressiveScan;
        TheOptions->Data() = mOptions;
        TheOptions->Data().mProgressiveScan = progressive;
        // Both calls come after the data is in place and progressive scan is restored, so that
        // they work on the final settings.
        TheOptions->SyncVideoOptions();
        TheOptions->SyncStereo();
    }
    return true;
}

// Script entry point: element 1 of the message names the request and its arguments start at
// element 2. Requests that only carry out an action return 0. Names not matched here go to the
// base class, with warn passed on.
DataNode Campaign::Handle(DataArray *msg, bool warn) {
    static Symbol all_access("all_access"), set_all_access("set_all_access"), pick_attract_song("pick_attract_song"),
        num_profiles("num_profiles"), max_num_profiles("max_num_profiles"), has_profile_name("has_profile_name"),
        set_profile_name("set_profile_name"), profile_name("profile_name"), is_empty_profile("is_empty_profile"),
        empty_slot("empty_slot"), delete_slot("delete_slot"), profile_slot("profile_slot"),
        set_profile_slot("set_profile_slot"), new_campaign("new_campaign"), set_character_info("set_character_info"),
        get_character_info("get_character_info"), is_unlocked("is_unlocked"), is_video_unlocked("is_video_unlocked"),
        is_store_song("is_store_song"), foreach_venue("foreach_venue"), finish_song("finish_song"),
        finish_coop_song("finish_coop_song"), cheat_beat_song("cheat_beat_song"), cheat_gold_song("cheat_gold_song"),
        num_guitar_awards("num_guitar_awards"), next_guitar_award("next_guitar_award"), status("status"),
        get_cur_status_sym("get_cur_status_sym"), get_status_progress("get_status_progress"),
        is_max_status("is_max_status"), won_campaign("won_campaign"), mark_needs_save("mark_needs_save"),
        needs_save("needs_save"), save_complete("save_complete"), starting_cash("starting_cash"), add_cash("add_cash"),
        cash("cash"), career_score("career_score"), high_score("high_score"), buy_item("buy_item"),
        skip_tutorials("skip_tutorials"), tutorials_done("tutorials_done"), do_tutorial("do_tutorial"),
        tutorial_access("tutorial_access"), set_tutorial_access("set_tutorial_access"),
        update_difficulty("update_difficulty"), last_difficulty("last_difficulty"), final_song("final_song"),
        encore_newly_unlocked("encore_newly_unlocked"), encore_unlock_potential("encore_unlock_potential"),
        is_encore_song("is_encore_song"), get_cur_encore("get_cur_encore");
    Symbol m = msg->Sym(1);
    if (m == all_access) return DataNode(mAllAccess);
    if (m == set_all_access) {
        mAllAccess = msg->Int(2) > 0;
        return DataNode(0);
    }
    if (m == pick_attract_song) return DataNode(PickAttractSong());
    if (m == num_profiles) return DataNode(GetNumProfiles());
    if (m == max_num_profiles) return DataNode(kNumProfiles);
    if (m == has_profile_name) return DataNode(HasProfileName(msg->Str(2), msg->Int(3) > 0));
    if (m == set_profile_name) {
        SetProfileName(msg->Str(2), msg->Int(3));
        return DataNode(0);
    }
    if (m == profile_name) return DataNode(GetProfileName(msg->Int(2)));
    if (m == is_empty_profile) return DataNode(IsEmptyProfile(msg->Int(2)));
    if (m == empty_slot) return DataNode(GetEmptySlot());
    if (m == delete_slot) {
        DeleteSlot(msg->Int(2));
        return DataNode(0);
    }
    if (m == profile_slot) return DataNode(mProfileSlot);
    if (m == set_profile_slot) {
        SetProfileSlot(msg->Int(2));
        return DataNode(0);
    }
    if (m == new_campaign) return DataNode(GetCampaign().IsNewCampaign());
    if (m == set_character_info) {
        SetCharacterInfo();
        return DataNode(0);
    }
    if (m == get_character_info) {
        GetCharacterInfo();
        return DataNode(0);
    }
    if (m == is_unlocked) return DataNode(IsItemUnlocked(msg->ForceSym(2)));
    if (m == is_video_unlocked) return DataNode(IsVideoUnlocked(msg->ForceSym(2)));
    if (m == is_store_song) return DataNode(mData.IsStoreSong(msg->ForceSym(2)));
    if (m == foreach_venue) {
        DataNode *var = msg->Node(2).Var(msg);
        for (Symbol venue : mData.GetAllVenues()) {
            *var = DataNode(venue);
            msg->RunCommands(3);
        }
        return DataNode(0);
    }
    if (m == finish_song) {
        // The score is element 2; the five results go out through the variables at elements 3 to
        // 7, so a script must pass all five.
        FinishSongResult r = OnFinishCareerSong(msg->Int(2));
        *msg->Node(3).Var(msg) = DataNode(r.mStarCash);
        *msg->Node(4).Var(msg) = DataNode(r.mAward);
        *msg->Node(5).Var(msg) = DataNode(r.mUnlockedVenue);
        *msg->Node(6).Var(msg) = DataNode(r.mNewStatus);
        *msg->Node(7).Var(msg) = DataNode(r.mStatusCash);
        return DataNode(0);
    }
    if (m == finish_coop_song) {
        FinishCoopSong();
        return DataNode(0);
    }
    if (m == cheat_beat_song) {
        CheatBeatSong(msg->ForceSym(2), msg->Int(3));
        return DataNode(0);
    }
    if (m == cheat_gold_song) {
        CheatGoldSong(msg->ForceSym(2));
        return DataNode(0);
    }
    if (m == num_guitar_awards) return DataNode(NumGuitarAwards());
    if (m == next_guitar_award) return DataNode(NextGuitarAward());
    if (m == status) return DataNode(GetStatus());
    if (m == get_cur_status_sym) return DataNode(Symbol(MakeString("status_%d", GetCampaign().GetStatus())));
    if (m == get_status_progress) {
        int d = msg->Int(2);
        // The number comes from a script, so it is checked before the cast; one out of range
        // yields an empty text.
        if (!ORV_CHECK_MSG(0 <= d && d < kNumDifficulties, "( 0) <= (diff) && (diff) < ( kNumDifficulties)"))
            return DataNode("");
        return DataNode(GetStatusProgress((Difficulty)d).c_str());
    }
    if (m == is_max_status) return DataNode(GetCampaign().IsMaxStatus());
    if (m == won_campaign) return DataNode(WonCampaign());
    if (m == mark_needs_save) {
        mNeedsSave = true;
        return DataNode(0);
    }
    if (m == needs_save) return DataNode(NeedsSave());
    if (m == save_complete) {
        SetNeedsSave(false);
        return DataNode(0);
    }
    if (m == starting_cash) return DataNode(mData.GetStartingCash());
    if (m == add_cash) {
        AddCash(msg->Int(2));
        return DataNode(0);
    }
    if (m == cash) return DataNode(GetProfile().GetCash());
    if (m == career_score) return DataNode(GetCampaign().GetCareerScore());
    if (m == high_score) return DataNode(GetHighScore(msg->ForceSym(2)));
    if (m == buy_item) {
        BuyItem(msg->ForceSym(2), msg->Int(3));
        return DataNode(0);
    }
    if (m == skip_tutorials) {
        mSkipTutorials = msg->Int(2) > 0;
        return DataNode(0);
    }
    if (m == tutorials_done) return DataNode(TutorialsDone());
    if (m == do_tutorial) {
        DoTutorial(msg->Int(2));
        return DataNode(0);
    }
    if (m == tutorial_access) return DataNode(mTutorialAccess);
    if (m == set_tutorial_access) {
        mTutorialAccess = msg->Int(2) > 0;
        return DataNode(0);
    }
    if (m == update_difficulty) {
        UpdateDifficulty();
        return DataNode(0);
    }
    if (m == last_difficulty) return DataNode((int)GetProfile().GetLastDifficulty());
    if (m == final_song) return DataNode(IsFinalSong());
    if (m == encore_newly_unlocked) {
        bool sorvane = false;
        // The call answers twice: its return value becomes the message's result, and the flag it
        // fills goes to the variable at element 2.
        bool isNew = GetCampaign().IsNewEncoreUnlock(ConfiguredSong(), sorvane);
        *msg->Node(2).Var(msg) = DataNode(sorvane);
        return DataNode(isNew);
    }
    if (m == encore_unlock_potential) return DataNode(IsEncoreUnlockPossible());
    if (m == is_encore_song) return DataNode(IsEncoreSong(msg->ForceSym(2)));
    if (m == get_cur_encore) return DataNode(GetCampaign().GetCurEncore(ConfiguredSong()));
    return Orv::Object::Handle(msg, warn);
}
