#include "char/CharUtl.h"
#include "obj/ObjectDir.h"
#include "render/Trans.h"
#include <cstring>

namespace {

const int kBoneNameSize = 256;

}

RndTransformable *CharUtlFindBone(const char *name, ObjectDir *dir) {
    if (!name || !dir) return nullptr;
    const char *dot = strchr(name, '.');
    size_t base = dot ? (size_t)(dot - name) : strlen(name);
    // The longer suffix must fit with the terminator.
    if (base + sizeof(".trans") > (size_t)kBoneNameSize) return nullptr;
    char buf[kBoneNameSize];
    memcpy(buf, name, base);
    for (const char *suffix : {".trans", ".mesh"}) {
        strcpy(buf + base, suffix);
        if (RndTransformable *t = dynamic_cast<RndTransformable *>(dir->FindObject(buf, false))) return t;
    }
    return nullptr;
}
