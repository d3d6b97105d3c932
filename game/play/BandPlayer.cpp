/*
 * Applies scoring events first to the player's own state and then to the shared band, so the two
 * keep separate totals; win and lose messages go to the band alone.
 */
#include "game/play/BandPlayer.h"
#include "game/flow/GameConfig.h"
#include "game/play/SongDBInterface.h"
#include "os/Debug.h"
#include <algorithm>

BandPlayer::BandPlayer(int playerNum, int track, Performer &band)
    : Player(playerNum, track), mBand(band), mCoopLow(0), mCoopHigh(1.0f), mCoopWeight(1.0f) {}

DataNode BandPlayer::Handle(DataArray *msg, bool warn) {
    static Symbol win("win"), lose("lose");
    Symbol m = msg->Sym(1);
    if (m == win) {
        mBand.WinGame(msg->Int(2));
        return DataNode(0);
    }
    if (m == lose) {
        mBand.LoseGame();
        return DataNode(0);
    }
    return Player::Handle(msg, warn);
}

void BandPlayer::Poll(float ms, const SongPos &pos) {
    Player::Poll(ms, pos);
    // Each band player polling it would add the band's multiplier twice a frame.
    if (mPlayerNum == 0) mBand.Poll(ms, pos);
}

void BandPlayer::AddPoints(float points) {
    Player::AddPoints(points);
    // Only the band's share is normalised: 50 points at a multiplier of 1.2 stay 50 for the player
    // and reach the band as 60.
    if (TheGameConfig->UseNormalization()) points *= TheSongDB->GetScoreMultiplier(mPlayerNum);
    mBand.AddPoints(points);
}

void BandPlayer::BuildStreak(const GameGem &gem) {
    Performer::BuildStreak(gem);
    mBand.BuildStreak(gem);
}

void BandPlayer::EndStreak() {
    // Read before the band's streak ends; a streak that ends below a base multiplier of 2 is not
    // counted as broken.
    if (mBand.GetBaseMultiplier() >= 2) mStats.mStreaksBroken++;
    Performer::EndStreak();
    mBand.EndStreak();
}

// With low -0.25 and high 1, a score of 0.5 reaches the band as 0.375, and a score of 0 is clamped
// from -0.25 to 0.
void BandPlayer::UpdateCrowdMeter(float noteScore, float weight) {
    Performer::UpdateCrowdMeter(noteScore, 1.0f);
    // A meter whose range is wider than the other difficulty's maps the ends past 0 and 1.
    float mapped = std::min(1.0f, std::max(0.0f, mCoopLow + (mCoopHigh - mCoopLow) * noteScore));
    mBand.UpdateCrowdMeter(mapped, mCoopWeight);
}

void BandPlayer::SetCoopAdjustments(float low, float high, float weight) {
    mCoopLow = low;
    mCoopHigh = high;
    mCoopWeight = weight;
}
