/*
 * Turns references into names for writing and names back into objects for reading; a null
 * reference becomes an empty name, which reads back as null and is not looked up.
 */
#include "obj/ObjStream.h"

namespace ObjStream {

const char *RefName(const Orv::Object *obj) { return obj ? obj->Name() : ""; }

Orv::Object *FindRef(Orv::Object *owner, const char *name) {
    if (!name || !*name) return nullptr;
    ObjectDir *dir = owner ? owner->Dir() : nullptr;
    return dir ? dir->FindObject(name, false) : nullptr;
}

void ReportMissing(Orv::Object *owner, const char *name) {
#ifdef ORV_DEBUG
    ObjectDir *dir = owner ? owner->Dir() : nullptr;
    if (dir) {
        DebugNotify(MakeString("Couldn't find %s in %s", name, PathName(dir)));
    } else {
        DebugNotify(MakeString("No dir to find %s", name));
    }
#endif
}

}
