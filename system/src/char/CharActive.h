#pragma once

// A component that the game switches on and off each frame with its own notion of whether the
// player's character is active (a note-driven animation child).
class CharActive {
public:
    CharActive() : mActive(true) {}
    virtual ~CharActive() {}
    virtual void SetActive(bool active) { mActive = active; }
    bool Active() const { return mActive; }

protected:
    bool mActive;
};
