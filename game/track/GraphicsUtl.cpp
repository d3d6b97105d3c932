/*
 * Looks up the track directory's objects and takes them out of the groups and parents that hold
 * them.
 */
#include "game/track/GraphicsUtl.h"
#include "render/Dir.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Trans.h"
#include "render/Utl.h"

RndDir *TheTrackDir = nullptr;

ObjectDir *TrackDirectory() {
    if (!TheTrackDir) ORV_FAIL("No track directory loaded");
    return TheTrackDir;
}

void UnhookGroupParents(Orv::Object *obj) {
    while (RndGroup *g = GroupOwner(obj)) g->RemoveObject(obj);
}

void UnhookAllParents(Orv::Object *obj) {
    UnhookGroupParents(obj);
    if (RndTransformable *t = dynamic_cast<RndTransformable *>(obj)) t->SetTransParent(nullptr, false);
}

RndMat *GetTrackMat(const char *name) {
    const char *full = MakeString("%s.mat", name);
    RndMat *mat = TrackDirectory()->Find<RndMat>(full);
    if (!mat) ORV_FAIL("Could not find %s", full);
    ORV_ASSERT(mat);
    return mat;
}
