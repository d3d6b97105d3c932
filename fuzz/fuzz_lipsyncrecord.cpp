// Reads any bytes as a lip-sync servo record of any revision (the first byte picks the byte
// order) beside the transformables its register maps name: a path too long for its buffer and a
// bad count must be refused, and what reads must save and read back whole.
#include "FuzzRnd.h"
#include "char/CharInit.h"
#include "char/FaceFxLipSyncServo.h"
#include "math/Trig.h"
#include "obj/ObjectDir.h"
#include "render/Trans.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cstdlib>

namespace {

void Init() {
    fuzz::StartRndObjects("(FaceFxLipSyncServo (types)) (CharWeightable (types))", kPlatformNone);
    TrigTableInitSize(32);
    CharInit();
    // A bone block keeps a transformable for channels without a bone.
    Orv::Object::RegisterFactory(RndTransformable::StaticClassName(), RndTransformable::NewObject);
    for (const char *name : {"neck", "head"}) {
        RndTransformable *t = new RndTransformable;
        t->SetName(name, ObjectDir::sMainDir);
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 1) return 0;
    bool little = !(data[0] & 1);
    FaceFxLipSyncServo *servo = Orv::Object::New<FaceFxLipSyncServo>();
    servo->SetName("servo", ObjectDir::sMainDir);
    bool read = false;
    fuzz::Run([&] {
        BufStream s((void *)(data + 1), (int)size - 1, little);
        servo->Load(s);
        read = !s.Fail();
    });
    if (read) {
        fuzz::Run([&] {
            MemStream out(little);
            servo->Save(out);
            int saved = out.Tell();
            size_t maps = servo->Registers().size();
            out.Seek(0, BinStream::kSeekBegin);
            FaceFxLipSyncServo *back = Orv::Object::New<FaceFxLipSyncServo>();
            back->SetName("back", ObjectDir::sMainDir);
            back->Load(out);
            if (out.Tell() != saved || back->Registers().size() != maps) abort();
            delete back;
        });
    }
    delete servo;
    return 0;
}
