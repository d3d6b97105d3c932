/*
 * Runs a venue effect as a directory that is visible only while it plays. Start shows it and
 * rewinds its animations, Poll advances them while it shows, and Stop hides it and frees its
 * particles.
 */
#include "world/WorldFx.h"
#include "obj/ObjDirItr.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "render/Mat.h"
#include "render/Part.h"
#include "utl/BinStream.h"

void WorldFx::Start() {
    SetShowing(true);
    for (ObjDirItr<RndAnimatable> it(this, true); it; ++it) {
        // The directory itself is one too; its frame means nothing here.
        if (static_cast<RndAnimatable *>(it) != static_cast<RndAnimatable *>(this)) it->SetFrame(0, 1.0f);
    }
}

void WorldFx::Stop() {
    SetShowing(false);
    for (ObjDirItr<RndParticleSys> it(this, true); it; ++it) it->FreeAllParticles();
}

void WorldFx::Poll() {
    if (!Showing()) return;
    for (const RndMember<RndAnimatable> &m : mAnims) {
        RndAnimatable *a = m.ptr;
        if (!a) continue;
        // Elapsed time is taken in the animation's own units before it becomes frames: 0.5 units
        // at 30 frames per unit adds 15.
        a->SetFrame(a->Frame() + TheTaskMgr.DeltaTime(a->Units()) * a->FramesPerUnit(), 1.0f);
    }
}

// Entering also stops, so the effect stays hidden until something calls Start.
void WorldFx::Enter() { Stop(); }

void WorldFx::Exit() { Stop(); }

DataNode WorldFx::Handle(DataArray *msg, bool warn) {
    static Symbol start("start"), stop("stop");
    Symbol m = msg->Sym(1);
    if (m == start) {
        Start();
        return DataNode(0);
    }
    if (m == stop) {
        Stop();
        return DataNode(0);
    }
    DataNode r = RndDir::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m);
    return r;
}

void WorldFx::Save(BinStream &s) {
    s << REV;
    RndDir::Save(s);
}

void WorldFx::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    RndDir::PreLoad(s);
}

void WorldFx::PostLoad(BinStream &s) { RndDir::PostLoad(s); }
