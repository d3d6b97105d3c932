/*
 * Edits a short string from pad presses and draws it with a flashing candidate character.
 * UpdateObjects fills the two texts and two arrows from the type's resource and reads the
 * character set and length limit, so it has to run before the candidate can cycle. Button messages
 * go from Handle to OnButtonDown, which moves the candidate or calls UpdateEnteredText; the string
 * lives in mEntryText, and its change in width shifts the other three objects. Poll decides what
 * is visible. Loading runs PreLoad then PostLoad, linked by mLoadRev.
 */
#include "band/BandTextEntry.h"
#include "obj/Data.h"
#include "obj/Msg.h"
#include "obj/PropSync_p.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "os/JoypadMsgs.h"
#include "render/Dir.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Text.h"
#include "render/Utl.h"
#include "ui/UIManager.h"
#include "ui/UIMessages.h"
#include "ui/UIResource.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include <cstring>
#include <vector>

namespace {

// Pad buttons the entry reads.
enum { kBack = 4, kSelect = 6, kStart = 11, kUp = 12, kDown = 14 };

void SendUI(const Message &msg) { TheUI.Handle(msg, false); }

void SendBadSelection() {
    static Symbol component_bad_selection("component_bad_selection");
    SendUI(Message(component_bad_selection));
}

// A null directory counts as a missing object, and the failure names what was sought.
template <class T> T *FindInResource(RndDir *dir, const char *name) {
    T *obj = dir ? dir->Find<T>(name) : nullptr;
    if (!obj) TheDebug.Fail(MakeString("Could not find %s", name));
    return obj;
}

// The colour lands on the font's material, which texts with the same font share, so it has to be
// set right before each text is drawn.
void SetFontColor(RndText *text, const Orv::Color &c) {
    RndMat *mat = text->Font() ? text->Font()->Mat() : nullptr;
    if (mat) mat->SetColor(c);
}

}

void BandTextEntry::Init() {
    TheUI.InitResources(StaticClassName());
    Orv::Object::RegisterFactory(StaticClassName(), NewObject);
}

// The four child objects are made here and kept until the destructor; UpdateObjects only copies
// into them, so pointers from the accessors outlive an update. The character set starts empty, and
// up and down leave the candidate alone until a type fills it.
BandTextEntry::BandTextEntry()
    : mCharIndex(0), mNextFlashTime(0), mEntryText(Orv::Object::New<RndText>()),
      mDynamicText(Orv::Object::New<RndText>()), mFlashOn(true), mCharMaxWidth(30), mDone(false),
      mBackArrow(Orv::Object::New<RndMesh>()), mNextArrow(Orv::Object::New<RndMesh>()), mTextScale(1.5f),
      mFlashTime(0.333f), mArrowOffset(0), mEnteredColor(1, 1, 1, 1), mDynamicColor(1, 1, 1, 1), mLoadRev(0) {
    ORV_ASSERT(mEntryText && mDynamicText && mBackArrow && mNextArrow);
}

BandTextEntry::~BandTextEntry() {
    delete mEntryText;
    delete mDynamicText;
    delete mBackArrow;
    delete mNextArrow;
}

// Counts raw bytes, spaces included, so it can exceed the length of what Text returns.
int BandTextEntry::EntryLength() const { return (int)strlen(mEntryText->Text()); }

// The scratch buffer holds the limit plus a terminator, 31 bytes for the default 30. The result
// points into mTextBuffer, so a later call overwrites it.
const char *BandTextEntry::Text() {
    std::vector<char> buf(mCharMaxWidth + 1);
    RemoveSpaces(buf.data(), (int)buf.size(), mEntryText->Text());
    mTextBuffer.reserve(mCharMaxWidth);
    mTextBuffer = buf.data();
    return mTextBuffer.c_str();
}

void BandTextEntry::SetText(const char *text) {
    mEntryText->SetText(text);
    UpdateEntryPosition(0);
}

bool BandTextEntry::UserCanScroll() const { return !mDone && EntryLength() < mCharMaxWidth; }

void BandTextEntry::UpdateObjects() {
    static Symbol text("text"), characters("characters"), length("length");
    DataArray *def = TypeDef();
    if (!def) TheDebug.Fail(MakeString("%s has no type to find its texts in", PathName(this)));
    UIResource *res = TheUI.Resource(this);
    RndDir *dir = res ? res->Dir() : nullptr;
    RndText *tmpl = FindInResource<RndText>(dir, def->FindArray(text)->Str(1));
    mEntryText->Copy(tmpl, Orv::kCopyInstance);
    // Left alignment makes the string grow to the right, which lets UpdateEntryPosition move the
    // candidate by the change in width alone.
    mEntryText->SetAlignment(RndText::kMiddleLeft);
    mEntryText->SetWrapWidth(0);
    mEntryText->SetTransParent(this, false);
    mDynamicText->Copy(tmpl, Orv::kCopyInstance);
    mDynamicText->SetAlignment(RndText::kMiddleLeft);
    mDynamicText->SetTransParent(this, false);
    // The arrows are placed from the candidate's width and height, so it needs a glyph before
    // PositionArrows measures it.
    mDynamicText->SetText("A");
    ScaleDynamicText(true);
    mBackArrow->Copy(FindInResource<RndMesh>(dir, "char_back.mesh"), Orv::kCopyInstance);
    mBackArrow->SetTransParent(this, false);
    mNextArrow->Copy(FindInResource<RndMesh>(dir, "char_next.mesh"), Orv::kCopyInstance);
    mNextArrow->SetTransParent(this, false);
    PositionArrows();
    mCharSet = def->FindArray(characters)->Str(1);
    ORV_ASSERT_MSG(mCharSet.length() > 0, "mCharSet.size() > 0");
    mCharMaxWidth = def->FindArray(length)->Int(1);
    ORV_ASSERT_MSG(mCharMaxWidth > 0, "mCharMaxWidth > 0");
    // A type's shorter set must not leave the candidate past its end.
    if (mCharIndex < 0 || mCharIndex >= (int)mCharSet.length()) ResetCharIndex();
}

// With fromCurrent the scale multiplies the matrix as it stands, so two calls at 1.5 give 2.25;
// without it the matrix is reset first and the scale is exactly mTextScale. Text lies in x and z,
// so y is left alone.
void BandTextEntry::ScaleDynamicText(bool fromCurrent) {
    Transform &xfm = mDynamicText->LocalXfm();
    if (!fromCurrent) xfm.m.Identity();
    xfm.m.x *= mTextScale;
    xfm.m.z *= mTextScale;
    mDynamicText->SetDirty();
}

// Centres both arrows over the scaled candidate and spreads them from its vertical middle. With
// the candidate at x 0, width 2, top 2, bottom 0, scale 1.5 and no offset, x is 1.5, the middle is
// 1, the back arrow sits at z 2.5 and the next arrow at -0.5. A positive mArrowOffset pushes them
// further apart.
void BandTextEntry::PositionArrows() {
    const Vector3 &p = mDynamicText->LocalXfm().v;
    float s = mTextScale, w = mDynamicText->MaxLineWidth(), top, bottom;
    mDynamicText->GetVerticalBounds(top, bottom);
    float x = (p.x + w) * s * 0.5f, mid = (top + bottom) * 0.5f;
    Vector3 &back = mBackArrow->LocalXfm().v;
    back.x = x;
    back.z = (top - mid) * s + mid + mArrowOffset;
    Vector3 &next = mNextArrow->LocalXfm().v;
    next.x = x;
    next.z = (bottom - mid) * s + mid - mArrowOffset;
    mBackArrow->SetDirty();
    mNextArrow->SetDirty();
}

// The local transform is written in place, so the object must be marked dirty afterwards.
void BandTextEntry::MoveHorizontal(RndTransformable *xfm, float dx) {
    xfm->LocalXfm().v.x += dx;
    xfm->SetDirty();
}

// The shift is relative: an entry growing from width 10 to 12 moves all three by 2, and deleting
// that character moves them back. The gaps between candidate and arrows therefore stay as
// PositionArrows left them.
void BandTextEntry::UpdateEntryPosition(float oldWidth) {
    float dx = mEntryText->MaxLineWidth() - oldWidth;
    MoveHorizontal(mDynamicText, dx);
    MoveHorizontal(mBackArrow, dx);
    MoveHorizontal(mNextArrow, dx);
}

void BandTextEntry::UpdateEnteredText(bool add) {
    static Symbol screen_back("screen_back");
    if (mDone) return;
    std::string str = mEntryText->Text();
    if (add && (int)str.size() >= mCharMaxWidth) {
        SendBadSelection();
        return;
    }
    // Keeps pop_back below from meeting an empty string.
    if (!add && str.empty()) return;
    // Must be measured before SetText replaces the string it belongs to.
    float oldWidth = mEntryText->MaxLineWidth();
    if (add) {
        const char *cand = mDynamicText->Text();
        ORV_ASSERT_MSG(*cand, "newStr.size() > 0");
        if (!*cand) return;
        str += cand[0];
    } else {
        str.pop_back();
    }
    mEntryText->SetText(str.c_str());
    // Sent after the change, so a handler that asks for the text gets the new string.
    if (add) SendUI(UIComponentSelectStartMsg(this, kSelect, 0));
    else SendUI(Message(screen_back));
    UpdateEntryPosition(oldWidth);
}

// Reopens a finished entry and keeps the entered text. The candidate and its index are reset
// together, which holds only for a set that begins with 'A'; the assertion checks that.
void BandTextEntry::ResumeInput() {
    if (!mDone) return;
    mDone = false;
    mDynamicText->SetText("A");
    ResetCharIndex();
    ORV_ASSERT_MSG(mCharSet.length() > 0 && mCharSet.c_str()[mCharIndex] == 'A', "'A' == mCharSet[CharIndex()]");
}

// Runs on each poll, so a full or finished entry loses its arrows and candidate at the next one:
// with a limit of 30, 29 characters still show them and 30 do not.
void BandTextEntry::UpdateEntry() {
    bool editable = UserCanScroll();
    mBackArrow->SetShowing(editable);
    mNextArrow->SetShowing(editable);
    mDynamicText->SetShowing(editable && mFlashOn);
}

void BandTextEntry::Poll() {
    UIComponent::Poll();
    UpdateEntry();
    float now = TheTaskMgr.UISeconds();
    // The next flip is timed from now rather than from the missed deadline, so a long frame causes
    // one flip, not a burst. UpdateEntry has already run, so the flip shows from the following
    // poll.
    if (now >= mNextFlashTime) {
        mFlashOn = !mFlashOn;
        mNextFlashTime = now + mFlashTime;
    }
}

void BandTextEntry::DrawShowing(DrawType type) {
    RndDrawable::DrawShowing(type);
    // The arrows show only while the entry has room.
    mBackArrow->Draw(type);
    mNextArrow->Draw(type);
    SetFontColor(mEntryText, mEnteredColor);
    mEntryText->DrawShowing(type);
    // DrawShowing is called directly here, so the flag UpdateEntry set is tested by hand.
    if (mDynamicText->Showing()) {
        SetFontColor(mDynamicText, mDynamicColor);
        mDynamicText->DrawShowing(type);
    }
}

// Only the entered text is hit-tested, and a hit is reported as this component so that callers
// never receive the inner text.
RndDrawable *BandTextEntry::CollideShowing(const Segment &seg, float &dist, Plane &plane) {
    return mEntryText->CollideShowing(seg, dist, plane) ? this : nullptr;
}

int BandTextEntry::CollidePlane(const Plane &plane) { return mEntryText->CollidePlane(plane); }

// Answering 1 consumes the press; the unhandled node lets Handle pass it on to UIComponent. Back
// on an empty entry and start both do their work and are still passed on. Select is consumed even
// when the entry is full or finished.
DataNode BandTextEntry::OnButtonDown(int button) {
    if (button == kSelect) {
        UpdateEnteredText(true);
        return DataNode(1);
    }
    if (button == kBack) {
        if (EntryLength() > 0) {
            UpdateEnteredText(false);
            return DataNode(1);
        }
        SendBadSelection();
        return DataNode(kDataUnhandled, 0);
    }
    if ((button == kUp || button == kDown) && !mDone) {
        if (EntryLength() < mCharMaxWidth) {
            int n = (int)mCharSet.length();
            if (n > 0) {
                // The remainder keeps the sign of the dividend, so stepping up from 0 in a set of
                // 26 gives -1, which the next line turns into 25. Stepping down from 25 gives 26 %
                // 26, which is 0.
                mCharIndex = (mCharIndex + (button == kUp ? -1 : 1)) % n;
                if (mCharIndex < 0) mCharIndex += n;
                char one[2] = {mCharSet.c_str()[mCharIndex], 0};
                mDynamicText->SetText(one);
            }
            SendUI(UIComponentScrollMsg(this));
        } else {
            SendBadSelection();
        }
        return DataNode(1);
    }
    if (button == kStart) {
        mDone = true;
        mDynamicText->SetText("");
        SendUI(UITextEntryCompleteMsg(this, mEntryText->Text()));
    }
    return DataNode(kDataUnhandled, 0);
}

DataNode BandTextEntry::Handle(DataArray *msg, bool warn) {
    static Symbol is_done("is_done"), get_text("get_text"), length("length"), no_text_entered("no_text_entered"),
        user_can_scroll("user_can_scroll"), set_text("set_text"), resume_input("resume_input");
    Symbol m = msg->Sym(1);
    // Restarts the flash interval when a transition ends, then falls through so the base class
    // sees the message too.
    if (m == UITransitionCompleteMsg::Type()) {
        mNextFlashTime = TheTaskMgr.UISeconds() + mFlashTime;
    } else if (m == ButtonDownMsg::Type() && msg->Size() > 2) {
        DataNode r = OnButtonDown(msg->Int(2));
        if (r.Type() != kDataUnhandled) return r;
    } else if (m == is_done) {
        return DataNode(mDone ? 1 : 0);
    } else if (m == get_text) {
        return DataNode(Text());
    } else if (m == length) {
        return DataNode(EntryLength());
    } else if (m == no_text_entered) {
        return DataNode(EntryLength() == 0 ? 1 : 0);
    } else if (m == user_can_scroll) {
        return DataNode(UserCanScroll() ? 1 : 0);
    } else if (m == set_text) {
        SetText(msg->Str(2));
        return DataNode(0);
    } else if (m == resume_input) {
        ResumeInput();
        return DataNode(0);
    }
    DataNode r = UIComponent::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool BandTextEntry::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol default_text("default_text"), flash_time("flash_time"), text_scale("text_scale"),
        arrow_offset("arrow_offset"), entered_color("entered_color"), dynamic_color("dynamic_color");
    if (path->Size() >= 1 && path->Type(0) == kDataSymbol) {
        Symbol p = path->Sym(0);
        bool changing = op != kPropGet && op != kPropSize;
        // The text is held by mEntryText rather than a plain field, so it goes through SetText; an
        // operation other than set answers the tidied string.
        if (p == default_text) {
            if (op == kPropSet) SetText(val.Str());
            else val = DataNode(Text());
            return true;
        }
        if (p == flash_time) return PropSync(mFlashTime, val, path, 1, op);
        // Both values are baked into the candidate's matrix and the arrows' positions, so a change
        // rebuilds the objects. The flash time above needs no rebuild, as Poll reads it at each
        // flip.
        if (p == text_scale || p == arrow_offset) {
            PropSync(p == text_scale ? mTextScale : mArrowOffset, val, path, 1, op);
            if (changing) UpdateObjects();
            return true;
        }
        if (p == entered_color || p == dynamic_color) {
            PropSync(p == entered_color ? mEnteredColor : mDynamicColor, val, path, 1, op);
            if (changing) Update();
            return true;
        }
    }
    return UIComponent::SyncProperty(path, val, op);
}

// The revision goes first because PreLoad needs it to choose a layout. PostLoad reads the fields
// in this same order, so a new one needs a higher revision and a matching read there.
void BandTextEntry::Save(BinStream &s) {
    s << TEXTENTRY_REV;
    UIComponent::Save(s);
    s << mTextScale << mFlashTime << mArrowOffset;
    s << mEnteredColor.r << mEnteredColor.g << mEnteredColor.b << mEnteredColor.a;
    s << mDynamicColor.r << mDynamicColor.g << mDynamicColor.b << mDynamicColor.a;
}

// A source of another class passes on only what UIComponent copies. Update then rebuilds the
// objects and takes the length limit from the type again.
void BandTextEntry::Copy(const Orv::Object *from, Orv::CopyType type) {
    UIComponent::Copy(from, type);
    if (const BandTextEntry *e = dynamic_cast<const BandTextEntry *>(from)) {
        mCharMaxWidth = e->mCharMaxWidth;
        mTextScale = e->mTextScale;
        mFlashTime = e->mFlashTime;
        mArrowOffset = e->mArrowOffset;
        mEnteredColor = e->mEnteredColor;
        mDynamicColor = e->mDynamicColor;
    }
    Update();
}

void BandTextEntry::Load(BinStream &s) {
    PreLoad(s);
    PostLoad(s);
}

void BandTextEntry::PreLoad(BinStream &s) {
    s >> mLoadRev;
    if (mLoadRev > TEXTENTRY_REV || mLoadRev < 0) {
        // Nothing more is read: the file's next separator check stops its load.
        TheDebug.Notify("Can't load new BandTextEntry");
        mRefused = true;
        return;
    }
    // Revision 0 holds a transform, a drawable and a type name instead of a component record.
    // UIComponent::PreLoad is not run on this path, so the refused flag is cleared here.
    if (mLoadRev == 0) {
        mRefused = false;
        RndTransformable::Load(s);
        RndDrawable::Load(s);
        Symbol type;
        s >> type;
        SetType(type);
    } else {
        UIComponent::PreLoad(s);
    }
}

void BandTextEntry::PostLoad(BinStream &s) {
    UIComponent::PostLoad(s);
    if (mRefused) return;
    // Older records keep the values already set: revision 1 reads none of these, revision 2 reads
    // the three floats but no colours.
    if (mLoadRev >= 2) s >> mTextScale >> mFlashTime >> mArrowOffset;
    if (mLoadRev >= 3) {
        s >> mEnteredColor.r >> mEnteredColor.g >> mEnteredColor.b >> mEnteredColor.a;
        s >> mDynamicColor.r >> mDynamicColor.g >> mDynamicColor.b >> mDynamicColor.a;
    }
    // Comes last because the rebuild uses the scale and offset just read.
    Update();
}
