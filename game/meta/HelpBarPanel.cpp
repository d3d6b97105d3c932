/*
 * Draws the help bar, a row of button pictures and labels on a shared background. When the panel's
 * directory has loaded, SetUp copies its template objects into a fixed pool of elements. Enter
 * then reads the start positions, SetDisplay fills pool elements from a script array and lays them
 * out from left to right, and DrawHelpBar draws the ones in use. The steps depend on that order,
 * because layout needs both the pool and the positions.
 */
#include "game/meta/HelpBarPanel.h"
#include "obj/Data.h"
#include "obj/Locale.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Text.h"
#include "ui/PanelDir.h"
#include "ui/UIManager.h"
#include "utl/MakeString.h"
#include <cstring>

// Set by SetUp; Required looks up its objects here, including the materials fetched each time a
// button changes.
ObjectDir *TheHelpDir = nullptr;
HelpBarPanel *HelpBarPanel::sInstance = nullptr;
// One set of background meshes serves all elements, so each draw must position them first and
// can't rely on where they were left.
RndMesh *HelpBarElement::sMidBG = nullptr;
RndMesh *HelpBarElement::sLeftBG = nullptr;
RndMesh *HelpBarElement::sRightBG = nullptr;

namespace {

template <class T> T *Required(const char *name) {
    T *obj = TheHelpDir ? TheHelpDir->Find<T>(name, false) : nullptr;
    if (!obj) ORV_FAIL("Could not find %s", name);
    return obj;
}

// The position is written straight into the local transform, so SetDirty has to follow for the
// world transform to be worked out again.
void PlaceAt(RndTransformable *t, const Vector3 &pos) {
    t->LocalXfm().v = pos;
    t->SetDirty();
}

}

// Needs TheHelpDir to be set, and has to run before any element draws.
void HelpBarElement::Init() {
    sMidBG = Required<RndMesh>("help_box_mid.mesh");
    sLeftBG = Required<RndMesh>("help_box_left.mesh");
    sRightBG = Required<RndMesh>("help_box_right.mesh");
}

void HelpBarElement::DrawMidBG(const Vector3 &pos, float width) {
    const RndMesh::VertVector &verts = sMidBG->Verts();
    // The mesh's own width is taken from vertices 0 and 2. A span of 20 drawn 80 wide gets a scale
    // of 4; with too few vertices or no span the mesh stays unscaled.
    float span = verts.size() > 2 ? verts[2].pos.x - verts[0].pos.x : 0;
    Transform &xfm = sMidBG->LocalXfm();
    // Clears the scale left by the previous element before the new one is set.
    xfm.m.Identity();
    if (span != 0) xfm.m.x.x = width / span;
    xfm.v = pos;
    sMidBG->SetDirty();
    sMidBG->Draw(RndDrawable::kDrawNormal);
}

void HelpBarElement::DrawLeftBG(const Vector3 &pos) {
    PlaceAt(sLeftBG, pos);
    sLeftBG->Draw(RndDrawable::kDrawNormal);
}

void HelpBarElement::DrawRightBG(const Vector3 &pos, float width) {
    Vector3 at = pos;
    at.x += width;
    PlaceAt(sRightBG, at);
    sRightBG->Draw(RndDrawable::kDrawNormal);
}

// Made by the factory, so each copy is the back end's own class and draws there.
LabelHBElement::LabelHBElement(RndText *tmpl) : mText(Orv::Object::New<RndText>()), mColor(tmpl->GetStyle().mColor) {
    mText->Copy(tmpl, Orv::kCopyFull);
    // The text's width is measured unscaled, so Width multiplies it by this to get the distance
    // covered in the bar.
    mScale = tmpl->LocalXfm().m.x.x;
}

LabelHBElement::~LabelHBElement() { delete mText; }

void LabelHBElement::UpdateContent(Symbol token) {
    const char *text = TheLocale.Localize(token, false);
    if (!text) ORV_FAIL("Failed to localize help bar text: %s", token.Str());
    // An unchanged text is left alone when the same display is set again.
    if (strcmp(mText->Text(), text) != 0) mText->SetText(text);
}

void LabelHBElement::UpdateXfm(const Vector3 &pos) { PlaceAt(mText, pos); }

float LabelHBElement::Width() { return mText->GetStringWidth(mText->Text(), nullptr, false, nullptr) * mScale; }

// Draws a middle and a right end but no left end, which the button before it supplies. Together a
// button and its label make one closed box.
void LabelHBElement::Draw() {
    const Vector3 &p = mText->WorldXfm().v;
    float w = Width();
    DrawMidBG(p, w);
    DrawRightBG(p, w);
    if (RndFont *font = mText->Font()) {
        if (RndMat *mat = font->Mat()) {
            // The colour belongs to the font's material, which other texts may share, so it is set
            // right before drawing. Alpha keeps the material's value.
            Orv::Color c = mat->GetColor();
            c.r = mColor.r;
            c.g = mColor.g;
            c.b = mColor.b;
            mat->SetColor(c);
        }
    }
    mText->Draw(RndDrawable::kDrawNormal);
}

ButtonHBElement::ButtonHBElement(RndMesh *tmpl, float width) : mMesh(Orv::Object::New<RndMesh>()), mWidth(width) {
    mMesh->Copy(tmpl, Orv::kCopyFull);
}

ButtonHBElement::~ButtonHBElement() { delete mMesh; }

void ButtonHBElement::UpdateContent(Symbol kind) {
    // The kind picks the material by name: fret1 uses hb_fret1.mat.
    mMesh->SetMat(Required<RndMat>(MakeString("hb_%s.mat", kind.Str())));
}

void ButtonHBElement::UpdateXfm(const Vector3 &pos) { PlaceAt(mMesh, pos); }

// Leaves the box open on the right for the label that follows to close.
void ButtonHBElement::Draw() {
    const Vector3 &p = mMesh->WorldXfm().v;
    DrawMidBG(p, mWidth);
    DrawLeftBG(p);
    mMesh->Draw(RndDrawable::kDrawNormal);
}

HelpBarPanel::HelpBarPanel()
    : mButtonSpacing(40), mTextSpacing(25), mStrumBarSpacing(80), mMaxLabels(4), mMaxButtons(4), mStrumBar(nullptr),
      mNeedsDraw(false) {
    sInstance = this;
}

HelpBarPanel::~HelpBarPanel() {
    DeleteElements();
    // Cleared only if it still points here, so destroying an old panel doesn't drop a newer one.
    if (sInstance == this) sInstance = nullptr;
}

// The pool owns its elements and mShown only borrows them, so mShown must be emptied as well or
// drawing would use deleted elements.
void HelpBarPanel::DeleteElements() {
    for (LabelHBElement *l : mLabels) delete l;
    for (ButtonHBElement *b : mButtons) delete b;
    delete mStrumBar;
    mLabels.clear();
    mButtons.clear();
    mStrumBar = nullptr;
    mShown.clear();
}

// The limits and the button and strum widths take effect when SetUp next builds the pool, so the
// definition has to be in place before loading finishes.
void HelpBarPanel::SetTypeDef(DataArray *def) {
    UIPanel::SetTypeDef(def);
    if (!def) return;
    def->FindData(Symbol("max_labels"), mMaxLabels, false);
    def->FindData(Symbol("max_buttons"), mMaxButtons, false);
    def->FindData(Symbol("button_spacing"), mButtonSpacing, false);
    def->FindData(Symbol("strumbar_spacing"), mStrumBarSpacing, false);
    def->FindData(Symbol("text_spacing"), mTextSpacing, false);
}

void HelpBarPanel::FinishLoad() {
    UIPanel::FinishLoad();
    SetUp(LoadedDir());
}

void HelpBarPanel::SetUp(ObjectDir *dir) {
    // Set first, because Init and the lookups below search this directory.
    TheHelpDir = dir;
    HelpBarElement::Init();
    // Makes a second load replace the pool rather than add to it.
    DeleteElements();
    RndText *text = Required<RndText>("help_bar.txt");
    text->SetText("");
    for (int i = 0; i < mMaxLabels; i++) mLabels.push_back(new LabelHBElement(text));
    RndMesh *button = Required<RndMesh>("help_bar.mesh");
    for (int i = 0; i < mMaxButtons; i++) mButtons.push_back(new ButtonHBElement(button, mButtonSpacing));
    mStrumBar = new StrumBarHBElement(Required<RndMesh>("help_bar_strum.mesh"), mStrumBarSpacing);
}

// The two meshes only mark where the rows begin, so they are hidden and their world positions
// kept.
void HelpBarPanel::Enter() {
    UIPanel::Enter();
    RndMesh *start = Required<RndMesh>("help_bar_starting.mesh");
    RndMesh *strum = Required<RndMesh>("help_bar_strumbar.mesh");
    start->SetShowing(false);
    strum->SetShowing(false);
    mStartPos = start->WorldXfm().v;
    mStrumPos = strum->WorldXfm().v;
}

// The content goes in before Width is read, since a label's width depends on its text. A label 60
// wide with a spacing of 25 moves pos.x on by 85.
void HelpBarPanel::AddElement(HelpBarElement *e, float spacing, int node, const DataArray *entry, Vector3 &pos) {
    e->UpdateContent(entry->ForceSym(node));
    e->UpdateXfm(pos);
    mShown.push_back(e);
    pos.x += spacing + e->Width();
}

// Each entry names its kind in node 0 and its label's token in node 1; a `text` entry has the
// label alone. Pool elements are handed out from the start on each call, and a null display clears
// the bar.
void HelpBarPanel::SetDisplay(DataArray *display) {
    static Symbol text("text"), fret1("fret1"), fret2("fret2"), fret3("fret3"), start("start"), strum("strum");
    mShown.clear();
    Vector3 pos = mStartPos;
    size_t nextLabel = 0, nextButton = 0;
    for (int i = 0; display && i < display->Size(); i++) {
        const DataArray *e = display->Array(i);
        Symbol kind = e->Sym(0);
        bool label = true;
        if (kind == fret1 || kind == fret2 || kind == fret3 || kind == start) {
            if (nextButton >= mButtons.size()) {
                ORV_NOTIFY("Help bar: no button left for %s\n", kind.Str());
                // Skips the label too, so no label appears without its picture.
                continue;
            }
            AddElement(mButtons[nextButton++], mButtonSpacing, 0, e, pos);
        } else if (kind == strum) {
            // The strum bar has its own place, and whatever follows it in the array continues from
            // there.
            pos = mStrumPos;
            if (mStrumBar) AddElement(mStrumBar, mStrumBarSpacing, 0, e, pos);
        } else if (kind != text) {
            ORV_FAIL("Unknown foo help bar element: %s", kind.Str());
            label = false;
        }
        if (!label) continue;
        // A picture already placed for this entry stays, without its label.
        if (nextLabel >= mLabels.size()) {
            ORV_NOTIFY("Help bar: no label left for %s\n", e->ForceSym(1).Str());
            continue;
        }
        AddElement(mLabels[nextLabel++], mTextSpacing, 1, e, pos);
    }
}

void HelpBarPanel::DrawHelpBar() {
    // Nothing is drawn before the panel is fully up or while screens change.
    if (!Showing() || GetState() != kUp || TheUI.InTransition()) return;
    for (HelpBarElement *e : mShown) e->Draw();
}

DataNode HelpBarPanel::Handle(DataArray *msg, bool warn) {
    static Symbol set_display("set_display");
    if (msg->Sym(1) == set_display) {
        SetDisplay(msg->Array(2));
        return DataNode(0);
    }
    DataNode r = UIPanel::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", msg->Sym(1).Str());
    return r;
}
