#pragma once
#include "render/Trans.h"
#include "utl/Symbol.h"
#include <vector>

class Box;
class DataArray;
class ListProvider;
class ListState;
class ObjectDir;
class Plane;
class RndDrawable;
class RndMat;
class RndMesh;
class RndText;
class Segment;

// One part of a row: a text or a mesh copied from a template of the list's resource.
class ListSlot {
public:
    virtual ~ListSlot() {}
    virtual RndTransformable *Trans() const = 0;
    virtual RndDrawable *Drawable() const = 0;
    virtual RndMat *Mat() const = 0;
    // False when the slot has nothing to bound yet.
    virtual bool BoundingBox(Box &box) const = 0;
    virtual void Fill(const ListProvider &p, int showing, int data, int slot) = 0;
};

class TextSlot : public ListSlot {
public:
    explicit TextSlot(RndText *text) : mText(text) {}
    ~TextSlot() override;
    RndTransformable *Trans() const override;
    RndDrawable *Drawable() const override;
    RndMat *Mat() const override;
    bool BoundingBox(Box &box) const override;
    void Fill(const ListProvider &p, int showing, int data, int slot) override;
    RndText *Text() const { return mText; }

private:
    RndText *mText;
};

class MeshSlot : public ListSlot {
public:
    explicit MeshSlot(RndMesh *mesh) : mMesh(mesh) {}
    ~MeshSlot() override;
    RndTransformable *Trans() const override;
    RndDrawable *Drawable() const override;
    RndMat *Mat() const override;
    bool BoundingBox(Box &box) const override;
    void Fill(const ListProvider &p, int showing, int data, int slot) override;
    RndMesh *Mesh() const { return mMesh; }

private:
    RndMesh *mMesh;
};

// A row on screen: its slots under one transform, and the fade its materials take when drawn.
class ListElement : public RndTransformable {
public:
    ListElement(int index, ObjectDir *dir, DataArray *element);
    ~ListElement();
    void Fill(const ListProvider &p, int showing, int data);
    // Each slot's material takes its colour and the fade just before the slot draws, so rows
    // sharing a material still draw each in its own.
    void Draw(Symbol state, Symbol elementState, DataArray *colors);
    void SetFade(float f) { mFade = f; }
    float Fade() const { return mFade; }
    bool BoundingBox(Box &box) const;
    bool Collide(const Segment &seg, float &dist, Plane &plane);
    int CollidePlane(const Plane &plane);
    const std::vector<ListSlot *> &Slots() const { return mSlots; }

private:
    std::vector<ListSlot *> mSlots;
    float mFade;
};

// A list's view: k row elements and a spare, placed every frame from the state so a step
// slides them one row, faded at the window's ends, with the arrows and the highlight. A step
// fills only the row it brings in; nothing is made or destroyed while scrolling.
class ListDisplay {
public:
    ListDisplay(const ListState &state, RndTransformable *parent);
    ~ListDisplay();
    ListDisplay(const ListDisplay &) = delete;
    ListDisplay &operator=(const ListDisplay &) = delete;

    void UpdateObjects(DataArray *typeDef, ObjectDir *dir);
    void Poll();
    void Draw(Symbol state);
    void DrawHighlit();
    void MakeDirty() { mDirty = true; }
    bool Dirty() const { return mDirty; }
    void FillAll();
    void FillElement(int d);
    void StartScroll();
    void CompleteScroll();
    // The selection was set while a step ran: the step ends, the incoming element the spare.
    void CancelScroll();
    void PollElements();
    bool Collide(const Segment &seg, float &dist, Plane &plane);
    int CollidePlane(const Plane &plane);

    float ElementPos(int i, float offset) const { return i * mSpacing + offset; }
    void SetListPos(RndTransformable *t, int i, float offset) { SetTransPos(t, ElementPos(i, offset)); }
    void SetTransPos(RndTransformable *t, float pos);

    float Spacing() const { return mSpacing; }
    float ArrowOffset() const { return mArrowOffset; }
    bool IsVertical() const { return mVertical; }
    int FadeOffset() const { return mFadeOffset; }
    void SetSpacing(float s) { mSpacing = s; }
    void SetArrowOffset(float o) { mArrowOffset = o; }
    void SetVertical(bool v) { mVertical = v; }
    // Negative: refused with a notice, the old value kept; false.
    bool SetFadeOffset(int offset);

    RndMesh *BackArrow() const { return mBackArrow; }
    RndMesh *NextArrow() const { return mNextArrow; }
    RndMesh *HighlightMesh() const { return mHighlight; }
    const std::vector<ListElement *> &Displays() const { return mDisplays; }
    const std::vector<ListElement *> &Elements() const { return mElements; }
    ListElement *Spare() const { return mSpare; }
    int ScrollDir() const { return mScrollDir; }

private:
    ListElement *Create(DataArray *element, ObjectDir *dir);
    void DestroyAll();
    void CopyTypeMesh(RndMesh *mesh, ObjectDir *dir, const char *name);
    int NumDisplay() const;

    bool mDirty;
    bool mVertical;
    float mSpacing;
    float mArrowOffset;
    int mFadeOffset;
    DataArray *mColors;
    const ListState &mState;
    RndTransformable *mParent;
    RndMesh *mBackArrow;
    RndMesh *mNextArrow;
    RndMesh *mHighlight;
    std::vector<ListElement *> mElements;
    std::vector<ListElement *> mDisplays;
    ListElement *mSpare;
    int mScrollDir;
    // The state's first row when the step began: a list_scroll that leaves it there (a request
    // refused mid-step) ends no step.
    int mStepFirst;
    float mTotalGap;
    float mSelectedGap;
};
