#pragma once
#include "obj/ObjRef_p.h"
#include "render/Anim.h"
#include "render/Draw.h"

class RndBlur;
class RndMesh;
class RndText;

// Reveals a one-line text character by character as its frame runs, like typing: a clear quad
// drawn just before the text covers what is not reached yet, and a copy of a trail's sprite
// travels along at the reveal position. Frame k shows k characters; the cursor rests on each
// character for the stutter share of every step, then moves on.
class RndCursor : public RndAnimatable, public RndDrawable {
    ORV_CLASSNAME(Cursor)
    ORV_SETTYPE(Cursor)
    ORV_NEWOBJECT(RndCursor)
public:
    static const int CURSOR_REV = 1;

    RndCursor();
    virtual ~RndCursor();

    float EndFrame() override;
    void DrawShowing(DrawType type) override;
    void ListDrawChildren(std::list<RndDrawable *> &children) override;
    void Highlight() override { RndDrawable::Draw(kDrawHighlight); }

    void Replace(Orv::Object *from, Orv::Object *to) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;

    // The reveal position in characters at the current frame.
    float StutterFrame() const;
    void RecreateMask();
    void RecreateCursor();

    // Each rebuilds what depends on it.
    void SetText(RndText *text);
    void SetBlur(RndBlur *blur);
    void SetMaskOffset(float y) { mMaskOffset = y; }
    void SetStutter(float s) { mStutter = s; }
    RndText *Text() const { return mTextRef; }
    RndBlur *Blur() const { return mBlur; }
    RndBlur *Sprite() const { return mSprite; }
    RndMesh *Mask() const { return mMask; }
    float MaskOffset() const { return mMaskOffset; }
    float Stutter() const { return mStutter; }
    float TextWidth() const { return mTextWidth; }
    float StartX() const { return mStartX; }
    float MidZ() const { return mMidZ; }

private:
    int TextLength() const;

    ObjOwnerPtr<RndText> mTextRef;
    ObjOwnerPtr<RndBlur> mBlur;
    RndBlur *mSprite;
    RndMesh *mMask;
    float mMaskOffset;
    float mStutter;
    float mTextWidth;
    float mStartX;
    float mMidZ;
    // Loaded before the text or the trail it names may be: built again at the first draw.
    bool mRebuild;
};
