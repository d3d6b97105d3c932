// The band's front-end objects' frame work: 20 themed button texts re-jittered every frame,
// against the same texts rebuilt without jitter (the ratio is the jitter's own cost); four
// character placers placing their proxies and drawing them; a composite texture's layer edit
// written into its material with the rendered texture drawn again. Each reports its share of
// the console's 16.7 ms frame.
#include "BenchRatio.h"
#include "BenchRnd.h"
#include "band/BandInit.h"
#include "band/BandPlacer.h"
#include "band/BandTextComp.h"
#include "band/CompositeTexture.h"
#include "obj/DataFile.h"
#include "render/Bitmap.h"
#include "render/Font.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/RenderedTex.h"
#include "render/Tex.h"
#include "render/Text.h"
#include "utl/MakeString.h"
#include <cctype>
#include <memory>
#include <vector>

namespace {

// The inverted rate divides elapsed seconds by iterations times 16.7e-3, which leaves the part of
// a frame one iteration takes: 1.67 ms an iteration reports 0.1. Call it after the loop, when
// iterations() holds the full count.
void FrameShare(benchmark::State &state) {
    state.counters["of_16.7ms"] =
        benchmark::Counter((double)state.iterations() * 16.7e-3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Holds its own copy of the label, public so that BM_PlainButtonTexts can set the very same string
// on the text without going through SetText.
class ButtonComp : public BandTextComp {
public:
    ButtonComp(RndText *t, const char *str) : BandTextComp(t), mStr(str) {}
    void SetText() override { SetLocalizedText(mStr.c_str()); }
    std::string mStr;
};

// Order matters in the constructor: the null renderer starts and the band's classes are registered
// before the first object is made, and the font is complete before the texts take it. The index
// ties the two vectors together: comps[i] drives texts[i].
struct Rig {
    Rig() {
        BenchNullRnd("(Mesh (types)) (Group (types)) (Text (types)) (Font (types)) (BandCrowdMeterDir (types))"
                     " (BandPlacer (types)) (CompositeTexture (types))");
        BandRegisterClasses();
        RndBitmap bm;
        bm.Create(8, 8, 0, 32, RndBitmap::kARGB, nullptr, nullptr, nullptr);
        RndTex *tex = Orv::Object::New<RndTex>();
        tex->SetBitmap(bm);
        RndMat *mat = Orv::Object::New<RndMat>();
        mat->SetDiffuseTex(tex);
        font = Orv::Object::New<RndFont>();
        font->SetMat(mat);
        // Cells of 16 x 32 in a 256 x 512 sheet give 16 columns and 16 rows, one cell for each of
        // the 256 character codes. The texture behind it is only 8 x 8, as the null renderer needs
        // no real glyphs.
        font->SetBitmapSize(Vector2(16, 32), 256, 512);
        for (int c = 0; c < 256; c++) {
            // The first two values are the cell's corner as a fraction of the sheet: 'A' is 65, so
            // column 1 and row 4 give 0.0625 and 0.25.
            if (isalnum(c)) font->OwnCharInfo(c) = {(c % 16) / 16.0f, (c / 16) / 16.0f, 1, 1};
        }
        // isalnum leaves the space out, and labels such as "Quick Play" need it.
        font->OwnCharInfo(' ') = {0, 0, 0, 0.5f};
        const char *labels[] = {"Play", "Settings", "Quick Play", "Career", "Options", "Band Name", "Credits",
                                "Back", "Guitar", "Drums", "Bass", "Vocals", "Easy", "Medium", "Hard",
                                "Expert", "Continue", "Save Game", "Load Game", "Quit"};
        for (const char *l : labels) {
            RndText *t = Orv::Object::New<RndText>();
            t->SetFont(font);
            texts.push_back(t);
            comps.emplace_back(new ButtonComp(t, l));
            comps.back()->SetJitter(0.1f, 0.1f, 2, false);
        }
    }
    RndFont *font;
    std::vector<RndText *> texts;
    std::vector<std::unique_ptr<ButtonComp>> comps;
};

// Built by whichever benchmark asks first, outside its timed loop, and shared by the later ones,
// so what one benchmark changes on the texts is still there for the next.
Rig &TheRig() {
    static Rig sRig;
    return sRig;
}

// One iteration is a whole frame's work, all 20 labels, so the share reported is for the full set
// and not for one text.
void BM_JitteredButtonTexts(benchmark::State &state) {
    Rig &rig = TheRig();
    for (auto _ : state) {
        for (auto &c : rig.comps) {
            c->UpdateSeed();
            c->UpdateText();
        }
    }
    FrameShare(state);
}
BENCHMARK(BM_JitteredButtonTexts);

// The same strings built by the texts alone.
void BM_PlainButtonTexts(benchmark::State &state) {
    Rig &rig = TheRig();
    for (size_t i = 0; i < rig.texts.size(); i++) rig.texts[i]->SetJitterCallback(nullptr);
    for (auto _ : state) {
        for (size_t i = 0; i < rig.texts.size(); i++) rig.texts[i]->SetText(rig.comps[i]->mStr.c_str());
    }
    FrameShare(state);
}
BENCHMARK(BM_PlainButtonTexts);

// Four character slots: each placer moves a little and places its proxy, whose center is two
// levels down, then draws it.
void BM_FourPlacers(benchmark::State &state) {
    // Called only for its side effect: the renderer must be running and the band's classes
    // registered before New.
    TheRig();
    std::vector<BandPlacer *> placers;
    std::vector<RndDir *> proxies;
    for (int i = 0; i < 4; i++) {
        RndDir *d = Orv::Object::New<RndDir>();
        // The directory is named within itself, so "hips" and "center" below can be found in it by
        // name.
        d->SetName(MakeString("slot%d.pexa", i), d);
        RndGroup *hips = Orv::Object::New<RndGroup>();
        hips->SetName("hips", d);
        hips->SetTransParent(d, false);
        RndGroup *center = Orv::Object::New<RndGroup>();
        center->SetName("center", d);
        center->SetTransParent(hips, false);
        center->SetLocalXfm(Transform(Orv::Matrix3(), Vector3(0, 0, 40)));
        proxies.push_back(d);
        BandPlacer *p = Orv::Object::New<BandPlacer>();
        p->SetName(MakeString("placer%d", i), ObjectDir::sMainDir);
        p->SetCenter("center");
        placers.push_back(p);
    }
    float x = 0;
    for (auto _ : state) {
        // Moves every iteration so that no frame repeats the last placement. The slots stand 100
        // apart: the first frame has them at 0.5, 100.5, 200.5 and 300.5.
        x += 0.5f;
        for (int i = 0; i < 4; i++) {
            placers[i]->SetLocalXfm(Transform(Orv::Matrix3(), Vector3(i * 100 + x, 0, 0)));
            placers[i]->SetProxyDir(proxies[i]);
            placers[i]->DrawShowing(RndDrawable::kDrawNormal);
        }
    }
    FrameShare(state);
    // The library may call this function several times while it settles the iteration count and
    // for each repetition, so the named objects must go before the next call makes them again.
    // Each placer goes before the proxy it points to.
    for (int i = 0; i < 4; i++) {
        delete placers[i];
        delete proxies[i];
    }
}
BENCHMARK(BM_FourPlacers);

// A layer's tint edited through its property: the material takes it and the rendered texture
// drawing the composite is drawn again.
void BM_LayerEdit(benchmark::State &state) {
    TheRig();
    CompositeTexture *tex = Orv::Object::New<CompositeTexture>();
    tex->SetName("skin.pexa", tex);
    RndMat *mat = Orv::Object::New<RndMat>();
    mat->SetName("skin.mat", tex);
    RndMesh *mesh = Orv::Object::New<RndMesh>();
    mesh->SetName("skin.mesh", tex);
    mesh->SetMat(mat);
    // Two triangles sharing the edge from vertex 0 to vertex 2 make one quad.
    mesh->Verts().resize(4);
    mesh->Faces().push_back(RndMesh::Face(0, 1, 2));
    mesh->Faces().push_back(RndMesh::Face(0, 2, 3));
    RndRenderedTex *out = Orv::Object::New<RndRenderedTex>();
    out->SetName("out.rt", ObjectDir::sMainDir);
    out->SetProxy(tex);
    // The parsed text is an outer array whose first element is the property path, hence Array(0).
    // The layer has to be inserted before the paths below can reach its material and color.
    DataArray *insert = DataReadString("(layers 0)");
    tex->InsertProperty(insert->Array(0), DataNode(0));
    DataArray *matPath = DataReadString("(layers 0 mat)");
    tex->SetProperty(matPath->Array(0), DataNode(mat));
    DataArray *color = DataReadString("(layers 0 color)");
    int c = 0;
    for (auto _ : state) {
        // Steps all three color bytes and wraps at 24 bits: 0x010203, then 0x020406. The step is
        // not a multiple of 2^24, so each edit differs from the one before it.
        c = (c + 0x010203) & 0xFFFFFF;
        tex->SetProperty(color->Array(0), DataNode(c));
        out->DrawShowing(RndDrawable::kDrawNormal);
    }
    FrameShare(state);
    insert->Release();
    matPath->Release();
    color->Release();
    // The rendered texture goes first, since its proxy is the composite deleted after it.
    delete out;
    delete tex;
}
BENCHMARK(BM_LayerEdit);

}

// A goal of 0 means none: the ratio is printed with "-" and cannot miss. The placers and the layer
// edit run too, but have no line in the ratio table.
ORV_BENCH_RATIO_MAIN({"BM_JitteredButtonTexts", "BM_PlainButtonTexts", 0})
