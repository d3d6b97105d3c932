#pragma once
#include "obj/Object.h"

// A player's guitarist on stage, as the gameplay drives it; the characters give it its clips.
class GuitarCharacter : public virtual Orv::Object {
public:
    virtual ~GuitarCharacter() {}
    // Whether the hand animation follows the playing.
    virtual void EnableHands(bool enable) {}
    virtual void StartStarPower() {}
};
