#pragma once
#include "game/play/PlayerState.h"
#include "obj/Object.h"

// A player's track on the note highway, as the gameplay tells it what happens: the note
// highway draws it. This base shows nothing, which is what a headless game plays with.
class Track : public virtual Orv::Object {
public:
    virtual ~Track() {}
    virtual void Hit(float ms, int gem, PhraseState state) {}
    // slot: the strummed slot (0 to 4), or -1 for none.
    virtual void Miss(float ms, int gem, int slot) {}
    virtual void Pass(int gem) {}
    virtual void ReleaseGem(float ms, int gem) {}
    virtual void SetFretButtonPressed(int slot, bool pressed) {}
    // The player's own state and, in co-operative play, the band's; copied whole.
    virtual void SetPlayerState(const PlayerState &state) {}
    virtual void SetCombinedState(const PlayerState &state) {}
};
