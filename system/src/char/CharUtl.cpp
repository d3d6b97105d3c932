#include "char/CharUtl.h"
#include "obj/ObjectDir.h"
#include "render/Trans.h"
#include <string>

RndTransformable *CharUtlFindBone(const char *name, ObjectDir *dir) {
    if (!name || !dir) return nullptr;
    std::string base(name);
    size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.erase(dot);
    if (RndTransformable *t = dir->Find<RndTransformable>((base + ".trans").c_str())) return t;
    return dir->Find<RndTransformable>((base + ".mesh").c_str());
}
