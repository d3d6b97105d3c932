// Reads any bytes as the records of a list, a picture, a proxy and a screenshot: a count and,
// for each, its class then its record. Whatever loaded is polled on a moving UI clock, scrolled
// and pressed, drawn, collided with and saved again. The first byte picks the stream's byte
// order. The widgets' resources and the proxy's scene are small scenes the target writes into a
// scratch folder at its start; ORV_FUZZ_SEEDS=DIR writes seed inputs there as well.
#include "FuzzPanel.h"
#include "obj/DirLoader.h"
#include "obj/TaskMgr.h"
#include "os/JoypadMsgs.h"
#include "render/Dir.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Text.h"
#include "ui/PanelDir.h"
#include "ui/Screenshot.h"
#include "ui/UIList.h"
#include "ui/UIPicture.h"
#include "ui/UIProxy.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

#define FUZZ_COLORS                                                                                \
    "((highlight (normal 1 0 0) (focused 1 0 0) (disabled 1 0 0) (selecting 1 0 0))"              \
    " (normal (normal 0 1 0) (focused 0 1 0) (disabled 0 1 0) (selecting 0 1 0))"                  \
    " (disabled (normal 0 0 1) (focused 0 0 1) (disabled 0 0 1) (selecting 0 0 1)))"

const char kTypes[] =
    "(Font (types)) (Mesh (superclasses Draw Trans) (types)) (Text (superclasses Draw Trans) (types))"
    " (Poll (types)) (RndDir (types)) (PanelDir (types)) (UIComponent (select_frames 2) (types))"
    " (UIList (resource_file \"FOLDER/list.pexa\") (types"
    "    (menu (vertical 1) (colors " FUZZ_COLORS ") (back_arrow \"arrow.mesh\") (next_arrow \"arrow.mesh\")"
    "       (highlight \"hl.mesh\") (element (text row.tmpl)) (provider (\"item\")))"
    "    (icons (vertical 0) (colors " FUZZ_COLORS " " FUZZ_COLORS ") (back_arrow \"\") (next_arrow \"\")"
    "       (highlight \"\") (element (text row.tmpl) (mesh arrow.mesh)) (provider (\"item\" \"row.mat\")))))"
    " (UIPicture (resource_file \"FOLDER/picture.pexa\") (types (default (mesh \"pic.mesh\"))"
    "    (bare (mesh \"bare.mesh\"))))"
    " (UIProxy (types (box (file \"FOLDER/box.pexa\")) (main (file \"FOLDER/box.pexa\") (main_trans \"box.mesh\"))))"
    " (Screenshot (types))"
    // The objects list closes here, the ui section follows, and an entry of no use takes the
    // list's own closing.
    ") (ui (use_joypad 0) (cam (near 1) (far 1000) (fov 90) (y -224) (z-range 0 1))"
    "    (env (ambient 1 1 1)) (init)) (fuzz_end (types)";

RndMesh *Square(const char *name, ObjectDir *dir) {
    RndMesh *m = Orv::Object::New<RndMesh>();
    m->SetName(name, dir);
    m->Verts().resize(4);
    const float kCorners[4][2] = {{-8, -8}, {8, -8}, {8, 8}, {-8, 8}};
    for (int i = 0; i < 4; i++) m->Verts()[i].pos = Vector3(kCorners[i][0], 0, kCorners[i][1]);
    m->Faces().push_back(RndMesh::Face(0, 1, 2));
    m->Faces().push_back(RndMesh::Face(0, 2, 3));
    return m;
}

void WriteResources(const std::string &folder) {
    RndDir *list = new RndDir;
    list->SetName("list.pexa", list);
    RndMat *mat = Orv::Object::New<RndMat>();
    mat->SetName("row.mat", list);
    RndFont *font = Orv::Object::New<RndFont>();
    font->SetName("row.font", list);
    font->SetMat(mat);
    RndText *t = Orv::Object::New<RndText>();
    t->SetName("row.tmpl", list);
    t->SetFont(font);
    Square("arrow.mesh", list);
    Square("hl.mesh", list);
    DirLoader::SaveObjects((folder + "/list.pexa").c_str(), list);
    delete list;
    RndDir *pic = new RndDir;
    pic->SetName("picture.pexa", pic);
    RndMat *pm = Orv::Object::New<RndMat>();
    pm->SetName("pic.mat", pic);
    Square("pic.mesh", pic)->SetMat(pm);
    Square("bare.mesh", pic);
    DirLoader::SaveObjects((folder + "/picture.pexa").c_str(), pic);
    delete pic;
    RndDir *box = new RndDir;
    box->SetName("box.pexa", box);
    Square("box.mesh", box)->SetTransParent(box, false);
    DirLoader::SaveObjects((folder + "/box.pexa").c_str(), box);
    delete box;
}

Orv::Object *Make(uint8_t kind) {
    switch (kind % 4) {
    case 0: return Orv::Object::New<UIList>();
    case 1: return Orv::Object::New<UIPicture>();
    case 2: return Orv::Object::New<UIProxy>();
    default: return Orv::Object::New<Screenshot>();
    }
}

// One input of each class with a type that reaches its resources.
void WriteSeeds(const char *dir) {
    const char *types[] = {"menu", "default", "main", ""};
    for (uint8_t kind = 0; kind < 4; kind++) {
        Orv::Object *o = Make(kind);
        o->SetName("seed", ObjectDir::sMainDir);
        if (*types[kind]) o->SetType(Symbol(types[kind]));
        FuzzWriteSeed(dir, o, kind);
    }
}

void Init() {
    FuzzStartUI("uiwidgets", kTypes, {"list.pexa", "picture.pexa", "box.pexa"}, WriteResources);
    if (const char *seeds = getenv("ORV_FUZZ_SEEDS")) WriteSeeds(seeds);
}

const int kMaxWidgets = 4;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    bool little = true;
    std::vector<Orv::Object *> objs;
    PanelDir *dir = FuzzPanelOf(data, size, kMaxWidgets, "w", Make, objs, little);
    if (!dir) return 0;
    int count = (int)objs.size();
    fuzz::Run([&] { dir->SyncObjects(); });
    float now = 0;
    for (int frame = 0; frame < 12; frame++) {
        now += 0.1f;
        TheTaskMgr.SetUISeconds(now);
        for (int i = 0; i < count; i++) {
            if (!objs[i]) continue;
            if (UIList *l = dynamic_cast<UIList *>(objs[i])) {
                fuzz::Run([&] { l->Handle(ButtonDownMsg(frame % 3 ? 14 : 12, 0), false); });
                fuzz::Run([&] { l->Handle(ButtonDownMsg(frame % 2 ? 13 : 15, 0), false); });
                if (frame == 7) fuzz::Run([&] { l->SetSelected(frame * 13); });
            }
            FuzzPollDrawCollide(objs[i], true);
        }
    }
    FuzzPanelEnd(dir, objs, little);
    return 0;
}
