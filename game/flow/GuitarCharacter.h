#pragma once
#include "obj/Object.h"

// A player's guitarist on stage, as the gameplay and the game configuration drive it; the
// characters give it its clips.
class GuitarCharacter : public virtual Orv::Object {
public:
    GuitarCharacter() : mPlayerNum(0) {}
    virtual ~GuitarCharacter() {}
    // Whether the hand animation follows the playing.
    virtual void EnableHands(bool enable) {}
    virtual void StartStarPower() {}
    virtual bool PlayingStarPower() const { return false; }
    virtual bool PlayingFarStarPower() const { return false; }

    int GetPlayerNum() const { return mPlayerNum; }
    void SetPlayerNum(int player) { mPlayerNum = player; }

private:
    int mPlayerNum;
};
