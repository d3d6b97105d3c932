#pragma once
// The play list of a clip driver as a screen overlay: a track per entry, newest at the bottom,
// with its clip's frames, the blends between neighbours and their numbered transition nodes.
// Made on the stack for one drawing; debug configuration only.
#ifdef ORV_DEBUG
#include "math/Color.h"
#include <vector>

class CharDriver;
class CharClipDriver;

class CharDriverDisplay {
public:
    CharDriverDisplay() : mScale(0), mBaseY(0), mWidth(0), mRightEdge(0) {}
    // Returns the y above the display (y itself without a driver).
    float Draw(CharDriver *driver, float y);
    void SetOffsets(CharDriver *driver);
    void DrawTrack(CharClipDriver *entry, int track);
    void DrawTransition(CharClipDriver *entry, int track, float frame, float length);
    void DrawBeat(int track, float frame, const Orv::Color &c);
    void DrawCursor(int track, float frame);
    void DrawTri(int track, float frame, const Orv::Color &c);
    float GetX(int track, float frame) const { return frame * mScale + mOffsets[track]; }
    float GetY(int track) const { return mBaseY - 40.0f * track; }
    float Scale() const { return mScale; }
    float RightEdge() const { return mRightEdge; }

private:
    float mScale;
    std::vector<float> mOffsets;
    float mBaseY;
    float mWidth;
    float mRightEdge;
};

float DisplayCharDriver(CharDriver *driver, float y);
#endif
