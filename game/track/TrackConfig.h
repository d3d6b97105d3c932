#pragma once
#include "utl/Symbol.h"

class RndBitmap;
class RndCam;
class RndMat;

// The slots across one track, left to right for a right-handed player.
static const int kNumSlots = 5;
#define MAX_SLOTS 5
// Animation frames per millisecond of song time: 30 a second.
static const float kMsToFPS = 0.03f;

// What every object of one player's highway reads of that track: whose it is, which part of
// the song it shows, how fast it scrolls and where its slots lie. The player track fills it;
// the rest only read it. Positions along the track are song ms x GemSpacing().
class TrackConfig {
public:
    TrackConfig(int player, Symbol type, RndBitmap *surface);

    int Player() const { return mPlayer; }
    int TrackNum() const { return mTrackNum; }
    Symbol Type() const { return mType; }
    RndBitmap *Surface() const { return mSurface; }
    bool IsLefty() const { return mLefty; }
    bool IsDualPerspective() const { return mDualPerspective; }
    float TrackSpeed() const { return mSpeed; }
    // World units per millisecond: 60 a second at speed 1.
    float GemSpacing() const { return mSpeed * 0.06f; }
    float GetRawSlotCenter(int slot) const { return (float)(slot - 2) * 4.0f; }
    // A left-handed track draws slot 0 on the right.
    float GetSlotCenter(int slot) const { return GetRawSlotCenter(mLefty ? 4 - slot : slot); }
    // The slot's colour name from track_graphics slot_colors.
    const char *GetSlotColor(int slot) const;
    // The track material of the format with the slot's colour, or "star" for slot 5 and up.
    RndMat *GetSlotMat(const char *format, int slot) const;
    bool InsideGemsRange(int tick) const { return mGemsBegin <= tick && tick < mGemsEnd; }

    void SetLefty(bool lefty) { mLefty = lefty; }
    void SetTrackNum(int trackNum);
    // The speed factor, of which GemSpacing() is made.
    void SetGemSpacing(float speed) { mSpeed = speed; }
    void SetGemsRange(int begin, int end) {
        mGemsBegin = begin;
        mGemsEnd = end;
    }

private:
    int mPlayer;
    Symbol mType;
    RndBitmap *mSurface;
    bool mDualPerspective;
    int mTrackNum;
    bool mLefty;
    float mSpeed;
    int mGemsBegin;
    int mGemsEnd;
};

// Points one track's camera at its own vertical strip of the screen.
class TrackPerspective {
public:
    void SetCam(int index, int count, RndCam &cam) const;
};
