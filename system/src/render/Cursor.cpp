// The typing reveal: the mask quad, the travelling sprite and the reveal position.
#include "render/Cursor.h"
#include "obj/ObjStream.h"
#include "os/Debug.h"
#include "render/Blur.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Text.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cmath>
#include <cstring>

RndCursor::RndCursor()
    : mTextRef(this), mBlur(this), mSprite(nullptr), mMask(nullptr), mMaskOffset(-0.1f), mStutter(0.8f),
      mTextWidth(0), mStartX(0), mMidZ(0), mRebuild(false) {}

// The sprite and the mask are made and owned here; the text and the blur are only referred to.
RndCursor::~RndCursor() {
    delete mSprite;
    delete mMask;
}

int RndCursor::TextLength() const {
    RndText *t = mTextRef;
    return t ? (int)strlen(t->Text()) : 0;
}

float RndCursor::EndFrame() {
    // Without a text there is nothing to reveal.
    if (!mTextRef) return 0;
    // The stutter share gives the last position its rest too: 5 characters with a stutter of 0.8
    // end at frame 5.8.
    return (float)TextLength() + mStutter;
}

float RndCursor::StutterFrame() const {
    float f = mFrame;
    float k = std::floor(f);
    // With a stutter of 0.8, frame 3.5 rests at 3, while frame 3.9 moves on to 3 + (0.9 - 0.8) /
    // 0.2 = 3.5. For a finite frame a stutter of 1 returns here, so the division below does not
    // meet a zero.
    if (f <= k + mStutter) return k;
    return k + (f - k - mStutter) / (1 - mStutter);
}

void RndCursor::SetText(RndText *text) {
    mTextRef = text;
    RecreateMask();
    RecreateCursor();
}

void RndCursor::SetBlur(RndBlur *blur) {
    mBlur = blur;
    RecreateCursor();
}

// Builds the quad anew over the whole line and hangs it from the text, so it follows the text's
// transform. The old mask goes first: a missing text or font, or more than one line, leaves none.
// The measures taken here also place the sprite in DrawShowing.
void RndCursor::RecreateMask() {
    delete mMask;
    mMask = nullptr;
    RndText *text = mTextRef;
    if (!text || !text->Font()) return;
    // The material belongs to the font, so the change also reaches other text drawn with it.
    if (RndMat *mat = text->Font()->Mat()) {
        // Tested against the mask in front of it, written by neither.
        mat->SetZMode(RndMat::kZModeTransparent);
        mat->SetDirty(RndMat::kDirtyOther);
    }
    if (text->Lines().size() != 1) {
        TheDebug.Notify(MakeString("%s must be one line", text->Name()));
        return;
    }
    mMask = Orv::Object::New<RndMesh>();
    mMask->SetTransParent(text, false);
    // The index one past the last character gives the end of the line.
    Vector3 p0 = text->GetCharPos(0), p1 = text->GetCharPos(TextLength());
    float s = text->GetStyle().mSize;
    int align = text->GetAlignment();
    // Each branch makes the quad one text size high. With a size of 2 and both points at z 0, the
    // first spans 1 to -1, the second 0 to -2 and the last 2 to 0.
    if (align & 0x20) {
        p0.z += s / 2;
        p1.z -= s / 2;
    } else if (align & 0x10) {
        p1.z -= s;
    } else {
        p0.z += s;
    }
    mStartX = p0.x;
    mTextWidth = p1.x - p0.x;
    mMidZ = (p0.z + p1.z) / 2;
    RndMesh::VertVector &verts = mMask->Verts();
    verts.resize(4);
    Vector3 corners[4] = {p0, Vector3(p0.x, 0, p1.z), Vector3(p1.x, 0, p0.z), p1};
    for (int i = 0; i < 4; i++) {
        verts[i].pos = corners[i];
        verts[i].color = Orv::Color(0, 0, 0, 0);
    }
    RndMesh::FaceVector &faces = mMask->Faces();
    faces.clear();
    // The two triangles share the diagonal between corners 1 and 2.
    faces.push_back(RndMesh::Face(0, 1, 2));
    faces.push_back(RndMesh::Face(2, 1, 3));
    mMask->Sync(RndMesh::kSyncAll);
}

// Makes the sprite as an instance copy of the trail, whose mesh is then hung from the text.
// Without a blur, or with one that has no mesh, there is no sprite.
void RndCursor::RecreateCursor() {
    delete mSprite;
    mSprite = nullptr;
    RndBlur *blur = mBlur;
    if (!blur || !blur->Mesh()) return;
    mSprite = Orv::Object::New<RndBlur>();
    mSprite->Copy(blur, Orv::kCopyInstance);
    RndMesh *mesh = mSprite->Mesh();
    if (!mesh) return;
    mesh->SetTransParent(mTextRef, false);
    if (RndMat *mat = mesh->Mat()) {
        // With the depth test off, the mask in front can't hide the sprite.
        mat->SetZMode(RndMat::kZModeDisable);
        mat->SetDirty(RndMat::kDirtyOther);
    }
}

// The order of drawing matters: the mask comes before the text, which is tested against it, and
// the sprite goes on last. A pending rebuild is done first, as it replaces both helpers.
void RndCursor::DrawShowing(DrawType type) {
    if (mRebuild) {
        mRebuild = false;
        RecreateMask();
        RecreateCursor();
    }
    RndText *text = mTextRef;
    if (!text || !text->Font()) return;
    int n = TextLength();
    float reveal = StutterFrame();
    // An empty text has nothing to reveal: the mask stays at its start.
    float x = n > 0 ? mTextWidth * reveal / (float)n : 0;
    // The reveal is spread evenly over the width, whatever the single characters measure: 3.5 of
    // 10 characters on a width of 50 gives 17.5. Frames outside the range are held to the ends of
    // the line.
    x = std::min(std::max(x, 0.0f), mTextWidth);
    // Catches a NaN, which passes through min and max, and the negative result of a negative
    // width.
    if (!(x >= 0)) x = 0;
    if (mMask) {
        Transform t = mMask->LocalXfm();
        // The offset runs along the text's y axis; a negative one lies toward a viewer looking
        // along +y.
        t.v.Set(x, mMaskOffset, 0);
        mMask->SetLocalXfm(t);
        mMask->Draw(type);
    }
    text->Draw(type);
    RndMesh *mesh = mSprite ? mSprite->Mesh() : nullptr;
    if (mesh) {
        Transform t = mesh->LocalXfm();
        bool inside = mFrame >= 0 && mFrame <= (float)n + mStutter;
        // Outside the frame range the sprite is squeezed to no width by a zero x axis; it is still
        // placed and drawn.
        t.m.x.Set(inside ? 1.0f : 0.0f, 0, 0);
        t.v.Set(mStartX + x, 0, mMidZ);
        mesh->SetLocalXfm(t);
        mSprite->Draw(type);
    }
}

void RndCursor::ListDrawChildren(std::list<RndDrawable *> &children) {
    if (RndText *t = mTextRef) children.push_back(t);
    if (mMask) children.push_back(mMask);
    if (mSprite) children.push_back(mSprite);
}

void RndCursor::Replace(Orv::Object *from, Orv::Object *to) {
    Orv::Object::Replace(from, to);
    if (!from) return;
    if (mTextRef.Target() == from) {
        // A replacement that is no text becomes null here, and the rebuild then takes the mask
        // away.
        mTextRef = dynamic_cast<RndText *>(to);
        RecreateMask();
        // The sprite's mesh hangs from the text too.
        RecreateCursor();
    }
    if (mBlur.Target() == from) {
        mBlur = dynamic_cast<RndBlur *>(to);
        RecreateCursor();
    }
}

DataNode RndCursor::Handle(DataArray *msg, bool warn) {
    DataNode r = RndAnimatable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = RndDrawable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool RndCursor::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    if (RndDrawable::SyncProperty(path, val, op)) return true;
    return RndAnimatable::SyncProperty(path, val, op);
}

void RndCursor::Save(BinStream &s) {
    s << CURSOR_REV;
    Orv::Object::Save(s);
    RndAnimatable::Save(s);
    RndDrawable::Save(s);
    s << mTextRef << mBlur << mMaskOffset << mStutter;
}

void RndCursor::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > CURSOR_REV) {
        TheDebug.Notify(MakeString("Can't load new Cursor"));
        return;
    }
    if (rev >= 1) Orv::Object::Load(s);
    RndAnimatable::Load(s);
    RndDrawable::Load(s);
    s >> mTextRef >> mBlur >> mMaskOffset >> mStutter;
    RecreateMask();
    RecreateCursor();
    mRebuild = true;
}

void RndCursor::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    RndAnimatable::Copy(from, type);
    RndDrawable::Copy(from, type);
    if (const RndCursor *c = dynamic_cast<const RndCursor *>(from)) {
        // The text and the trail are shared with the source, but the mask and the sprite are built
        // again below, as each cursor deletes its own.
        mTextRef = c->mTextRef.Ptr();
        mBlur = c->mBlur.Ptr();
        mMaskOffset = c->mMaskOffset;
        mStutter = c->mStutter;
    }
    RecreateMask();
    RecreateCursor();
}
