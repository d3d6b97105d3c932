#pragma once

// Scrubs the song time with a pad's left stick while the song is paused: at full deflection a
// second a poll, as the fifth power of the stick, between 0 and the end time.
class Shuttle {
public:
    Shuttle() : mMs(0), mEndMs(0), mActive(false), mPlayer(0) {}

    // The song time, unchanged while inactive or without pad data.
    float Poll();
    void SetActive(bool active) { mActive = active; }
    bool IsActive() const { return mActive; }
    void SetMs(float ms) { mMs = ms; }
    float GetMs() const { return mMs; }
    void SetEndMs(float ms) { mEndMs = ms; }
    float GetEndMs() const { return mEndMs; }
    // The player whose pad drives it.
    void SetPlayer(int player) { mPlayer = player; }
    int GetPlayer() const { return mPlayer; }

private:
    float mMs;
    float mEndMs;
    bool mActive;
    int mPlayer;
};
