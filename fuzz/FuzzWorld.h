#pragma once
// The venue's objects started once on the null renderer, and an empty venue with its camera.
#include "FuzzRnd.h"
#include "math/Trig.h"
#include "obj/TaskMgr.h"
#include "render/Cam.h"
#include "render/NullRnd.h"
#include "world/Dir.h"
#include "world/WorldInit.h"

namespace fuzz {

// `types` as StartRndObjects takes them.
inline void StartWorld(const char *types) {
    StartRndObjects(types, kPlatformNone);
    TrigTableInitSize(32);
    TheRnd->Init();
    TheTaskMgr.Init();
    WorldInit();
}

// A venue named `name` whose camera is "venue.cam".
inline WorldDir *VenueWithCam(const char *name) {
    WorldDir *w = new WorldDir;
    w->SetName(name, w);
    RndCam *cam = new RndCam;
    cam->SetName("venue.cam", w);
    w->SetCam(cam);
    return w;
}

} // namespace fuzz
