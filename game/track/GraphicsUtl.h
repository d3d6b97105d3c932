#pragma once
// How every object of the note highway gets its graphics: private copies of the templates in
// the track directory, so that each player's track animates and recolours on its own, and the
// track's materials by name. Missing templates are fatal.
#include "obj/ObjectDir.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"

class RndDir;
class RndMat;

// The loaded track panel's directory, whose templates the highway copies.
extern RndDir *TheTrackDir;
ObjectDir *TrackDirectory();

// Out of every group that holds the object.
void UnhookGroupParents(Orv::Object *obj);
// Out of every group, and off its transform parent.
void UnhookAllParents(Orv::Object *obj);
// The material name + ".mat" of the track directory; "Could not find %s" when missing.
RndMat *GetTrackMat(const char *name);

// A new object of the template's own class, a copy of it, in no directory: the caller owns it.
template <class T> T *NewRndCopy(T *src) {
    T *result = dynamic_cast<T *>(Orv::Object::NewObject(src->ClassName()));
    ORV_ASSERT(result);
    if (!result) ORV_FAIL("Could not copy %s", src->Name());
    result->Copy(src, Orv::kCopyInstance);
    return result;
}

// A copy of the track directory's object of that name and class, the template first taken out
// of its groups and off its parent when asked, so the template itself is never drawn.
template <class T> T *NewRndCopyTrack(const char *name, bool detach) {
    T *src = TrackDirectory()->Find<T>(name);
    if (!src) {
        ORV_FAIL("Could not find %s", name);
        return nullptr;
    }
    if (detach) UnhookAllParents(src);
    return NewRndCopy(src);
}

// The track directory's object of that name and class; "Could not find %s" when missing.
template <class T> T *FindTrackObject(const char *name) {
    T *obj = TrackDirectory()->Find<T>(name);
    if (!obj) ORV_FAIL("Could not find %s", name);
    return obj;
}
