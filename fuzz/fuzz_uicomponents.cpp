// Reads any bytes as the records of a panel directory's components: a count and, for each, its
// class (component, label, button, slider, trigger) then its record, read into components made
// first so their links can name each other. Whatever loaded is drawn, every button is pressed
// (each press must end, a loop of links among them too), the directory polled and entered, the
// records saved again. The first byte picks the stream's byte order. The widgets' resources are
// small scenes the target writes into a scratch folder at its start.
#include "FuzzPanel.h"
#include "obj/DirLoader.h"
#include "obj/Msg.h"
#include "obj/TaskMgr.h"
#include "os/JoypadMsgs.h"
#include "render/Dir.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Text.h"
#include "render/TransAnim.h"
#include "ui/PanelDir.h"
#include "ui/UIButton.h"
#include "ui/UILabel.h"
#include "ui/UISlider.h"
#include "ui/UITrigger.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The widgets' classes name their resource files in FOLDER.
const char kTypes[] = "(Font (types)) (Mesh (superclasses Draw Trans) (types)) (Text (superclasses Draw Trans) (types))"
                      " (Anim (types)) (TransAnim (types)) (Poll (types)) (RndDir (types)) (PanelDir (types))"
                      " (UIComponent (select_frames 2) (types (plain)))"
                      " (UILabel (resource_file \"FOLDER/label.pexa\") (texts (text text.tmpl (focused yellow.font)"
                      "    (normal white.font) (selecting white.font))) (types (bare)))"
                      " (UIButton (resource_file \"FOLDER/label.pexa\") (texts (text text.tmpl (normal white.font))) (types))"
                      " (UISlider (resource_file \"FOLDER/slider.pexa\") (meshes (knob.mesh (normal white.mat)"
                      "    (focused yellow.mat))) (types (vertical (vertical 1))))"
                      " (UITrigger (types))"
                      // The objects list closes here, the ui section follows, and an entry of no
                      // use takes the list's own closing.
                      ") (ui (use_joypad 0) (cam (near 1) (far 1000) (fov 90) (y -224) (z-range 0 1))"
                      "    (env (ambient 1 1 1)) (init)) (fuzz_end (types)";

void WriteResources(const std::string &folder) {
    RndDir *label = new RndDir;
    label->SetName("label.pexa", label);
    RndText *t = Orv::Object::New<RndText>();
    t->SetName("text.tmpl", label);
    for (const char *name : {"white", "yellow"}) {
        RndMat *mat = Orv::Object::New<RndMat>();
        mat->SetName((std::string(name) + ".mat").c_str(), label);
        RndFont *font = Orv::Object::New<RndFont>();
        font->SetName((std::string(name) + ".font").c_str(), label);
        font->SetMat(mat);
    }
    DirLoader::SaveObjects((folder + "/label.pexa").c_str(), label);
    delete label;
    RndDir *slider = new RndDir;
    slider->SetName("slider.pexa", slider);
    for (const char *name : {"white.mat", "yellow.mat"}) Orv::Object::New<RndMat>()->SetName(name, slider);
    RndMesh *knob = Orv::Object::New<RndMesh>();
    knob->SetName("knob.mesh", slider);
    knob->SetTransParent(slider, false);
    RndTransAnim *anim = Orv::Object::New<RndTransAnim>();
    anim->SetName("knob.anim", slider);
    anim->SetTrans(knob);
    anim->TransKeys().Add(Vector3(-100, 0, 0), 0, false);
    anim->TransKeys().Add(Vector3(100, 0, 0), 1, false);
    DirLoader::SaveObjects((folder + "/slider.pexa").c_str(), slider);
    delete slider;
}

void Init() { FuzzStartUI("uicomponents", kTypes, {"label.pexa", "slider.pexa"}, WriteResources); }

Orv::Object *Make(uint8_t kind) {
    switch (kind % 5) {
    case 0:
        return Orv::Object::New<UIComponent>();
    case 1:
        return Orv::Object::New<UILabel>();
    case 2:
        return Orv::Object::New<UIButton>();
    case 3:
        return Orv::Object::New<UISlider>();
    default:
        return Orv::Object::New<UITrigger>();
    }
}

const int kMaxComponents = 6;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    bool little = true;
    std::vector<Orv::Object *> objs;
    PanelDir *dir = FuzzPanelOf(data, size, kMaxComponents, "c", Make, objs, little);
    if (!dir) return 0;
    fuzz::Run([&] { dir->SyncObjects(); });
    fuzz::Run([&] { dir->Enter(); });
    for (int b = 0; b < 16; b++) {
        fuzz::Run([&] { dir->DrawShowing(RndDrawable::kDrawNormal); });
        fuzz::Run([&] { dir->Handle(ButtonDownMsg(b, 0), false); });
        fuzz::Run([&] { dir->PanelNav(b); });
        fuzz::Run([&] { dir->Poll(); });
    }
    fuzz::Run([&] { dir->Exit(); });
    for (UIComponent *c : dir->Components()) {
        MemStream saved(little);
        fuzz::Run([&] { c->Save(saved); });
    }
    TheTaskMgr.ClearTasks();
    delete dir;
    return 0;
}
