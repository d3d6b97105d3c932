// Reads any bytes as the record of one of the IK and look components (the first byte picks the
// class and the byte order) into a character holding a small skeleton, polls the character a
// few frames on a moving clock and saves the record: no record may put a number that is not
// finite on a bone, and the saved record must read back whole.
#include "FuzzRnd.h"
#include "char/CharEyes.h"
#include "char/CharIKHand.h"
#include "char/CharIKRod.h"
#include "char/CharInit.h"
#include "char/CharLookAt.h"
#include "char/CharTwist.h"
#include "char/Character.h"
#include "math/Trig.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjectDir.h"
#include "obj/TaskMgr.h"
#include "render/NullRnd.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cmath>
#include <cstdlib>

namespace {

const char *const kClasses[] = {"CharIKHand", "CharIKFoot", "CharLookAt", "CharEyes",
                                "CharIKRod",  "CharForeTwist", "CharUpperTwist"};
const int kNumClasses = sizeof(kClasses) / sizeof(kClasses[0]);

void Init() {
    fuzz::StartRndObjects("(Character (types))", kPlatformNone);
    TrigTableInitSize(32);
    TheRnd->Init();
    TheTaskMgr.Init();
    CharInit();
}

RndTransformable *Bone(const char *name, ObjectDir *dir, float x, float y, float z, RndTransformable *parent) {
    RndTransformable *t = Orv::Object::New<RndTransformable>();
    t->SetName(name, dir);
    Transform xfm;
    xfm.Reset();
    xfm.v.Set(x, y, z);
    t->SetLocalXfm(xfm);
    if (parent) t->SetTransParent(parent, false);
    return t;
}

// Short names, so that records reach them: a chain a-b-c with a toe d, a head e with an eye f,
// a free target t, and an eye look-at l for the eyes' list.
void Populate(Character *ch) {
    RndTransformable *a = Bone("a", ch, 0, 0, 20, nullptr);
    RndTransformable *b = Bone("b", ch, 10, 0, 0, a);
    RndTransformable *c = Bone("c", ch, 10, 0, 0, b);
    Bone("d", ch, 2, 0, 0, c);
    RndTransformable *e = Bone("e", ch, 0, 0, 30, nullptr);
    RndTransformable *f = Bone("f", ch, 0, 1, 0, e);
    Bone("t", ch, 5, 5, 5, nullptr);
    CharLookAt *l = Orv::Object::New<CharLookAt>();
    l->SetName("l", ch);
    l->SetSource(f);
    l->SetPivot(f);
}

bool Finite(const Transform &t) {
    const float *v[4] = {&t.m.x.x, &t.m.y.x, &t.m.z.x, &t.v.x};
    for (const float *p : v) {
        for (int i = 0; i < 3; i++)
            if (!std::isfinite(p[i])) return false;
    }
    return true;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 1) return 0;
    bool little = !(data[0] & 0x80);
    const char *cls = kClasses[(data[0] & 0x7f) % kNumClasses];
    Character *ch = Orv::Object::New<Character>();
    ch->SetName("char", ch);
    Populate(ch);
    Orv::Object *obj = Orv::Object::NewObject(Symbol(cls));
    obj->SetName("x", ch);
    fuzz::Run([&] {
        BufStream s((void *)(data + 1), (int)size - 1, little);
        obj->Load(s);
    });
    fuzz::Run([&] {
        ch->SyncObjects();
        TheTaskMgr.SetSecondsBeat(0, 0);
        ch->Enter();
        for (int f = 1; f <= 6; f++) {
            TheTaskMgr.SetSecondsBeat(f * 0.7f, f * 1.3f);
            ch->Poll();
        }
        for (ObjDirItr<RndTransformable> t(ch, false); t; ++t) {
            if (!Finite(t->WorldXfm())) abort();
        }
        MemStream out(little);
        obj->Save(out);
        int saved = out.Tell();
        out.Seek(0, BinStream::kSeekBegin);
        obj->Load(out);
        if (out.Tell() != saved) abort();
    });
    delete ch;
    return 0;
}
