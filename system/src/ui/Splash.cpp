/*
 * Draws splash scenes and holds each for a minimum time. Show loads the next scene before it waits
 * out the last one, so loading time counts toward the wait, and it restarts the timer only once
 * the new scene is drawn.
 */
#include "ui/Splash.h"
#include "obj/DirLoader.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjectDir.h"
#include "obj/SystemConfig.h"
#include "os/Debug.h"
#include "platform/ee/Clock.h"
#include "render/Cam.h"
#include "render/Draw.h"
#include "render/Rnd.h"

Splash::Splash() : mMinTime(0), mStarted(false) {
    static Symbol ui("ui"), min_splash_time("min_splash_time");
    SystemConfig(ui)->FindData(min_splash_time, mMinTime, true);
}

Splash::~Splash() { Wait(); }

// The setting is in seconds and the timer in milliseconds: 1.5 holds until 1500.
void Splash::Wait() {
    if (!mStarted) return;
    while (mTimer.SplitMs() < mMinTime * 1000.0f) ClockSpin();
}

void Splash::Show(const FilePath &file) {
    ObjectDir *dir = DirLoader::LoadObjects(file, nullptr, nullptr);
    // In both configurations: drawing what did not load would reach through null.
    RndDrawable *draw = dynamic_cast<RndDrawable *>(dir);
    if (!dir) ORV_FAIL("%s did not load as a renderer directory", file.c_str());
    RndCam *cam = dir->Find<RndCam>("splash.cam", false);
    if (!cam) {
        delete dir;
        ORV_FAIL("Could not find %s", "splash.cam");
    }
    Wait();
    for (int i = 0; i < 2; i++) {
        TheRnd->BeginDrawing();
        cam->Select();
        if (draw) {
            draw->DrawShowing(RndDrawable::kDrawNormal);
        } else {
            // A directory that cannot be drawn as a whole has the drawables inside it drawn one by
            // one.
            for (ObjDirItr<RndDrawable> it(dir, true); it; ++it) it->Draw(RndDrawable::kDrawNormal);
        }
        TheRnd->EndDrawing();
    }
    delete dir;
    mTimer.Reset();
    mTimer.Start();
    mStarted = true;
}
