/*
 * Draws a text button whose pose and colour follow its UI state. The shared poses must be there
 * first, from Init or SetButtonDir; Update copies them into the button's own animation and aims it
 * at the button. SetState only records the state and the time, and the movement happens at draw
 * time: DrawShowing asks StateFrame for the frame, applies it, colours the font's material and
 * draws the text. When loading, PreLoad fills the fields and PostLoad then calls Update to dress
 * the text from them.
 */
#include "band/BandButton.h"
#include "math/Geo.h"
#include "math/Mtx.h"
#include "obj/Data.h"
#include "obj/DirLoader.h"
#include "obj/ObjectDir.h"
#include "obj/SystemConfig.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Text.h"
#include "render/TransAnim.h"
#include "render/Utl.h"
#include "ui/UIManager.h"
#include "ui/UIResource.h"
#include "utl/BinStream.h"
#include "utl/File.h"
#include "utl/FilePath.h"
#include "utl/MakeString.h"
#include <cmath>

ObjectDir *BandButton::sButtonDir = nullptr;
float BandButton::sAnimDuration = 0.25f;

void BandButton::Init() {
    static Symbol objects("objects"), focus_anim_duration("focus_anim_duration");
    // A second start-up (tools, rigs) reloads the poses in place of the first.
    delete sButtonDir;
    sButtonDir = DirLoader::LoadObjects(FilePath(FileRoot(), "ui/button.pexa"), nullptr, nullptr);
    TheUI.InitResources(StaticClassName());
    Orv::Object::RegisterFactory(StaticClassName(), NewObject);
    sAnimDuration =
        SystemConfig()->FindArray(objects)->FindArray(StaticClassName())->FindArray(focus_anim_duration)->Float(1);
}

// UIButton comes first among the bases, so mText is set up before BandTextComp is given it. The
// animation belongs to this button and is deleted with it.
BandButton::BandButton()
    : BandTextComp(mText), mFocusStart(0), mFocusAnim(Orv::Object::New<RndTransAnim>()), mLastJitter(0) {
    ORV_ASSERT(mFocusAnim);
}

BandButton::~BandButton() { delete mFocusAnim; }

void BandButton::SetText() { SetLocalizedText(DisplayText()); }

void BandButton::Update() {
    static Symbol text("text");
    CopyFromTemplate(Res()->FindTextTemplate(text).text);
    RndTransAnim *anim = sButtonDir ? sButtonDir->Find<RndTransAnim>("button.tnm") : nullptr;
    if (!anim) TheDebug.Fail(MakeString("Could not find %s", "button.tnm"));
    mFocusAnim->Copy(anim, Orv::kCopyInstance);
    // Set after Copy, so that this button is the target whatever the copy brought along.
    mFocusAnim->SetTrans(this);
    mFocusAnim->SetFrame(0, 1);
    UpdateText();
}

// Setting the same state again returns early, so a repeated focus does not restart the animation.
// Coming back from kSelecting sets no new start time either, so a finished focus animation is not
// played twice.
void BandButton::SetState(State s) {
    if (s == mState) return;
    State old = mState;
    mState = s;
    if (s == kFocused && old != kSelecting) mFocusStart = TheTaskMgr.UISeconds();
}

// The table is indexed by the state's number, so its order must follow the State values. Red is in
// the lowest byte: 0x0080FF gives r = 1, g = 128 / 255 = 0.502 and b = 0. Alpha keeps the caller's
// value.
void BandButton::DirStateColor(const Orv::Object *obj, int s, Orv::Color &c) {
    static Symbol names[] = {"normal_color", "focus_color", "disabled_color", "selecting_color"};
    if (s < 0 || s >= kNumStates || !obj->Dir()) return;
    DataNode *v = obj->Dir()->Property(names[s], false);
    if (!v) return;
    int bits = v->Int();
    c.r = (bits & 0xFF) / 255.0f;
    c.g = ((bits >> 8) & 0xFF) / 255.0f;
    c.b = ((bits >> 16) & 0xFF) / 255.0f;
}

// Not a plain query: it can end the focus animation and reseed the text's jitter. An mFocusStart
// of 0 means that no animation is running.
float BandButton::StateFrame() {
    static Symbol focus_jitter_interval("focus_jitter_interval");
    switch (mState) {
    case kNormal: return kNormalFrame;
    case kSelecting: return kSelectedStart;
    case kFocused: break;
    default: return kDisabledFrame;
    }
    float f = kFocusedFrame;
    float now = TheTaskMgr.UISeconds();
    if (mFocusStart != 0) {
        // With a start at 10.0 s, a duration of 0.25 and now at 10.1, t is 0.4 and the frame is 1
        // + (2 - 1) * 0.4 = 1.4.
        float t = (now - mFocusStart) / sAnimDuration;
        if (t > 1) {
            t = 1;
            mFocusStart = 0;
        }
        f = kNormalFrame + (kFocusedFrame - kNormalFrame) * t;
    }
    DataNode *interval = Dir() ? Dir()->Property(focus_jitter_interval, false) : nullptr;
    if (interval) {
        float i = interval->Float();
        // Jitter waits until the focus animation is over, and an interval of 0 turns it off.
        if (i != 0 && mFocusStart == 0 && now - mLastJitter > i) {
            UpdateSeed();
            mLastJitter = now;
        }
    }
    return f;
}

void BandButton::DrawShowing(DrawType type) {
    static Symbol focus_scale("focus_scale");
    if (type == kDrawHighlight) {
        DrawBox(WorldXfm());
        return;
    }
    float f = StateFrame();
    DataNode *scale = Dir() ? Dir()->Property(focus_scale, false) : nullptr;
    RndTransAnim *keys = mFocusAnim->KeysOwner() ? mFocusAnim->KeysOwner() : mFocusAnim;
    if (scale) {
        float s = scale->Float();
        // Written again at each draw, because the keys may belong to another animation that other
        // buttons use too. The y scale stays 1.
        keys->ScaleKeys().Add(Vector3(s, 1, s), kFocusedFrame, true);
        keys->ScaleKeys().Add(Vector3(s, 1, s), kSelectedEnd, true);
    }
    mFocusAnim->SetFrame(f, 1);
    // Without a colour of the state's own the text keeps its own colour.
    Orv::Color c = mText->GetStyle().mColor;
    GetStateColor(mState, c);
    RndMat *mat = mText->Font() ? mText->Font()->Mat() : nullptr;
    // The colour sits on the font's material, which other texts may share, so it has to be set
    // right before this draw.
    if (mat) mat->SetColor(c);
    mText->DrawShowing(type);
}

RndDrawable *BandButton::CollideShowing(const Segment &seg, float &dist, Plane &plane) {
    const Transform &w = WorldXfm();
    auto local = [&w](const Vector3 &p) {
        Vector3 d = p - w.v;
        return Vector3(Dot(d, w.m.x), Dot(d, w.m.y), Dot(d, w.m.z));
    };
    Vector3 a = local(seg.start), b = local(seg.end);
    // Both ends on one side is a miss, and y = 0 counts with the negative side. Past this test the
    // divisor below cannot be 0. For a.y = 3 and b.y = -1, r = 3 / 4, and a * 0.25 + b * 0.75 has
    // y = 0.
    if ((a.y > 0) == (b.y > 0)) return nullptr;
    float r = a.y / (a.y - b.y);
    Vector3 hit = r == 0 ? a : r == 1 ? b : a * (1 - r) + b * r;
    hit = hit - mText->LocalXfm().v;
    return std::fabs(hit.z) < mHeight / 2 && hit.x > 0 && hit.x < mWidth ? this : nullptr;
}

// Brings the plane into the button's space and counts the corners in front of it: 1 for all four,
// -1 for none, 0 when the plane cuts between them. A corner exactly on the plane counts as in
// front.
int BandButton::CollidePlane(const Plane &plane) {
    Transform inv;
    FastInvert(WorldXfm(), inv);
    Plane p;
    Multiply(plane, inv, p);
    const Vector3 &t = mText->LocalXfm().v;
    int front = 0;
    for (int i = 0; i < 4; i++) {
        float x = t.x + (i & 1 ? mWidth : -mWidth) / 2, z = t.z + (i & 2 ? mHeight : -mHeight) / 2;
        if (p.a * x + p.b * t.y + p.c * z + p.d >= 0) front++;
    }
    return front == 4 ? 1 : front == 0 ? -1 : 0;
}

DataNode BandButton::Handle(DataArray *msg, bool warn) {
    static Symbol get_text("get_text"), set_text("set_text"), set_localized_text("set_localized_text"),
        set_state("set_state"), get_state("get_state"), set_caps("set_caps"), jitter_text("jitter_text");
    Symbol m = msg->Sym(1);
    if (m == get_text) return DataNode(mTextToken);
    if (m == set_text) {
        SetLocalizedText(LocalizeToken(Symbol(msg->Str(2))));
        return DataNode(0);
    }
    if (m == set_localized_text) {
        SetLocalizedText(msg->Str(2));
        return DataNode(0);
    }
    if (m == set_state) {
        SetState((State)msg->Int(2));
        return DataNode(0);
    }
    if (m == get_state) return DataNode((int)mState);
    if (m == set_caps) {
        SetAllCaps(msg->Int(2) != 0, false);
        return DataNode(0);
    }
    if (m == jitter_text) {
        UpdateSeed();
        return DataNode(0);
    }
    DataNode r = UIButton::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool BandButton::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    if (path->Size() >= 1 && path->Type(0) == kDataSymbol && SyncTextProperty(path->Sym(0), val, op)) return true;
    return UIButton::SyncProperty(path, val, op);
}

// PreLoad's branch for revisions 8 and up reads these parts back in this order, so a change to the
// fields needs a new BUTTON_REV.
void BandButton::Save(BinStream &s) {
    s << BUTTON_REV;
    UIButton::Save(s);
    BandTextComp::Save(s);
}

void BandButton::Copy(const Orv::Object *from, Orv::CopyType type) {
    UIButton::Copy(from, type);
    if (const BandButton *b = dynamic_cast<const BandButton *>(from)) CopyComp(*b);
    Update();
}

void BandButton::Load(BinStream &s) {
    PreLoad(s);
    PostLoad(s);
}

void BandButton::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > BUTTON_REV) {
        TheDebug.Notify("Can't load new Button");
        mRefused = true;
        return;
    }
    if (rev >= 8) {
        UIButton::PreLoad(s);
        if (mRefused) return;
        int fit, align;
        s >> fit >> mWidth >> mHeight >> mLeading >> align >> mSeed >> mJitterX >> mJitterZ >> mJitterRot;
        mFitType = (FitTextType)fit;
        mAlignment = (RndText::Alignment)align;
        mAllCaps = BandReadBool(s);
        if (rev == 8) {
            int ignored;
            for (int i = 0; i < 4; i++) s >> ignored;
        }
        s >> mKerning >> mTextSize;
        if (rev >= 10) {
            s >> mWrapWidth;
        } else {
            mWrapWidth = mWidth;
        }
        return;
    }
    if (rev <= 4) {
        // UIButton::PreLoad does not run for these revisions, so a refusal left by an earlier load
        // is cleared here; otherwise PostLoad would skip Update.
        mRefused = false;
        RndTransformable::Load(s);
        RndDrawable::Load(s);
    } else {
        UIButton::PreLoad(s);
        if (mRefused) return;
    }
    if (rev >= 3) s >> mSeed >> mJitterX >> mJitterZ >> mJitterRot;
    if (rev <= 4) {
        Symbol type;
        s >> type;
        SetType(type);
    }
    mFitType = BandReadBool(s) ? kFitStretch : kFitNone;
    if (rev <= 6 && mFitType == kFitStretch) {
        LocalXfm().m.Identity();
        // Only the matrix is reset and the position stays. It was edited in place, so the
        // transform has to be marked dirty by hand.
        RndTransformable::SetDirty();
    }
    mAllCaps = rev >= 1 ? BandReadBool(s) : false;
    s >> mWidth >> mHeight;
    if (rev <= 4) {
        Symbol token;
        s >> token;
        mTextToken = token;
    }
    if (rev >= 6) {
        int align;
        s >> align;
        mAlignment = (RndText::Alignment)align;
    }
    mWrapWidth = mWidth;
}

void BandButton::PostLoad(BinStream &s) {
    UIButton::PostLoad(s);
    if (!mRefused) Update();
}
