#include "game/flow/GameConfig.h"
#include "beatmatch/PlayerTrackConfig.h"
#include "game/flow/PlayerConfig.h"
#include "game/play/Scoring.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/PropSync_p.h"
#include "os/System.h"
#include <cfloat>

GameConfig *TheGameConfig = nullptr;

GameConfig::GameConfig()
    : mTrackConfigs(nullptr), mNumPlayers(1), mSongData(nullptr), mSongLimitMs(FLT_MAX), mUseNormalization(true) {
    ORV_ASSERT(!TheGameConfig);
    TheGameConfig = this;
    mTrackConfigs = new PlayerTrackConfigList;
    for (int i = 0; i < kMaxPlayers; i++) mPlayerConfigs.push_back(new PlayerConfig(i));
}

GameConfig::~GameConfig() {
    if (TheGameConfig == this) TheGameConfig = nullptr;
    delete mTrackConfigs;
    for (PlayerConfig *pc : mPlayerConfigs) delete pc;
    if (mSongData) mSongData->Release();
}

DataNode GameConfig::Handle(DataArray *msg, bool warn) {
    static Symbol set_song_limit("set_song_limit"), get_player_config("get_player_config"),
        get_num_players("get_num_players");
    Symbol m = msg->Sym(1);
    if (m == set_song_limit) {
        mSongLimitMs = msg->Float(2) * 1000.0f;
        return DataNode(0);
    }
    if (m == get_player_config) return DataNode(GetPlayerConfig(msg->Int(2)));
    if (m == get_num_players) return DataNode(mNumPlayers);
    return Orv::Object::Handle(msg, warn);
}

bool GameConfig::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol use_normalization("use_normalization"), mode("mode");
    Symbol name = path->Sym(0);
    if (name == use_normalization) return PropSync(mUseNormalization, val, path, 1, op);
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
    DataArray *modes = SystemConfig(Symbol("modes"));
    DataArray *def = modes->FindArray(mode)->Clone(true);
    DataMergeTags(def, modes->FindArray("defaults"));
    SetTypeDef(def);
    def->FindData(Symbol("num_players"), mNumPlayers);
    def->Release();
    SetupScoring(Property(Symbol("score_config"))->Sym());
    for (PlayerConfig *pc : mPlayerConfigs) pc->Reset();
}

int GameConfig::GetVenueIndex() const {
    DataArray *venues = SystemConfig(Symbol("venues"));
    for (int i = 1; i < venues->Size(); i++) {
        Symbol venue = venues->Type(i) == kDataArray ? venues->Array(i)->Sym(0) : venues->Sym(i);
        if (venue == mVenue) return i - 1;
    }
    return -1;
}

DataArray *GameConfig::VenueData(Symbol venue) const {
    return SystemConfig(Symbol("objects"), Symbol("WorldDir"), Symbol("types"))->FindArray(venue);
}

void GameConfig::ResetPlayerData() {
    DataArray *chars = SystemConfig()->FindArray("characters", false);
    DataArray *first = chars && chars->Size() > 1 ? chars->Array(1) : nullptr;
    Symbol outfit = first && first->Size() > 1 && first->Type(1) == kDataArray ? first->Array(1)->Sym(0) : Symbol();
    for (PlayerConfig *pc : mPlayerConfigs) {
        pc->SetCharacter(outfit, false);
        pc->SetGuitar(Symbol(), Symbol());
    }
}

bool GameConfig::ModeFlag(Symbol flag) { return Property(flag, true)->Int() != 0; }

bool GameConfig::IsMultiplayerVs() { return IsMultiplayer() && ModeFlag(Symbol("competitive")); }

PlayerConfig *GameConfig::GetPlayerConfig(int player) const {
    // Checked in every configuration: scripts name players too.
    if (!ORV_CHECK(( 0) <= (player) && (player) < ( kMaxPlayers))) return mPlayerConfigs[0];
    return mPlayerConfigs[player];
}

Difficulty GameConfig::GetDifficulty(int player) const { return GetPlayerConfig(player)->GetDifficulty(); }

Symbol GameConfig::GetController(int player) const { return GetPlayerConfig(player)->GetController(); }

void GameConfig::SetSong(Symbol song) {
    DataArray *songs = SystemConfig()->FindArray("songs", false);
    DataArray *entry = songs ? songs->FindArray(song, false) : nullptr;
    if (!entry) {
        ORV_FAIL("Song not found: %s\n", song);
        return;
    }
    SetSongData(song, entry);
}

void GameConfig::SetSongData(Symbol song, DataArray *data) {
    if (data) data->AddRef();
    if (mSongData) mSongData->Release();
    mSong = song;
    mSongData = data;
}

DataArray *GameConfig::GetSongAudioData() {
    if (!ORV_CHECK(mSongData)) return nullptr;
    DataNode *block = Property(Symbol("song_block"), false);
    if (block && block->Type() == kDataSymbol) {
        DataArray *a = mSongData->FindArray(block->Sym(), false);
        if (a) return a;
    }
    return mSongData->FindArray("song");
}

void GameConfig::AssignTracks() {
    mTrackConfigs->Reset();
    for (int i = 0; i < mNumPlayers; i++) {
        PlayerConfig *pc = GetPlayerConfig(i);
        mTrackConfigs->AddConfig(GetOriginalTrackNum(i), pc->GetTrackSym(), pc->GetDifficulty());
    }
}

int GameConfig::GetTrackNum(int player) const {
    if (!ORV_CHECK(0 <= player && player < mNumPlayers)) return -1;
    if (!ORV_CHECK(player < mTrackConfigs->NumPlayers())) return -1;
    const PlayerTrackConfig &c = mTrackConfigs->mConfigs[player];
    return c.mTrack != -1 ? c.mTrack : c.mConfigTrack;
}

int GameConfig::GetOriginalTrackNum(int player) {
    if (!ORV_CHECK(0 <= player && player < mNumPlayers)) return -1;
    Symbol sym = GetPlayerConfig(player)->GetTrackSym();
    DataArray *song = mSongData ? GetSongAudioData() : nullptr;
    DataArray *tracks = song ? song->FindArray("tracks", false) : nullptr;
    DataArray *list = tracks && tracks->Size() > 1 ? tracks->Array(1) : nullptr;
    for (int i = 0; list && i < list->Size(); i++) {
        if (list->Array(i)->Sym(0) == sym) return i;
    }
    return -1;
}

void GameConfig::GetPracticeBounds(int &startTick, int &endTick) {
    DataArray *sections = Property(Symbol("practice_sections"))->Array();
    startTick = mSections.GetSection(sections->Int(0)).mStartTick;
    endTick = mSections.GetSection(sections->Int(1)).mEndTick;
}

bool GameConfig::IsPracticeFullSong() { return Property(Symbol("practice_sections"))->Array()->Int(0) == -1; }
