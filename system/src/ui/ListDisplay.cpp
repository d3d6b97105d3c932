/*
 * Shows a window of k rows onto a provider's data, following a ListState it does not own.
 * UpdateObjects builds the rows from a type definition, Poll fills them when dirty and places
 * them, and Draw colours and draws them with the values Poll left. mElements owns the rows, while
 * mDisplays, in screen order, and mSpare borrow them. StartScroll moves the spare into mDisplays,
 * and CompleteScroll or CancelScroll takes one row out again, so a size of k + 1 marks a step
 * under way.
 */
#include "ui/ListDisplay.h"
#include "math/Geo.h"
#include "obj/Data.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Text.h"
#include "render/Utl.h"
#include "ui/ListProvider.h"
#include "ui/ListState.h"
#include "utl/MakeString.h"

TextSlot::~TextSlot() { delete mText; }
RndTransformable *TextSlot::Trans() const { return mText; }
RndDrawable *TextSlot::Drawable() const { return mText; }
// Null for a text without a font; ListElement::Draw then leaves the colour alone.
RndMat *TextSlot::Mat() const { return mText->Font() ? mText->Font()->Mat() : nullptr; }

bool TextSlot::BoundingBox(Box &box) const {
    RndMesh *m = mText->Mesh();
    if (!m || m->Verts().size() == 0) return false;
    CalcBox(m, box);
    return true;
}

void TextSlot::Fill(const ListProvider &p, int showing, int data, int slot) { mText->SetText(p.Text(showing, data, slot)); }

MeshSlot::~MeshSlot() { delete mMesh; }
RndTransformable *MeshSlot::Trans() const { return mMesh; }
RndDrawable *MeshSlot::Drawable() const { return mMesh; }
RndMat *MeshSlot::Mat() const { return mMesh->Mat(); }

bool MeshSlot::BoundingBox(Box &box) const {
    if (mMesh->Verts().size() == 0) return false;
    CalcBox(mMesh, box);
    return true;
}

void MeshSlot::Fill(const ListProvider &p, int showing, int data, int slot) {
    RndMat *mat = p.Mat(showing, data, slot);
    mMesh->SetMat(mat);
    // A row for which the provider has no material hides its mesh; a later fill with one shows it
    // again.
    mMesh->SetShowing(mat != nullptr);
}

// Entry 0 of the declaration is skipped and each later one is a (kind name) pair. Their order
// fixes the slot number that Fill passes to the provider and that Draw uses to pick colours.
ListElement::ListElement(int, ObjectDir *dir, DataArray *element) : mFade(1.0f) {
    static Symbol text("text"), mesh("mesh");
    for (int i = 1; i < element->Size(); i++) {
        DataArray *decl = element->Array(i);
        Symbol kind = decl->Sym(0);
        const char *name = decl->Str(1);
        ListSlot *slot = nullptr;
        if (kind == text) {
            RndText *tmpl = dir->Find<RndText>(name, false);
            if (!tmpl) TheDebug.Fail(MakeString("Could not find %s", name));
            RndText *t = Orv::Object::New<RndText>();
            t->Copy(tmpl, Orv::kCopyInstance);
            t->SetText("");
            slot = new TextSlot(t);
        } else if (kind == mesh) {
            RndMesh *tmpl = dir->Find<RndMesh>(name, false);
            if (!tmpl) TheDebug.Fail(MakeString("Could not find %s", name));
            RndMesh *m = Orv::Object::New<RndMesh>();
            m->Copy(tmpl, Orv::kCopyInstance);
            slot = new MeshSlot(m);
        } else {
            TheDebug.Fail(MakeString("slot: %s is neither text nor mesh", kind.Str()));
        }
        // Slots hang under the row, so placing the row moves them all.
        slot->Trans()->SetTransParent(this, false);
        mSlots.push_back(slot);
    }
}

ListElement::~ListElement() {
    for (ListSlot *s : mSlots) delete s;
}

void ListElement::Fill(const ListProvider &p, int showing, int data) {
    for (int i = 0; i < (int)mSlots.size(); i++) mSlots[i]->Fill(p, showing, data, i);
}

void ListElement::Draw(Symbol state, Symbol elementState, DataArray *colors) {
    for (int j = 0; j < (int)mSlots.size(); j++) {
        ListSlot *s = mSlots[j];
        if (RndMat *m = s->Mat()) {
            Orv::Color c;
            // Entry 0 is skipped here too: slot 1 takes its colours from Array(2), first by the
            // row's state, then by the list's.
            colors->Array(j + 1)->FindArray(elementState, true)->FindData(state, c, true);
            // The fade replaces whatever alpha the definition's colour carries.
            c.a = mFade;
            m->SetColor(c);
            m->SetAlpha(mFade);
        }
        s->Drawable()->Draw(RndDrawable::kDrawNormal);
    }
}

bool ListElement::BoundingBox(Box &box) const {
    bool any = false;
    for (ListSlot *s : mSlots) {
        Box b;
        if (!s->BoundingBox(b)) continue;
        // The first box found starts the union, so the untouched default box never becomes part of
        // it.
        if (!any) {
            box = b;
        } else {
            box.GrowToContain(b.min, false);
            box.GrowToContain(b.max, false);
        }
        any = true;
    }
    return any;
}

// The first slot hit, in declaration order, settles dist and plane.
bool ListElement::Collide(const Segment &seg, float &dist, Plane &plane) {
    for (ListSlot *s : mSlots) {
        if (s->Drawable()->Collide(seg, dist, plane)) return true;
    }
    return false;
}

// Returns the first answer other than -1; -1 means that no slot gave one.
int ListElement::CollidePlane(const Plane &plane) {
    for (ListSlot *s : mSlots) {
        int r = s->Drawable()->CollidePlane(plane);
        if (r != -1) return r;
    }
    return -1;
}

// The state is held by reference and must outlive the display. mDirty starts true so that the
// first Poll fills the rows.
ListDisplay::ListDisplay(const ListState &state, RndTransformable *parent)
    : mDirty(true), mVertical(true), mSpacing(20.0f), mArrowOffset(30.0f), mFadeOffset(0), mColors(nullptr),
      mState(state), mParent(parent), mSpare(nullptr), mScrollDir(0), mStepFirst(0), mTotalGap(0), mSelectedGap(0) {
    mBackArrow = Orv::Object::New<RndMesh>();
    mNextArrow = Orv::Object::New<RndMesh>();
    mHighlight = Orv::Object::New<RndMesh>();
    ORV_ASSERT(mBackArrow && mNextArrow && mHighlight);
    if (!mBackArrow || !mNextArrow || !mHighlight) TheDebug.Fail("ListDisplay: no mesh class");
}

ListDisplay::~ListDisplay() {
    DestroyAll();
    delete mBackArrow;
    delete mNextArrow;
    delete mHighlight;
}

int ListDisplay::NumDisplay() const { return mState.NumDisplay(); }

bool ListDisplay::SetFadeOffset(int offset) {
    if (offset < 0) {
        TheDebug.Notify(MakeString("Can't set fade offset to %d", offset));
        return false;
    }
    mFadeOffset = offset;
    return true;
}

// An empty name hides the mesh, but it is still put under the parent.
void ListDisplay::CopyTypeMesh(RndMesh *mesh, ObjectDir *dir, const char *name) {
    if (name && *name) {
        RndMesh *tmpl = dir->Find<RndMesh>(name, false);
        if (!tmpl) TheDebug.Fail(MakeString("Could not find %s", name));
        mesh->Copy(tmpl, Orv::kCopyInstance);
    }
    mesh->SetShowing(name && *name);
    mesh->SetTransParent(mParent, false);
}

// Registers the row in mElements for deletion; the caller decides whether it is displayed or
// spare.
ListElement *ListDisplay::Create(DataArray *element, ObjectDir *dir) {
    ListElement *e = new ListElement((int)mElements.size(), dir, element);
    e->SetTransParent(mParent, false);
    mElements.push_back(e);
    return e;
}

void ListDisplay::DestroyAll() {
    // The borrowed pointers go first, so none is left to a deleted row.
    mDisplays.clear();
    mSpare = nullptr;
    for (ListElement *e : mElements) delete e;
    mElements.clear();
}

// Replaces every row, but fills none and leaves mDirty as it was: a display already filled needs
// MakeDirty for the new rows to get data. mColors is a bare pointer, so the array it found must
// live as long as Draw uses it.
void ListDisplay::UpdateObjects(DataArray *typeDef, ObjectDir *dir) {
    static Symbol vertical("vertical"), colors("colors"), back_arrow("back_arrow"), next_arrow("next_arrow"),
        highlight("highlight"), element("element");
    int v = 0;
    typeDef->FindData(vertical, v, true);
    mVertical = v > 0;
    mColors = typeDef->FindArray(colors, true);
    const char *name = "";
    typeDef->FindData(back_arrow, name, true);
    CopyTypeMesh(mBackArrow, dir, name);
    typeDef->FindData(next_arrow, name, true);
    CopyTypeMesh(mNextArrow, dir, name);
    typeDef->FindData(highlight, name, true);
    CopyTypeMesh(mHighlight, dir, name);
    DataArray *decl = typeDef->FindArray(element, true);
    DestroyAll();
    int k = NumDisplay();
    // Room for the extra row of a step, so inserting it does not reallocate.
    mDisplays.reserve(k + 1);
    for (int i = 0; i < k; i++) mDisplays.push_back(Create(decl, dir));
    mSpare = Create(decl, dir);
    mScrollDir = 0;
}

void ListDisplay::Poll() {
    // Filling comes before placing because it may cancel a step and so change the number of rows.
    if (mDirty) FillAll();
    PollElements();
}

void ListDisplay::FillAll() {
    // Rows are filled from the window's state, so a step under way is over.
    CancelScroll();
    int k = NumDisplay(), n = mState.Provider() ? mState.Provider()->NumData() : 0;
    // A circular list fills all k rows even with less data. Otherwise, with k = 5 and 3 items, 3
    // rows are filled.
    int count = mState.IsCircular() ? k : (k < n ? k : n);
    if (count > (int)mDisplays.size()) count = (int)mDisplays.size();
    for (int d = 0; d < count; d++) FillElement(d);
    mDirty = false;
}

void ListDisplay::FillElement(int d) {
    if (mDisplays.empty() || !mState.Provider()) return;
    int k = NumDisplay();
    // Only the row index is clamped; the state is still asked about d itself.
    int at = d < 0 ? 0 : (d > k ? k : d);
    if (at >= (int)mDisplays.size()) at = (int)mDisplays.size() - 1;
    mDisplays[at]->Fill(*mState.Provider(), mState.Display2Showing(d), mState.Display2Data(d));
}

// Brings the spare in at the end the list moves towards. With k = 5, a forward step appends it as
// display 5 and a backward step inserts it in front as display -1, which gives six rows either
// way.
void ListDisplay::StartScroll() {
    int k = NumDisplay();
    ORV_ASSERT(mDisplays.size() == (size_t)mState.NumDisplay());
    ORV_ASSERT(mState.CurrentScroll());
    // Only a whole window can take the incoming row.
    if ((int)mDisplays.size() != k || !mSpare || !mState.CurrentScroll()) return;
    mScrollDir = mState.CurrentScroll() >= 1 ? 1 : -1;
    mStepFirst = mState.FirstShowing();
    ListElement *spare = mSpare;
    mSpare = nullptr;
    if (mScrollDir > 0) {
        mDisplays.push_back(spare);
        if (mState.Provider()) spare->Fill(*mState.Provider(), mState.Display2Showing(k), mState.Display2Data(k));
    } else {
        mDisplays.insert(mDisplays.begin(), spare);
        if (mState.Provider()) spare->Fill(*mState.Provider(), mState.Display2Showing(-1), mState.Display2Data(-1));
    }
}

// Call this once the state has moved its first row. The row that slid out becomes the spare: the
// front one after a forward step, the back one after a backward step.
void ListDisplay::CompleteScroll() {
    int k = NumDisplay();
    if ((int)mDisplays.size() != k + 1 || mState.FirstShowing() == mStepFirst) return;
    if (mScrollDir > 0) {
        mSpare = mDisplays.front();
        mDisplays.erase(mDisplays.begin());
    } else {
        mSpare = mDisplays.back();
        mDisplays.pop_back();
    }
}

void ListDisplay::CancelScroll() {
    // The state has no step left to end; the incoming element goes back.
    if ((int)mDisplays.size() != NumDisplay() + 1) return;
    // The reverse choice of CompleteScroll: the row that came in is removed and the old window
    // remains.
    if (mScrollDir > 0) {
        mSpare = mDisplays.back();
        mDisplays.pop_back();
    } else {
        mSpare = mDisplays.front();
        mDisplays.erase(mDisplays.begin());
    }
}

void ListDisplay::SetTransPos(RndTransformable *t, float pos) {
    Transform &x = t->LocalXfm();
    if (mVertical) {
        // Vertical lists run down the negative z axis; the other coordinates stay as they are.
        x.v.z = -pos;
    } else {
        x.v.x = pos;
    }
    t->SetDirty();
}

void ListDisplay::PollElements() {
    int k = NumDisplay();
    float s = mSpacing;
    // At most half the window fades at each end: k = 5 with an offset of 3 gives 2.
    int f = k / 2 < mFadeOffset ? k / 2 : mFadeOffset;
    float fadeStart = f * s, fadeEnd = (k - 1) * s - f * s;
    mTotalGap = 0;
    mSelectedGap = 0;
    const ListProvider *p = mState.Provider();
    float pct = mState.StepPercent();
    // mScrollDir keeps its value after a step, so it counts as backward only while the state is
    // scrolling.
    bool back = mState.IsScrolling() && mScrollDir == -1;
    int selected = mState.SelectedDisplay();
    for (int i = 0; i < (int)mDisplays.size(); i++) {
        ListElement *e = mDisplays[i];
        // With spacing 20 and a step a quarter done, a forward step puts row 0 at -5. In a
        // backward one, row 0 is the incoming row: 20 * 0.25 - 20 = -15, on its way from -20 to 0.
        float pos = s * (i - pct * mScrollDir);
        if (back) pos -= s;
        pos += mTotalGap;
        float gap = p ? p->GapSize(mState.Display2Showing(i)) : 0.0f;
        // The fade limits are worked out from the spacing alone, so they hold only for evenly
        // spaced rows.
        if (gap != 0 && mFadeOffset != 0) TheDebug.Fail("Can't have list with gaps and fade offset");
        // Added after pos is set, so a row's gap pushes the rows after it and not the row itself.
        mTotalGap += gap;
        if (i < selected) mSelectedGap += gap;
        SetTransPos(e, pos);
        float fade = 1.0f;
        if (pos < fadeStart) {
            // For k = 5, spacing 20 and one fading row, the limits are 20 and 60. A row at 0 gets
            // 20 / 40 = 0.5, and one at -20 gets 0.
            fade = (pos + s) / (fadeStart + s);
        } else if (pos > fadeEnd) {
            // The same example at the far end: 80 gives 1 - 20 / 40 = 0.5, and 100 gives 0.
            fade = 1.0f - (pos - fadeEnd) / (k * s - fadeEnd);
        }
        e->SetFade(fade);
    }
}

void ListDisplay::Draw(Symbol state) {
    static Symbol highlight("highlight"), normal("normal"), disabled("disabled");
    // Rows awaiting a refill are not shown with their old contents; the arrows and highlight wait
    // too.
    if (mDirty) return;
    int k = NumDisplay();
    SetListPos(mBackArrow, 0, -mArrowOffset);
    // The gaps push this arrow on as they do the rows: with k = 5, spacing 20, offset 30 and no
    // gaps it stands at 110.
    SetListPos(mNextArrow, k - 1, mArrowOffset + mTotalGap);
    SetListPos(mHighlight, mState.SelectedDisplay(), mSelectedGap);
    mBackArrow->Draw(RndDrawable::kDrawNormal);
    mNextArrow->Draw(RndDrawable::kDrawNormal);
    mHighlight->Draw(RndDrawable::kDrawNormal);
    const ListProvider *p = mState.Provider();
    if (!p || !mColors) return;
    int n = p->NumData();
    bool back = mState.IsScrolling() && mScrollDir == -1;
    int hl = mState.Highlight();
    for (int i = 0; i < (int)mDisplays.size() && i < n; i++) {
        // In a backward step index 0 holds display -1, so each row's data lies one display earlier
        // than its index.
        int data = mState.Display2Data(back ? i - 1 : i);
        // The highlight takes precedence over the provider's active check.
        Symbol es = i == hl ? highlight : (p->IsActive(data) ? normal : disabled);
        mDisplays[i]->Draw(state, es, mColors);
    }
}

// Draws one white box around everything that has bounds; with nothing to bound, it draws none.
void ListDisplay::DrawHighlit() {
    Box all;
    bool any = false;
    auto grow = [&](const Box &b) {
        if (!any) {
            all = b;
        } else {
            all.GrowToContain(b.min, false);
            all.GrowToContain(b.max, false);
        }
        any = true;
    };
    for (RndMesh *m : {mBackArrow, mNextArrow, mHighlight}) {
        // A mesh without vertices has no extent to add.
        if (m->Verts().size() == 0) continue;
        Box b;
        CalcBox(m, b);
        grow(b);
    }
    for (ListElement *e : mDisplays) {
        Box b;
        if (e->BoundingBox(b)) grow(b);
    }
    Transform id;
    id.Reset();
    if (any) UtilDrawBox(id, all, Orv::Color(1, 1, 1, 1), true);
}

// Tests the arrows and highlight before the rows and stops at the first hit, which supplies dist
// and plane.
bool ListDisplay::Collide(const Segment &seg, float &dist, Plane &plane) {
    for (RndMesh *m : {mBackArrow, mNextArrow, mHighlight}) {
        if (m->Collide(seg, dist, plane)) return true;
    }
    for (ListElement *e : mDisplays) {
        if (e->Collide(seg, dist, plane)) return true;
    }
    return false;
}

// Takes the same order as Collide; the first result other than -1 is returned.
int ListDisplay::CollidePlane(const Plane &plane) {
    for (RndMesh *m : {mBackArrow, mNextArrow, mHighlight}) {
        int r = m->CollidePlane(plane);
        if (r != -1) return r;
    }
    for (ListElement *e : mDisplays) {
        int r = e->CollidePlane(plane);
        if (r != -1) return r;
    }
    return -1;
}
