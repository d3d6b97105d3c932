/*
 * Builds and owns the performers of a song. With a shared star meter the band and its pool are
 * made first, because each player is then tied to them; otherwise the players stand alone. Every
 * player is also registered in its configuration, where other code finds it.
 */
#include "game/play/PerformerGroup.h"
#include "game/play/BandPlayer.h"
#include "game/flow/GameConfig.h"
#include "game/flow/PlayerConfig.h"
#include "game/play/StarPower.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"

PerformerGroup::PerformerGroup(GameConfig &config) : mBand(nullptr), mSharedPool(nullptr) {
    int adjustPlayer = 0;
    float low = 0, high = 1.0f, weightRatio = 1.0f;
    if (config.ModeFlag(Symbol("shared_star_meter"))) {
        mBand = new Performer;
        mBand->SetName("band", ObjectDir::sMainDir);
        // The adjustment values pass through the band's crowd set-up before the loop hands them to
        // the player numbered adjustPlayer.
        mBand->GetCrowd().ConfigureForCoop(config.GetDifficulty(0), config.GetDifficulty(1), adjustPlayer, low, high,
                                           weightRatio);
        mSharedPool = new StarPowerPool;
    }
    for (int i = 0; i < config.GetNumPlayers(); i++) {
        int track = config.GetTrackNum(i);
        Player *player;
        if (mBand) {
            BandPlayer *bp = new BandPlayer(i, track, *mBand);
            bp->SetStarPowerPool(mSharedPool);
            if (i == adjustPlayer) bp->SetCoopAdjustments(low, high, weightRatio);
            player = bp;
        } else {
            player = new Player(i, track);
        }
        player->SetName(MakeString("player%d", i), ObjectDir::sMainDir);
        mPlayers.push_back(player);
        config.GetPlayerConfig(i)->SetPlayer(player);
    }
}

PerformerGroup::~PerformerGroup() {
    // Players go first, since band players were given the band and the pool.
    for (Player *p : mPlayers) delete p;
    delete mBand;
    delete mSharedPool;
}

Player *PerformerGroup::GetPlayer(int player) const {
    if (!ORV_CHECK(0 <= player && player < (int)mPlayers.size())) return nullptr;
    return mPlayers[player];
}

Performer *PerformerGroup::MainPerformer() const {
    if (mBand) return mBand;
    return mPlayers.empty() ? nullptr : mPlayers[0];
}
