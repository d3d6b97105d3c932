/*
 * Keeps the choices for a song and answers scripts and game code about them from the system
 * configuration and the per-player objects. A script message is tried against the verbs here, then
 * the inherited handler, then player 0's configuration. Installing a mode rebuilds the properties
 * that scoring, song audio and practice lookups read, so the mode has to be in place before those
 * are used. Choosing a song by name or index ends in SetSongData, which holds the reference to its
 * data. Track numbers are positions in that song's track list, so AssignTracks must follow the
 * choice of song, parts and difficulties.
 */
#include "game/flow/GameConfig.h"
#include "beatmatch/PlayerTrackConfig.h"
#include "char/CharClipSet.h"
#include "game/flow/Options.h"
#include "game/flow/PlayerConfig.h"
#include "game/meta/Campaign.h"
#include "game/play/Player.h"
#include "game/play/PlayerMatcher.h"
#include "game/play/Scoring.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "obj/Locale.h"
#include "obj/ObjectDir.h"
#include "obj/PropSync_p.h"
#include "os/Debug.h"
#include "os/Joypad.h"
#include "os/System.h"
#include <cfloat>

GameConfig *TheGameConfig = nullptr;

namespace {

// Null when the section is absent; EntryAt and EntryIndex accept that as an empty list.
DataArray *Section(const char *name) { return SystemConfig()->FindArray(name, false); }

// The entries of a configuration list (from node 1), by their first symbol.
Symbol EntryAt(DataArray *list, int index) {
    // Node 0 is the list's own name, so index 0 reads node 1. In a list of three nodes indexes 0
    // and 1 are valid and 2 gives the null symbol, which callers take as the end.
    if (!list || index < 0 || index + 1 >= list->Size()) return Symbol();
    const DataNode &n = list->Node(index + 1);
    return n.Type() == kDataArray ? n.Array(list)->Sym(0) : n.Sym(list);
}

// The inverse of EntryAt: a match at node 1 returns 0, and a missing list or name returns -1. With
// duplicates the first one wins.
int EntryIndex(DataArray *list, Symbol name) {
    for (int i = 1; list && i < list->Size(); i++) {
        const DataNode &n = list->Node(i);
        Symbol s = n.Type() == kDataArray ? n.Array(list)->Sym(0) : n.Sym(list);
        if (s == name) return i - 1;
    }
    return -1;
}

} // namespace

GameConfig::GameConfig()
    : mTrackConfigs(nullptr), mMode("quickplay"), mNumPlayers(1), mSongData(nullptr), mSongLimitMs(FLT_MAX),
      mControllerChecks(true), mUseNormalization(true), mFirstClipSet(this) {
    // One instance at a time: the global is claimed here and given up in the destructor.
    ORV_ASSERT(!TheGameConfig);
    TheGameConfig = this;
    if (ObjectDir::sMainDir) SetName("gamecfg", ObjectDir::sMainDir);
    mTrackConfigs = new PlayerTrackConfigList;
    // The player configurations have to exist before SyncMode below, which resets each of them;
    // GetPlayerConfig also indexes this vector without checking its size.
    for (int i = 0; i < kMaxPlayers; i++) {
        mPlayerConfigs.push_back(new PlayerConfig(i));
        mPlayerConfigs.back()->Init();
    }
    mVenue = EntryAt(Section("venues"), 0);
    Symbol first = EntryAt(Section("songs"), 0);
    // An empty song list leaves the song null here, since SetSong treats a null name as a failure.
    if (!first.Null()) SetSong(first);
    if (DataArray *modes = Section("modes")) {
        // SyncMode looks the mode up as a required entry, so the optional lookup here lets
        // construction go on when the configuration lacks it.
        if (modes->FindArray(mMode, false)) SyncMode();
    }
}

GameConfig::~GameConfig() {
    if (TheGameConfig == this) TheGameConfig = nullptr;
    delete mTrackConfigs;
    for (PlayerConfig *pc : mPlayerConfigs) delete pc;
    // Balances the AddRef made in SetSongData.
    if (mSongData) mSongData->Release();
}

DataNode GameConfig::Handle(DataArray *msg, bool warn) {
    static Symbol get_controller("get_controller"), is_missing_controller("is_missing_controller"),
        is_missing_multi_controller("is_missing_multi_controller"), set_controller("set_controller"),
        set_num_players("set_num_players"), get_num_players("get_num_players"), multiplayer("multiplayer"),
        multiplayer_vs("multiplayer_vs"), get_difficulty("get_difficulty"), get_difficulty_sym("get_difficulty_sym"),
        get_track_type("get_track_type"), get_track_sym("get_track_sym"), set_track("set_track"),
        get_venue("get_venue"), get_venue_index("get_venue_index"), set_venue("set_venue"),
        get_song_provider("get_song_provider"), get_song("get_song"), get_song_index("get_song_index"),
        get_song_text("get_song_text"), get_song_caption("get_song_caption"), set_song_index("set_song_index"),
        set_song("set_song"), get_song_artist_text("get_song_artist_text"), get_song_tempo("get_song_tempo"),
        get_bpm("get_bpm"), video_provider("video_provider"), practice_section_provider("practice_section_provider"),
        get_section_bounds("get_section_bounds"), load_practice_sections("load_practice_sections"),
        set_quickplay("set_quickplay"), get_player_config("get_player_config"),
        win_campaign_song("win_campaign_song"), set_song_limit("set_song_limit"), set_career_song("set_career_song"),
        set_career_venue("set_career_venue"), change_chars("change_chars"), change_guitar("change_guitar"),
        change_drums("change_drums"), filter_clips("filter_clips"), set_lipsync_song("set_lipsync_song"),
        set_coop_instruments("set_coop_instruments"), foreach_player("foreach_player"),
        foreach_player_matcher("foreach_player_matcher");
    Symbol m = msg->Sym(1);
    if (m == get_controller) return DataNode(GetController(msg->Int(2)));
    if (m == is_missing_controller) return DataNode(IsMissingController() ? 1 : 0);
    if (m == is_missing_multi_controller) return DataNode(IsMissingMultiController() ? 1 : 0);
    if (m == set_controller) {
        SetController(msg->Sym(2));
        return DataNode(0);
    }
    if (m == set_num_players) {
        SetNumPlayers(msg->Int(2));
        return DataNode(0);
    }
    if (m == get_num_players) return DataNode(mNumPlayers);
    if (m == multiplayer) return DataNode(IsMultiplayer() ? 1 : 0);
    if (m == multiplayer_vs) return DataNode(IsMultiplayerVs() ? 1 : 0);
    if (m == get_difficulty) return DataNode((int)GetDifficulty(msg->Int(2)));
    if (m == get_difficulty_sym) return DataNode(GetDifficultySym(msg->Int(2)));
    if (m == get_track_type) return DataNode(GetTrackType(msg->Int(2)));
    if (m == get_track_sym) return DataNode(GetTrackSym(msg->Int(2)));
    if (m == set_track) {
        SetTrack(msg->Int(2), msg->Int(3));
        return DataNode(0);
    }
    if (m == get_venue) return DataNode(mVenue);
    if (m == get_venue_index) return DataNode(GetVenueIndex());
    if (m == set_venue) {
        SetVenue(msg->Sym(2));
        return DataNode(0);
    }
    // The front end's lists are not here yet: their verbs answer null.
    if (m == get_song_provider || m == video_provider || m == practice_section_provider) {
        return DataNode((Orv::Object *)nullptr);
    }
    if (m == get_song) return DataNode(mSong);
    if (m == get_song_index) return DataNode(GetSongIndex());
    if (m == get_song_text) return DataNode(GetSongText());
    if (m == get_song_caption) return DataNode(GetSongCaption());
    if (m == set_song_index) {
        SetSongIndex(msg->Int(2));
        return DataNode(0);
    }
    if (m == set_song) {
        SetSong(msg->Sym(2));
        return DataNode(0);
    }
    if (m == get_song_artist_text) return DataNode(GetSongArtistText());
    if (m == get_song_tempo) return DataNode(GetSongTempo());
    // The bpm entry is a required part of the song's data; with no song chosen the answer is 0.
    if (m == get_bpm) {
        if (!ORV_CHECK(mSongData)) return DataNode(0);
        return DataNode(mSongData->FindArray("bpm")->Int(1));
    }
    if (m == get_section_bounds) {
        const PracticeSection &s = mSections.GetSection(msg->Int(2));
        // Nodes 3 and 4 name script variables that receive the section's start and end in
        // milliseconds; a node that yields no variable is passed over.
        if (DataNode *v = msg->Node(3).Var(msg)) *v = DataNode(s.mStartMs);
        if (DataNode *v = msg->Node(4).Var(msg)) *v = DataNode(s.mEndMs);
        return DataNode(0);
    }
    // The sections come from the song database as it reads the song.
    if (m == load_practice_sections) return DataNode(0);
    if (m == set_quickplay) {
        SetQuickplay();
        return DataNode(0);
    }
    if (m == get_player_config) return DataNode(GetPlayerConfig(msg->Int(2)));
    if (m == set_song_limit) {
        // Scripts give seconds and the field holds milliseconds: 30 becomes 30000. Until this is
        // set the limit is FLT_MAX.
        mSongLimitMs = msg->Float(2) * 1000.0f;
        return DataNode(0);
    }
    if (m == win_campaign_song || m == set_career_song || m == set_career_venue) {
        // One guard serves the three career verbs, so without a campaign each gives a notice and
        // answers 0.
        if (!TheCampaign) {
            ORV_NOTIFY("%s: no career", m);
            return DataNode(0);
        }
        if (m == win_campaign_song) return DataNode(WinCampaignSong() ? 1 : 0);
        if (m == set_career_song) SetCareerSong();
        else SetCareerVenue();
        return DataNode(0);
    }
    if (m == change_chars) return OnChangeChars(msg);
    if (m == change_guitar) return OnChangeGuitar(msg);
    if (m == change_drums) return OnChangeDrums(msg);
    if (m == filter_clips) return OnFilterClips(msg);
    if (m == set_lipsync_song) return OnSetLipsyncSong(msg);
    if (m == set_coop_instruments) {
        SetCoopInstruments();
        return DataNode(0);
    }
    if (m == foreach_player) return ForEachPlayer(msg, false);
    if (m == foreach_player_matcher) return ForEachPlayer(msg, true);

    // Both fallbacks are called with warnings off, so that the notice comes once, and only after
    // the inherited handler and player 0 have both declined.
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = mPlayerConfigs[0]->Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m);
    return r;
}

bool GameConfig::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol controller_checks("controller_checks"), use_normalization("use_normalization"), mode("mode");
    Symbol name = path->Sym(0);
    if (name == controller_checks) return PropSync(mControllerChecks, val, path, 1, op);
    if (name == use_normalization) return PropSync(mUseNormalization, val, path, 1, op);
    // Setting the mode cannot be a plain write to the field: it goes through SetMode so that the
    // type definition, scoring and players follow. Other operations or longer paths fall through
    // to the base class.
    if (name == mode && path->Size() == 1 && (op == kPropGet || op == kPropSet)) {
        if (op == kPropGet) {
            val = DataNode(mMode);
        } else {
            SetMode(Symbol(val.Str()));
        }
        return true;
    }
    return Orv::Object::SyncProperty(path, val, op);
}

void GameConfig::SetMode(Symbol mode) {
    mMode = mode;
    SyncMode();
}

// Rebuilds everything that depends on mMode, in a fixed order: merge the definition, install it,
// read the player count, set up scoring, then reset the players. Call it whenever mMode changes.
void GameConfig::SyncMode() {
    DataArray *modes = SystemConfig(Symbol("modes"));
    // Merging writes into the array, so it works on a copy; otherwise the defaults would end up in
    // the shared configuration entry of the mode.
    DataArray *def = modes->FindArray(mMode)->Clone(true);
    DataMergeTags(def, modes->FindArray("defaults"));
    SetTypeDef(def);
    def->FindData(Symbol("num_players"), mNumPlayers);
    // This function's own reference ends here, after its last direct read of def.
    def->Release();
    // The score_config property comes from the type definition just installed, so this cannot move
    // above SetTypeDef.
    SetupScoring(Property(Symbol("score_config"))->Sym());
    for (PlayerConfig *pc : mPlayerConfigs) pc->Reset();
}

bool GameConfig::ModeFlag(Symbol flag) { return Property(flag, true)->Int() != 0; }

// The player count is tested first, so the competitive flag is looked up only when there are two
// or more players.
bool GameConfig::IsMultiplayerVs() { return IsMultiplayer() && ModeFlag(Symbol("competitive")); }

// Never returns null for a bad index: player 2 or -1 fails the check and gets player 0's
// configuration instead.
PlayerConfig *GameConfig::GetPlayerConfig(int player) const {
    // Checked in every configuration: scripts name players too.
    if (!ORV_CHECK(( 0) <= (player) && (player) < ( kMaxPlayers))) return mPlayerConfigs[0];
    return mPlayerConfigs[player];
}

Difficulty GameConfig::GetDifficulty(int player) const { return GetPlayerConfig(player)->GetDifficulty(); }

Symbol GameConfig::GetDifficultySym(int player) const { return GetPlayerConfig(player)->GetDifficultySym(); }

int GameConfig::GetTrackType(int player) const {
    // Narrower than GetPlayerConfig's range: in a one-player mode player 1 has a configuration but
    // no part in the song, so asking for it fails the check and gives 0.
    if (!ORV_CHECK(0 <= player && player < mNumPlayers)) return 0;
    return GetPlayerConfig(player)->GetTrackType();
}

Symbol GameConfig::GetTrackSym(int player) const {
    if (!ORV_CHECK(0 <= player && player < mNumPlayers)) return Symbol();
    return GetPlayerConfig(player)->GetTrackSym();
}

void GameConfig::ResetPlayerData() {
    // Uses Init, as the constructor does, and not the Reset that a mode change applies.
    for (PlayerConfig *pc : mPlayerConfigs) pc->Init();
}

// The first match decides: a name in the player's configuration, then the guitar pad types, then
// an ordinary joypad in its left- or right-handed form.
Symbol GameConfig::GetController(int player) const {
    Symbol named = GetPlayerConfig(player)->GetController();
    if (!named.Null()) return named;
    if (JoypadIsControllerType(player, Symbol("zb_guitar"))) return Symbol("guitar");
    if (JoypadIsControllerType(player, Symbol("zb_guitar_xbox")) ||
        JoypadIsControllerType(player, Symbol("zb_guitar_xbox_v2"))) {
        return Symbol("guitar_xbox");
    }
    // The range is tested again because GetPlayerConfig only substitutes its result; player itself
    // may still be out of range when it reaches the options.
    bool lefty = TheOptions && player >= 0 && player < kMaxPlayers && TheOptions->GetLefty(player);
    return Symbol(lefty ? "lefty_joypad_guitar" : "joypad_guitar");
}

// The argument is ignored; the verb still counts as handled, so a script that sends it gets the
// debug line and no unhandled notice.
void GameConfig::SetController(Symbol) { TheDebug << "{set_controller} has been disabled\n"; }

namespace {

// A pad with no data record counts as missing, the same as one that is not connected.
bool PadMissing(int pad) {
    JoypadData *data = JoypadGetData(pad);
    return !data || !data->mConnected;
}

} // namespace

bool GameConfig::IsMissingController() const {
    if (!mControllerChecks) return false;
    // Pad 1 matters only once the mode has two players. The multi variant below tests both pads
    // whatever the current count, and both methods answer false while controller_checks is off.
    return PadMissing(0) || (IsMultiplayer() && PadMissing(1));
}

bool GameConfig::IsMissingMultiController() const {
    if (!mControllerChecks) return false;
    return PadMissing(0) || PadMissing(1);
}

void GameConfig::SetSong(Symbol song) {
    DataArray *songs = Section("songs");
    // A null name skips the lookup and takes the same failure path as an unknown one.
    DataArray *entry = songs && !song.Null() ? songs->FindArray(song, false) : nullptr;
    if (!entry) {
        ORV_FAIL("Song not found: %s\n", song);
        return;
    }
    SetSongData(song, entry);
}

void GameConfig::SetSongData(Symbol song, DataArray *data) {
    // The new reference is taken before the old one is dropped, so passing the array already held
    // cannot free it in between. Null data is accepted and leaves the song without any.
    if (data) data->AddRef();
    if (mSongData) mSongData->Release();
    mSong = song;
    mSongData = data;
}

DataArray *GameConfig::GetSongAudioData() {
    if (!ORV_CHECK(mSongData)) return nullptr;
    // The property is optional, as a mode need not define song_block. A value that is not a
    // symbol, or a block this song lacks, falls back to the required song array.
    DataNode *block = Property(Symbol("song_block"), false);
    if (block && block->Type() == kDataSymbol) {
        DataArray *a = mSongData->FindArray(block->Sym(), false);
        if (a) return a;
    }
    return mSongData->FindArray("song");
}

DataArray *GameConfig::GetSongAudioData(Symbol song) {
    // The current song is read from the held data, since SetSongData may have installed one that
    // the songs section does not list.
    if (song == mSong) return GetSongAudioData();
    DataArray *songs = Section("songs");
    DataArray *entry = songs ? songs->FindArray(song, false) : nullptr;
    if (!entry) {
        ORV_FAIL("Song not found: %s\n", song);
        return nullptr;
    }
    DataNode *block = Property(Symbol("song_block"), false);
    if (block && block->Type() == kDataSymbol) {
        DataArray *a = entry->FindArray(block->Sym(), false);
        if (a) return a;
    }
    return entry->FindArray("song");
}

int GameConfig::GetSongIndex() const { return EntryIndex(Section("songs"), mSong); }

void GameConfig::SetSongIndex(int index) {
    Symbol song = EntryAt(Section("songs"), index);
    // EntryAt gives a null symbol for a negative index or one past the end, so both stop here and
    // the current song is kept.
    if (song.Null()) {
        ORV_FAIL("Song not found: %d\n", index);
        return;
    }
    SetSong(song);
}

namespace {

const char *SongString(DataArray *song, const char *key) {
    // Without song data the text is an empty string and not null; with data, the key is a required
    // entry.
    if (!ORV_CHECK(song)) return "";
    return song->FindArray(key)->Str(1);
}

} // namespace

const char *GameConfig::GetSongText() const { return SongString(mSongData, "name"); }

const char *GameConfig::GetSongArtistText() const { return SongString(mSongData, "artist"); }

int GameConfig::GetSongTempo() const {
    if (!ORV_CHECK(mSongData)) return 0;
    return mSongData->FindArray("anim_tempo")->Int(1);
}

const char *GameConfig::GetSongCaption() const {
    DataArray *caption = mSongData ? mSongData->FindArray("caption", false) : nullptr;
    // A song without a caption entry, or no song at all, uses this default token, which is then
    // localized like any other.
    Symbol token = caption ? caption->Sym(1) : Symbol("mtv_made_famous");
    return TheLocale.Localize(token, true);
}

int GameConfig::GetVenueIndex() const { return EntryIndex(Section("venues"), mVenue); }

// Each level of the lookup may be absent, and the null is carried down to the caller, who has to
// test the result.
DataArray *GameConfig::VenueData(Symbol venue) {
    DataArray *objects = Section("objects");
    DataArray *world = objects ? objects->FindArray("WorldDir", false) : nullptr;
    DataArray *types = world ? world->FindArray("types", false) : nullptr;
    return types ? types->FindArray(venue, false) : nullptr;
}

void GameConfig::AssignTracks() {
    // Cleared first so that a second call replaces the records. They are added in player order
    // because GetTrackNum indexes them by player number.
    mTrackConfigs->Reset();
    for (int i = 0; i < mNumPlayers; i++) {
        PlayerConfig *pc = GetPlayerConfig(i);
        mTrackConfigs->AddConfig(GetOriginalTrackNum(i), pc->GetTrackSym(), pc->GetDifficulty());
    }
}

int GameConfig::GetTrackNum(int player) const {
    if (!ORV_CHECK(0 <= player && player < mNumPlayers)) return -1;
    // Fails until AssignTracks has added a record for this player, for instance after the player
    // count was raised.
    if (!ORV_CHECK(player < mTrackConfigs->NumPlayers())) return -1;
    const PlayerTrackConfig &c = mTrackConfigs->mConfigs[player];
    // In a record, -1 marks a track not yet assigned: mTrack -1 with mConfigTrack 2 gives 2, and
    // once mTrack is 3 the answer is 3.
    return c.mTrack != -1 ? c.mTrack : c.mConfigTrack;
}

std::vector<Symbol> GameConfig::SongInstruments(Symbol song) {
    std::vector<Symbol> out;
    // For the current song the data is tested before the call, so having no song gives an empty
    // list without tripping the check in GetSongAudioData.
    DataArray *audio = song == mSong ? (mSongData ? GetSongAudioData() : nullptr) : GetSongAudioData(song);
    DataArray *tracks = audio ? audio->FindArray("tracks", false) : nullptr;
    // The list is the single value after the tracks tag and has no name of its own, so it is read
    // from element 0. Entries starting with drum, bass and guitar give those symbols at positions
    // 0, 1 and 2.
    DataArray *list = tracks && tracks->Size() > 1 ? tracks->Array(1) : nullptr;
    for (int i = 0; list && i < list->Size(); i++) out.push_back(list->Array(i)->Sym(0));
    return out;
}

bool GameConfig::SongHasInstrument(Symbol instrument) {
    for (Symbol s : SongInstruments(mSong)) {
        if (s == instrument) return true;
    }
    return false;
}

// Turns the player's part into a track number by its position: with drum, bass and guitar listed,
// a guitar player gets 2. If an instrument appears twice, the first track is returned.
int GameConfig::GetOriginalTrackNum(int player) {
    if (!ORV_CHECK(0 <= player && player < mNumPlayers)) return -1;
    Symbol sym = GetPlayerConfig(player)->GetTrackSym();
    std::vector<Symbol> instruments = SongInstruments(mSong);
    for (size_t i = 0; i < instruments.size(); i++) {
        if (instruments[i] == sym) return (int)i;
    }
    return -1;
}

// The opposite direction to GetOriginalTrackNum: the number picks an instrument, and only that
// symbol is stored. A track outside the song's list changes nothing.
void GameConfig::SetTrack(int player, int track) {
    std::vector<Symbol> instruments = SongInstruments(mSong);
    if (!ORV_CHECK(0 <= track && track < (int)instruments.size())) return;
    GetPlayerConfig(player)->SetTrackType(instruments[track]);
}

void GameConfig::SetCoopInstruments() {
    static Symbol bass("bass"), rhythm("rhythm"), guitar("guitar");
    // Both checks come before any change, so a wrong mode or player count leaves the two players
    // as they were.
    if (!ORV_CHECK_MSG(GetMode() == Symbol("multi_coop"), "GetMode() == \"multi_coop\"")) return;
    if (!ORV_CHECK(GetNumPlayers() == 2)) return;
    GetPlayerConfig(0)->SetTrackType(guitar);
    PlayerConfig *p1 = GetPlayerConfig(1);
    if (SongHasInstrument(bass)) {
        // Chosen from the basses, or the next validation would put a guitar back.
        p1->UseGuitarList(bass);
        p1->SetGuitar(Symbol("bass_musicman"), Symbol("default"));
        p1->SetTrackType(bass);
        return;
    }
    // A bass from an earlier co-op song goes back for a guitar.
    p1->UseGuitarList(guitar);
    // Reached only when the song has no bass; with no rhythm track either, both players are on
    // guitar.
    p1->SetTrackType(SongHasInstrument(rhythm) ? rhythm : guitar);
}

// The property holds two section indexes, first and last. The range runs from the start of one to
// the end of the other, so equal indexes select a single section.
void GameConfig::GetPracticeBounds(int &startTick, int &endTick) {
    DataArray *sections = Property(Symbol("practice_sections"))->Array();
    startTick = mSections.GetSection(sections->Int(0)).mStartTick;
    endTick = mSections.GetSection(sections->Int(1)).mEndTick;
}

// A first index of -1 in practice_sections is the marker for the whole song.
bool GameConfig::IsPracticeFullSong() { return Property(Symbol("practice_sections"))->Array()->Int(0) == -1; }

void GameConfig::SetQuickplay() {
    if (!ORV_CHECK(mSongData)) return;
    DataArray *q = mSongData->FindArray("quickplay");
    Symbol venue = q->FindArray("venue")->Sym(1);
    // Without a career every venue is open in quickplay.
    if (TheCampaign && mMode != Symbol("attract") && !TheCampaign->IsVenueUnlockedQuickplay(venue)) {
        const CampaignData &data = TheCampaign->Data();
        if (data.IsStoreSong(mSong)) {
            // The loop has no break, so the last open venue in the list wins. If none is open, the
            // song's own venue stays.
            for (Symbol v : data.GetAllVenues()) {
                if (TheCampaign->IsVenueUnlockedQuickplay(v)) venue = v;
            }
        } else {
            venue = data.GetVenueForSong(mSong);
        }
    }
    SetVenue(venue);
    PlayerConfig *p0 = GetPlayerConfig(0);
    p0->SetCharacter(q->FindArray("character_outfit")->Sym(1), false);
    DataArray *skin = q->FindArray("guitar_skin", false);
    // The skin entry is optional and falls back to default; the guitar and outfit entries are
    // required.
    p0->SetGuitar(q->FindArray("guitar")->Sym(1), skin ? skin->Sym(1) : Symbol("default"));
}

bool GameConfig::WinCampaignSong() const {
    if (mMode != Symbol("career")) return false;
    DataNode *win = DataVariable(Symbol("win_campaign"));
    // A non-zero script variable wins at once, ahead of the difficulty and final-song tests. Zero
    // or an absent variable falls through to them.
    if (win && win->Int() != 0) return true;
    if (GetDifficulty(0) == kDifficultyEasy) return false;
    return TheCampaign && TheCampaign->IsFinalSong();
}

void GameConfig::SetCareerSong() {
    if (!ORV_CHECK_MSG(GetMode() == Symbol("career"), "GetMode() == \"career\"")) return;
    if (!ORV_CHECK(TheCampaign)) return;
    Campaign &c = *TheCampaign;
    if (c.WonCampaign() && c.IsItemUnlocked(mSong)) return;
    SymbolVec songs = c.Data().GetSongsForVenue(mVenue);
    Symbol choice, lastUnlocked;
    for (Symbol s : songs) {
        // Locked songs are stepped over without ending the search. With A passed, B locked and C
        // unlocked but not passed, the choice is C; if C is passed too, it remains as the last
        // unlocked song.
        if (!c.IsItemUnlocked(s)) continue;
        lastUnlocked = s;
        if (!c.IsSongPassed(s)) {
            choice = s;
            break;
        }
    }
    if (choice.Null()) choice = lastUnlocked;
    // Nothing unlocked falls back to the venue's first song; a venue with no songs keeps the
    // current one.
    if (choice.Null() && !songs.empty()) choice = songs[0];
    if (!choice.Null()) SetSong(choice);
}

void GameConfig::SetCareerVenue() {
    if (!ORV_CHECK(TheCampaign)) return;
    Campaign &c = *TheCampaign;
    if (c.IsItemUnlocked(mVenue) && (GetMode() != Symbol("career") || c.WonCampaign())) return;
    DataArray *venues = Section("venues");
    Symbol choice = mVenue;
    // The loop has no bound of its own: the null symbol past the end stops it, as does the first
    // locked venue. With A and B unlocked, C locked and D unlocked, the result is B; if A is
    // locked, the current venue stays.
    for (int i = 0;; i++) {
        Symbol v = EntryAt(venues, i);
        if (v.Null() || !c.IsItemUnlocked(v)) break;
        choice = v;
    }
    SetVenue(choice);
}

// Node 2 is the loop variable and the nodes from 3 on are the body, run once for each player with
// the variable set to that player's object or matcher.
DataNode GameConfig::ForEachPlayer(DataArray *msg, bool matchers) {
    DataNode *var = msg->Node(2).Var(msg);
    if (!var) return DataNode(0);
    // The variable's old value is put back after the loop, so a script that already uses that name
    // does not find the last player in it.
    DataNode saved = *var;
    for (int i = 0; i < mNumPlayers; i++) {
        PlayerConfig *pc = GetPlayerConfig(i);
        // The casts give both branches one type, as the matcher and the player are different
        // classes.
        Orv::Object *obj = matchers ? (Orv::Object *)pc->GetPlayerMatcher() : (Orv::Object *)pc->GetPlayer();
        *var = DataNode(obj);
        for (int c = 3; c < msg->Size(); c++) {
            DataArray *cmd = msg->Command(c);
            if (cmd) cmd->Execute();
        }
    }
    *var = saved;
    return DataNode(0);
}
