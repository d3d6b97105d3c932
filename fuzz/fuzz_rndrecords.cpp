// Reads any bytes as the record of a line, a motion trail, a data block, a screen mask, a text
// reveal cursor, a movie or a rendered texture (the first byte picks which and the byte order),
// then draws what it read through a camera a few times at a few frames and saves it: a count the
// record cannot hold must be refused, a trail's length and rate stay in range, and the saved
// record must read back whole.
#include "FuzzRnd.h"
#include "math/Trig.h"
#include "obj/DataFile.h"
#include "obj/LoadMgr.h"
#include "obj/ObjectDir.h"
#include "os/System.h"
#include "render/Blur.h"
#include "render/Cam.h"
#include "render/Cursor.h"
#include "render/Dir.h"
#include "render/Font.h"
#include "render/Line.h"
#include "render/Mat.h"
#include "render/Mem.h"
#include "render/Mesh.h"
#include "render/Movie.h"
#include "render/RenderedTex.h"
#include "render/NullRnd.h"
#include "obj/Loader.h"
#include "render/ScreenMask.h"
#include "render/Tex.h"
#include "render/Text.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cstdlib>
#include <string>

namespace {

RndCam *gCam;

void Init() {
    fuzz::StartRndObjects("(Mesh (types)) (Line (types)) (Blur (types)) (Mem (types)) (ScreenMask (types))"
                          " (Font (types)) (Text (types)) (Cursor (types)) (Movie (types)) (RenderedTex (types))"
                          " (RndDir (types))",
                          kPlatformNone);
    TrigTableInitSize(32);
    TheRnd->Init();
    gCam = Orv::Object::New<RndCam>();
    gCam->SetName("cam", ObjectDir::sMainDir);
    gCam->SetFrustum(1, 1000, 0.5f);
    RndMat *mat = Orv::Object::New<RndMat>();
    mat->SetName("m.mat", ObjectDir::sMainDir);
    RndMesh *mesh = Orv::Object::New<RndMesh>();
    mesh->SetName("mesh", ObjectDir::sMainDir);
    mesh->SetMat(mat);
    // What cursor, movie and rendered texture records name: a text in a font, a trail of the
    // mesh, a texture and a directory.
    fuzz::TextInFont("text", mat, 'a', 'z')->SetText("typing");
    RndBlur *blur = Orv::Object::New<RndBlur>();
    blur->SetName("blur", ObjectDir::sMainDir);
    blur->SetMesh(mesh);
    RndTex *tex = Orv::Object::New<RndTex>();
    tex->SetName("out.tex", ObjectDir::sMainDir);
    tex->SetBitmap(16, 16, 32, RndTex::kRegular, false);
    RndDir *sub = Orv::Object::New<RndDir>();
    sub->SetName("sub", ObjectDir::sMainDir);
}

template <class T> void Exercise(const uint8_t *data, size_t size, bool little) {
    T *obj = fuzz::LoadFresh<T>(data, size, little);
    fuzz::Run([&] {
        gCam->Select();
        RndAnimatable *a = dynamic_cast<RndAnimatable *>(obj);
        if (RndDrawable *d = dynamic_cast<RndDrawable *>(obj)) {
            for (int i = 0; i < 4; i++) {
                if (a) a->SetFrame(i * 1.7f - 1, 1);
                d->Draw(RndDrawable::kDrawNormal);
            }
            Sphere sphere;
            d->MakeWorldSphere(sphere, true);
        }
        if (RndBlur *b = dynamic_cast<RndBlur *>(obj)) {
            if (b->Length() < 0 || b->Rate() < 1 || (int)b->History().size() > b->Length()) abort();
        }
        fuzz::SavedReadsBackWhole(obj, little);
    });
    delete obj;
    // A movie's file starts loading from its record; nothing here polls it.
    while (!TheLoadMgr.Loaders().empty()) delete TheLoadMgr.Loaders().front();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 1) return 0;
    bool little = !(data[0] & 1);
    switch ((data[0] >> 1) & 7) {
    case 0: Exercise<RndLine>(data + 1, size - 1, little); break;
    case 1: Exercise<RndBlur>(data + 1, size - 1, little); break;
    case 2: Exercise<RndMem>(data + 1, size - 1, little); break;
    case 4: Exercise<RndCursor>(data + 1, size - 1, little); break;
    case 5: Exercise<RndMovie>(data + 1, size - 1, little); break;
    case 6: Exercise<RndRenderedTex>(data + 1, size - 1, little); break;
    default: Exercise<RndScreenMask>(data + 1, size - 1, little); break;
    }
    return 0;
}
