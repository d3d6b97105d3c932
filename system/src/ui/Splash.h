#pragma once
#include "utl/FilePath.h"
#include "utl/Timer.h"

// The start-up splash scenes: each is drawn once into both frame buffers, so it stays on screen
// while the main thread does long work, and stays up at least `ui` `min_splash_time` seconds
// before the next one replaces it (or the splash object goes).
class Splash {
public:
    Splash();
    ~Splash();
    // The file must load as a renderer directory holding the camera "splash.cam".
    void Show(const FilePath &file);
    // Until the last Show is the minimum time old; at once before any Show.
    void Wait();
    float MinTime() const { return mMinTime; }

private:
    float mMinTime;
    Timer mTimer;
    bool mStarted;
};
