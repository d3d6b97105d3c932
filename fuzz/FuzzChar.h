#pragma once
// What the character fuzz targets start once: the renderer's objects (FuzzRnd.h) with the types a
// target makes, the table trigonometry, the null renderer and the character library; and the
// pieces their characters and records are made and checked with.
#include "FuzzRnd.h"
#include "char/CharInit.h"
#include "math/Trig.h"
#include "obj/ObjectDir.h"
#include "render/NullRnd.h"
#include "render/Trans.h"
#include "utl/MemStream.h"
#include <cstdlib>

namespace fuzz {

// `types`: the object types the target makes beyond the renderer's own, as the configuration
// lists them ("(CharBone (types))").
inline void StartCharObjects(const char *types) {
    StartRndObjects(types, kPlatformNone);
    TrigTableInitSize(32);
    TheRnd->Init();
    CharInit();
}

// A transformable named in dir at pos, under parent when there is one.
inline RndTransformable *Place(ObjectDir *dir, const char *name, RndTransformable *parent, const Vector3 &pos) {
    RndTransformable *t = Orv::Object::New<RndTransformable>();
    t->SetName(name, dir);
    Transform x;
    x.Reset();
    x.v = pos;
    t->SetLocalXfm(x);
    if (parent) t->SetTransParent(parent, false);
    return t;
}

// The object's record saved must read back whole into the object itself; aborts where it does
// not (a failure report on the way is an answer).
template <class T> void SavedReadsBackInPlace(T *obj, bool little) {
    Run([&] {
        MemStream out(little);
        obj->Save(out);
        int saved = out.Tell();
        out.Seek(0, BinStream::kSeekBegin);
        obj->Load(out);
        if (out.Tell() != saved) abort();
    });
}

} // namespace fuzz
