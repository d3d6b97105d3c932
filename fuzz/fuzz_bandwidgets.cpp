// Reads any bytes as the records of the band's front-end objects: themed buttons, labels,
// sliders, check boxes, text entries, placers, composite textures and characters, each picked
// by a class byte (FuzzPanel.h's layout). Whatever loaded is pressed with the pad buttons the
// input's last bytes name, polled on a moving UI clock, drawn, collided with and saved again.
// The widgets' resources are small scenes written into a scratch folder at the start;
// ORV_FUZZ_SEEDS=DIR writes seed inputs there as well.
#include "FuzzPanel.h"
#include "band/BandButton.h"
#include "band/BandInit.h"
#include "band/BandLabel.h"
#include "band/BandPlacer.h"
#include "band/BandSlider.h"
#include "band/BandTextEntry.h"
#include "band/CheckBox.h"
#include "band/CompositeCharacter.h"
#include "band/CompositeTexture.h"
#include "obj/DirLoader.h"
#include "math/Trig.h"
#include "obj/TaskMgr.h"
#include "os/JoypadMsgs.h"
#include "render/Dir.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Text.h"
#include "render/TransAnim.h"
#include "utl/MemStream.h"
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Drives the band widgets from one input at a time. Init runs once: it starts the UI with this
// config, writes the resource scenes the config names, registers the classes and sets up their
// resources. Each input then becomes a panel of objects built through Make, which are focused,
// pressed, polled and drawn over twelve frames before the panel is ended. The mesh, font, material
// and type names here must match those WriteResources and WriteSeeds use. The last line closes a
// list this text never opened and leaves fuzz_end open, so the string only parses inside
// surrounding text.
const char kTypes[] =
    "(Font (types)) (Mesh (superclasses Draw Trans) (types)) (Text (superclasses Draw Trans) (types))"
    " (Poll (types)) (RndDir (types)) (PanelDir (types)) (UIComponent (select_frames 2) (types))"
    " (TransAnim (types)) (Character (types)) (OutfitLoader (types)) (Group (types))"
    " (BandCrowdMeterDir (types))"
    " (BandButton (focus_anim_duration 0.2) (resource_file \"FOLDER/label.pexa\")"
    "    (texts (text text.tmpl (normal a.font) (focused b.font)))"
    "    (types (big (texts (text text.tmpl (normal a.font) (focused b.font))))))"
    " (BandLabel (resource_file \"FOLDER/label.pexa\") (texts (text text.tmpl (normal a.font)))"
    "    (types (big (texts (text text.tmpl (normal a.font))))))"
    " (BandSlider (resource_file \"FOLDER/slider.pexa\")"
    "    (meshes (bar.mesh (normal a.mat)) (knob.mesh (normal b.mat)))"
    "    (texts (text text.tmpl (normal a.font) (selecting b.font)))"
    "    (types (five (text text.tmpl) (meshes (bar.mesh (normal a.mat)) (knob.mesh (normal b.mat)))"
    "       (texts (text text.tmpl (normal a.font) (selecting b.font))))))"
    " (CheckBox (resource_file \"FOLDER/check.pexa\") (types (box (mesh box.mesh) (mat_on a.mat) (mat_off b.mat))))"
    " (BandTextEntry (resource_file \"FOLDER/entry.pexa\")"
    "    (types (name (text text.tmpl) (characters \"ABC\") (length 4))"
    "       (long (text text.tmpl) (characters \"ABCDEFGHIJKLMNOPQRSTUVWXYZ\") (length 8))))"
    " (BandPlacer (types)) (CompositeTexture (types)) (CompositeCharacter (types))"
    ") (ui (use_joypad 0) (cam (near 1) (far 1000) (fov 90) (y -224) (z-range 0 1))"
    "    (env (ambient 1 1 1)) (init)) (fuzz_end (types)";

// Makes a 16 by 16 square in the XZ plane, centred on the origin, from two triangles that share
// the diagonal between corners 0 and 2. It gets no parent here; callers that want it to move with
// the scene set one.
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

// A resource folder scene: two materials, a font on each and the text template.
RndDir *Resource(const char *name) {
    // The directory is named inside itself, and the parts are then named into it, which is what
    // lets the Find for a.font below succeed. The caller owns the result and normally passes it to
    // Save.
    RndDir *dir = new RndDir;
    dir->SetName(name, dir);
    for (const char *n : {"a", "b"}) {
        RndMat *mat = Orv::Object::New<RndMat>();
        mat->SetName((std::string(n) + ".mat").c_str(), dir);
        RndFont *font = Orv::Object::New<RndFont>();
        font->SetName((std::string(n) + ".font").c_str(), dir);
        font->SetMat(mat);
    }
    RndText *t = Orv::Object::New<RndText>();
    t->SetName("text.tmpl", dir);
    t->SetFont(dir->Find<RndFont>("a.font"));
    return dir;
}

// Takes the scene over: the file is named after the directory, which is deleted once written, so
// the caller's pointer is dead afterwards.
void Save(RndDir *dir, const std::string &folder) {
    DirLoader::SaveObjects((folder + "/" + dir->Name()).c_str(), dir);
    delete dir;
}

void WriteResources(const std::string &folder) {
    Save(Resource("label.pexa"), folder);
    RndDir *slider = Resource("slider.pexa");
    Square("bar.mesh", slider)->SetTransParent(slider, false);
    Square("knob.mesh", slider)->SetTransParent(slider, false);
    RndTransAnim *anim = Orv::Object::New<RndTransAnim>();
    anim->SetName("knob.anim", slider);
    anim->SetTrans(slider->Find<RndMesh>("knob.mesh"));
    // The knob travels along x from -100 at frame 0 to 100 at frame 1, so the slider's whole range
    // lies within one frame of animation.
    anim->TransKeys().Add(Vector3(-100, 0, 0), 0, false);
    anim->TransKeys().Add(Vector3(100, 0, 0), 1, false);
    Save(slider, folder);
    RndDir *check = Resource("check.pexa");
    Square("box.mesh", check)->SetTransParent(check, false);
    Save(check, folder);
    RndDir *entry = Resource("entry.pexa");
    Square("char_back.mesh", entry);
    Square("char_next.mesh", entry);
    Save(entry, folder);
}

// The buttons' shared poses, made in memory.
void ButtonPoses() {
    ObjectDir *dir = new RndDir;
    dir->SetName("button.pexa", dir);
    RndTransAnim *anim = Orv::Object::New<RndTransAnim>();
    anim->SetName("button.tnm", dir);
    // Width and height double between frames 0 and 4 while the depth along y stays at 1.
    anim->ScaleKeys().Add(Vector3(1, 1, 1), 0, false);
    anim->ScaleKeys().Add(Vector3(2, 1, 2), 4, false);
    // The directory is not deleted here, because the buttons go on using it for every later input.
    BandButton::SetButtonDir(dir);
}

// Must equal the number of cases in Make, counting the default; WriteSeeds also sizes its type
// table by it.
const int kClasses = 8;

// The remainder lets any byte pick a class: 13 gives 13 % 8 = 5, a BandPlacer. Reordering the
// cases changes what existing inputs mean and misaligns the type table in WriteSeeds.
Orv::Object *Make(uint8_t kind) {
    switch (kind % kClasses) {
    case 0: return Orv::Object::New<BandButton>();
    case 1: return Orv::Object::New<BandLabel>();
    case 2: return Orv::Object::New<BandSlider>();
    case 3: return Orv::Object::New<CheckBox>();
    case 4: return Orv::Object::New<BandTextEntry>();
    case 5: return Orv::Object::New<BandPlacer>();
    case 6: return Orv::Object::New<CompositeTexture>();
    default: return Orv::Object::New<CompositeCharacter>();
    }
}

// One input of each class, typed so that it reaches its resource.
void WriteSeeds(const char *dir) {
    // Indexed by the same kind as Make, each name being a type declared for that class in kTypes.
    // The last three classes have no types there, so their empty names skip SetType.
    const char *types[kClasses] = {"big", "big", "five", "box", "name", "", "", ""};
    for (uint8_t kind = 0; kind < kClasses; kind++) {
        Orv::Object *o = Make(kind);
        o->SetName("seed", ObjectDir::sMainDir);
        if (*types[kind]) o->SetType(Symbol(types[kind]));
        // A new composite texture gets one layer with one bitmap, so that its seed record covers
        // the nested lists too.
        if (CompositeTexture *t = dynamic_cast<CompositeTexture *>(o)) {
            CompositeTexture::Layer l(t);
            l.mName = "skin";
            l.mBitmapList.push_back(FilePath("a.png"));
            t->Layers().push_back(l);
        }
        // Pad buttons: down, select, up, back, start.
        FuzzWriteSeed(dir, o, kind, {14, 6, 12, 4, 11, 6});
    }
}

void Init() {
    FuzzStartUI("bandwidgets", kTypes, {"label.pexa", "slider.pexa", "check.pexa", "entry.pexa"}, WriteResources);
    // The jitter turns characters through the sine table.
    TrigTableInitSize(32);
    // Registration has to come before anything that creates band objects by class, including the
    // seeds written at the end.
    BandRegisterClasses();
    ButtonPoses();
    // Only the five classes with a resource_file in kTypes are set up, after FuzzStartUI has been
    // given the writer for those files.
    TheUI.InitResources(BandButton::StaticClassName());
    TheUI.InitResources(BandLabel::StaticClassName());
    TheUI.InitResources(BandSlider::StaticClassName());
    TheUI.InitResources(CheckBox::StaticClassName());
    TheUI.InitResources(BandTextEntry::StaticClassName());
    if (const char *seeds = getenv("ORV_FUZZ_SEEDS")) WriteSeeds(seeds);
}

const int kMaxObjects = 4;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    bool little = true;
    std::vector<Orv::Object *> objs;
    PanelDir *dir = FuzzPanelOf(data, size, kMaxObjects, "w", Make, objs, little);
    if (!dir) return 0;
    int count = (int)objs.size();
    fuzz::Run([&] { dir->SyncObjects(); });
    // The input's last bytes are the pad's presses.
    std::vector<int> presses;
    // Takes the last twelve bytes, or all of a shorter input, and reduces each to a button from 0
    // to 15: 46 becomes 14. FuzzPanelOf is given these bytes as well.
    for (size_t i = size > 12 ? size - 12 : 0; i < size; i++) presses.push_back(data[i] % 16);
    float now = 0;
    for (int frame = 0; frame < 12; frame++) {
        // Twelve steps of 0.1 bring the clock to about 1.2 seconds, well past the 0.2 second focus
        // animation set in kTypes.
        now += 0.1f;
        TheTaskMgr.SetUISeconds(now);
        for (int i = 0; i < count; i++) {
            if (!objs[i]) continue;
            if (UIComponent *c = dynamic_cast<UIComponent *>(objs[i])) {
                // Focus comes on the second frame, so each component also handles a press and is
                // polled once before it is focused.
                if (frame == 1) fuzz::Run([&] { c->SetState(UIComponent::kFocused); });
                // Adding the object's index staggers the presses, so neighbours get different
                // entries in the same frame. With twelve presses, object 2 at frame 11 takes entry
                // 13 % 12 = 1. Only an empty input leaves no presses, and then select (6) is used.
                int b = presses.empty() ? 6 : presses[(frame + i) % presses.size()];
                fuzz::Run([&] { c->Handle(ButtonDownMsg(b, 0), false); });
            }
            // Outside the component test, so objects that take no presses are still exercised.
            FuzzPollDrawCollide(objs[i], false);
        }
    }
    FuzzPanelEnd(dir, objs, little);
    return 0;
}
