#include "game/flow/PlayerConfig.h"
#include "game/flow/GuitarCharacter.h"
#include "game/play/Player.h"
#include "game/play/PlayerMatcher.h"
#include "game/play/RangeAssert.h"
#include "game/track/Track.h"
#include "obj/DataUtl.h"
#include "obj/PropSync_p.h"
#include "obj/SystemConfig.h"

namespace {

DataArray *TrackSymbols() {
    DataArray *symbols = DataGetMacro(Symbol("TRACK_SYMBOLS"));
    if (!symbols) ORV_FAIL("Could not find %s", "TRACK_SYMBOLS");
    return symbols;
}

} // namespace

PlayerConfig::PlayerConfig(int player)
    : mPlayerNum(player), mDifficulty(kDifficultyEasy), mTrackType(2), mAutoplay(false), mController("guitar"),
      mGuitarist(this), mTrack(this), mPlayer(this), mMatcher(this) {}

PlayerConfig::~PlayerConfig() {}

bool PlayerConfig::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol autoplay("autoplay");
    if (path->Sym(0) == autoplay) return PropSync(mAutoplay, val, path, 1, op);
    return Orv::Object::SyncProperty(path, val, op);
}

void PlayerConfig::SetCharacter(Symbol outfit, bool) {
    mOutfit = outfit;
    mCharacter = Symbol();
    DataArray *chars = SystemConfig()->FindArray("characters", false);
    for (int i = 1; chars && i < chars->Size(); i++) {
        DataArray *entry = chars->Array(i);
        for (int j = 1; j < entry->Size(); j++) {
            if (entry->Type(j) == kDataArray && entry->Array(j)->Sym(0) == outfit) mCharacter = entry->Sym(0);
        }
    }
}

void PlayerConfig::SetGuitar(Symbol guitar, Symbol skin) {
    mGuitar = guitar;
    mGuitarSkin = skin;
}

void PlayerConfig::SetDifficulty(Difficulty d) {
    ORV_ASSERT_RANGE_EXCL(0, d, kNumDifficulties);
    mDifficulty = d;
}

void PlayerConfig::SetTrackType(int t) {
    ORV_ASSERT_RANGE_EXCL(0, t, kNumTrackTypes);
    mTrackType = t;
}

void PlayerConfig::SetTrackType(Symbol track) {
    DataArray *symbols = TrackSymbols();
    for (int i = 0; symbols && i < symbols->Size(); i++) {
        if (symbols->Sym(i) == track) {
            SetTrackType(i);
            return;
        }
    }
    ORV_FAIL("unknown track %s", track);
}

Symbol PlayerConfig::GetTrackSym() const {
    DataArray *symbols = TrackSymbols();
    return symbols ? symbols->Sym(mTrackType) : Symbol();
}

void PlayerConfig::SetGuitarist(GuitarCharacter *c) { mGuitarist = c; }

Track *PlayerConfig::GetTrack() const {
    static Track *sNoTrack = new Track;
    return mTrack ? mTrack.Ptr() : sNoTrack;
}

void PlayerConfig::SetTrack(Track *t) { mTrack = t; }
void PlayerConfig::SetPlayer(Player *p) { mPlayer = p; }
void PlayerConfig::SetPlayerMatcher(PlayerMatcher *m) { mMatcher = m; }
