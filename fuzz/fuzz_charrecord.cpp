// Reads any bytes as a character record of any revision (the first byte picks the byte order
// and whether the character is its own directory) into a character holding bones, a skinned and
// a rigid mesh and level and shadow groups, then synchronises it, draws it through near and far
// cameras, casts its shadow and saves it: bad counts must be refused, the shadow bones given
// back, and the saved record must read back whole.
#include "FuzzRnd.h"
#include "char/CharInit.h"
#include "char/Character.h"
#include "math/Trig.h"
#include "obj/ObjectDir.h"
#include "render/Cam.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/NullRnd.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cstdlib>

namespace {

RndCam *gCam;

void Init() {
    fuzz::StartRndObjects("(Mesh (types)) (Group (types)) (RndDir (types)) (Character (types))", kPlatformNone);
    TrigTableInitSize(32);
    TheRnd->Init();
    CharInit();
    gCam = Orv::Object::New<RndCam>();
    gCam->SetName("cam", ObjectDir::sMainDir);
    gCam->SetFrustum(1, 1000, 0.8f);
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

// What the records name: bones, meshes and groups.
void Populate(Character *ch, ObjectDir *home) {
    RndTransformable *pelvis = Bone("bone_pelvis.trans", home, 0, 0, 30, nullptr);
    RndTransformable *head = Bone("bone_head.trans", home, 0, 0, 60, pelvis);
    RndTransformable *clavicle = Bone("bone_L-clavicle.trans", home, -5, 0, 50, pelvis);
    Bone("bone_L-hand.trans", home, -25, 0, 50, clavicle);
    RndMesh *skin = Orv::Object::New<RndMesh>();
    skin->SetName("skin.mesh", home);
    skin->MakeBones()->SetBone(0, pelvis);
    skin->GetBones()->SetBone(1, head);
    RndMesh *rigid = Orv::Object::New<RndMesh>();
    rigid->SetName("rigid.mesh", home);
    rigid->SetTransParent(head, false);
    const char *groups[] = {"lod0.grp", "lod1.grp", "shadow.grp"};
    for (const char *name : groups) {
        RndGroup *g = Orv::Object::New<RndGroup>();
        g->SetName(name, home);
        g->AddObject(skin, nullptr);
        g->AddObject(rigid, nullptr);
    }
}

void Look(float distance) {
    Transform x;
    x.Reset();
    x.v.Set(0, -distance, 36);
    gCam->SetLocalXfm(x);
    gCam->Select();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 1) return 0;
    bool little = !(data[0] & 1), own = (data[0] & 2) != 0;
    // A character of its own file, or one inside another directory (the main one).
    Character *ch = Orv::Object::New<Character>();
    ch->SetName("char", own ? static_cast<ObjectDir *>(ch) : ObjectDir::sMainDir);
    ObjectDir *home = own ? static_cast<ObjectDir *>(ch) : ObjectDir::sMainDir;
    Populate(ch, home);
    fuzz::Run([&] {
        BufStream s((void *)(data + 1), (int)size - 1, little);
        ch->Load(s);
    });
    fuzz::Run([&] {
        ch->SyncObjects();
        ch->Enter();
        for (float d : {50.0f, 400.0f, 3000.0f}) {
            Look(d);
            ch->Draw(RndDrawable::kDrawNormal);
            ch->ComputeScreenSize(gCam);
        }
        Transform light;
        light.Reset();
        light.m.y.Set(0, 0, -1);
        light.m.z.Set(0, 1, 0);
        ch->DrawShadow(light, Plane(0, 0, 1, 0));
        Sphere sphere;
        ch->MakeWorldSphere(sphere, true);
        ch->CalcBoundingSphere();
        MemStream out(little);
        ch->PreSave();
        ch->Save(out);
        if (!ch->ShadowBones().empty()) abort();
        int saved = out.Tell();
        out.Seek(0, BinStream::kSeekBegin);
        ch->Load(out);
        if (out.Tell() != saved) abort();
    });
    delete ch;
    // What stood beside a character inside another directory goes with it.
    if (!own) {
        for (const char *name : {"bone_pelvis.trans", "bone_head.trans", "bone_L-clavicle.trans", "bone_L-hand.trans",
                                 "skin.mesh", "rigid.mesh", "lod0.grp", "lod1.grp", "shadow.grp"}) {
            delete ObjectDir::sMainDir->FindObject(name, false);
        }
    }
    return 0;
}
