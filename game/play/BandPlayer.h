#pragma once
#include "game/play/Player.h"

// A player of co-operative play: it scores for itself and hands every point, streak step and
// crowd update on to the band, its crowd scores mapped onto the band's meter when its
// difficulty differs from the other player's. Only the band wins or loses the song.
class BandPlayer : public Player {
public:
    BandPlayer(int playerNum, int track, Performer &band);
    virtual DataNode Handle(DataArray *msg, bool warn);

    // The band is polled once per frame, by player 0.
    virtual void Poll(float ms, const SongPos &pos);
    virtual void AddPoints(float points);
    virtual void BuildStreak(const GameGem &gem);
    virtual void EndStreak();
    virtual void UpdateCrowdMeter(float noteScore, float weight);
    virtual void SendPeakMsg(bool on) {}
    void SetCoopAdjustments(float low, float high, float weight);

    Performer &GetBand() const { return mBand; }
    float GetCoopLow() const { return mCoopLow; }
    float GetCoopHigh() const { return mCoopHigh; }
    float GetCoopWeight() const { return mCoopWeight; }

private:
    Performer &mBand;
    float mCoopLow;
    float mCoopHigh;
    float mCoopWeight;
};
