/*
 * Draws simple stand-alone HUD meters out of flat rectangles, plus a score shown through a text
 * object. BandMeter holds the shared player number and screen rectangle, answers for both as
 * properties and stores them in the scene record. The derived meters keep the values last fed to
 * them and read them only when drawn, so setting a value costs no drawing work. Out-of-range
 * values are limited either in the setter or at drawing time, depending on the meter.
 * BandMetersInit registers the classes by name.
 */
#include "band/BandMeters.h"
#include "obj/Data.h"
#include "obj/ObjStream.h"
#include "os/Debug.h"
#include "render/Rnd.h"
#include "render/Utl.h"
#include "render/Text.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Claims the property only for a get or set of the exact one-element path `player`. Any other
// operation returns false, which lets the caller go on to its base class.
bool SyncPlayer(int &player, DataArray *path, DataNode &val, PropOp op) {
    static Symbol player_sym("player");
    if (!path || path->Size() != 1 || path->Sym(0) != player_sym) return false;
    if (op == kPropGet) {
        val = DataNode(player);
        return true;
    }
    if (op == kPropSet) {
        player = val.Int();
        return true;
    }
    return false;
}

// Written at the head of the shared BandMeter record. Load refuses anything higher, so a change of
// layout needs a higher number here and a branch in Load.
const int kMeterRev = 0;
const Orv::Color kFrame(0.1f, 0.1f, 0.1f, 1);
const Orv::Color kUnlit(0.25f, 0.25f, 0.25f, 1);

// Drops empty and negative sizes, so callers may pass a fill of zero width or a rectangle smaller
// than its border without testing first.
void Rect(float x, float y, float w, float h, const Orv::Color &c) {
    if (TheRnd && w > 0 && h > 0) TheRnd->DrawRect(Orv::Rect(x, y, w, h), c, nullptr, nullptr, nullptr);
}

} // namespace

bool BandMeter::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol rect("rect");
    if (SyncPlayer(mPlayer, path, val, op)) return true;
    if (path && path->Size() == 1 && path->Sym(0) == rect) {
        if (op == kPropGet) {
            DataArray *a = new DataArray(4);
            a->Node(0) = DataNode(mRect.x);
            a->Node(1) = DataNode(mRect.y);
            a->Node(2) = DataNode(mRect.w);
            a->Node(3) = DataNode(mRect.h);
            val = DataNode(a, kDataArray);
            a->Release();
            return true;
        }
        if (op == kPropSet) {
            DataArray *a = val.Array();
            // An array of any other length leaves the rectangle as it was, yet the property still
            // counts as handled.
            if (a && a->Size() == 4) mRect.Set(a->Float(0), a->Float(1), a->Float(2), a->Float(3));
            return true;
        }
        return false;
    }
    return RndDrawable::SyncProperty(path, val, op);
}

// The bases are asked without warning, so a message that nobody takes is reported at most once, by
// the last line.
DataNode BandMeter::Handle(DataArray *msg, bool warn) {
    DataNode r = RndDrawable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

// The order here is the record format: Load has to read the same fields in the same sequence.
void BandMeter::Save(BinStream &s) {
    s << kMeterRev;
    Orv::Object::Save(s);
    RndDrawable::Save(s);
    s << mPlayer << mRect.x << mRect.y << mRect.w << mRect.h;
}

void BandMeter::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > kMeterRev) {
        TheDebug.Notify(MakeString("Can't load new %s", ClassName().Str()));
        return;
    }
    Orv::Object::Load(s);
    RndDrawable::Load(s);
    s >> mPlayer >> mRect.x >> mRect.y >> mRect.w >> mRect.h;
}

// Insets the fill by 2 pixels on each side. With a width of 104 and f = 0.25 the fill is (104 - 4)
// * 0.25 = 25 pixels wide. The clamp keeps it inside the frame for meters that store unlimited
// values, such as CrowdMeter.
void BandMeter::DrawBar(float f, const Orv::Color &fill) const {
    f = std::max(0.0f, std::min(f, 1.0f));
    Rect(mRect.x, mRect.y, mRect.w, mRect.h, kFrame);
    Rect(mRect.x + 2, mRect.y + 2, (mRect.w - 4) * f, mRect.h - 4, fill);
}

BandScoreDisplay::BandScoreDisplay() : mScore(0), mText(this) {}

bool BandScoreDisplay::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol text("text");
    if (path && path->Size() == 1 && path->Sym(0) == text) {
        if (op == kPropGet) {
            val = DataNode((Orv::Object *)mText.Ptr());
            return true;
        }
        if (op == kPropSet) {
            // An object that is not an RndText casts to null, which clears the reference;
            // DrawShowing then draws nothing.
            mText = dynamic_cast<RndText *>(val.GetObj());
            return true;
        }
        return false;
    }
    return BandMeter::SyncProperty(path, val, op);
}

void BandScoreDisplay::Save(BinStream &s) {
    BandMeter::Save(s);
    s << mText;
}

void BandScoreDisplay::Load(BinStream &s) {
    BandMeter::Load(s);
    s >> mText;
}

void BandScoreDisplay::DrawShowing(DrawType type) {
    if (!mText) return;
    // The longest int, -2147483648, takes 11 characters and a terminator, so 16 bytes hold every
    // score.
    char digits[16];
    snprintf(digits, sizeof digits, "%d", mScore);
    // Set only on a change: the text lays its quads out again on every set.
    if (strcmp(mText->Text(), digits) != 0) mText->SetText(digits);
    mText->Draw(type);
}

void BandStreakDisplay::DrawShowing(DrawType) {
    static const Orv::Color kMultColor[] = {{1, 1, 1, 1}, {1, 0.85f, 0, 1}, {0, 0.85f, 0, 1}, {0.7f, 0, 0.9f, 1}};
    static const Orv::Color kStarBlue(0.2f, 0.6f, 1, 1), kLit(1, 0.6f, 0, 1);
    // The width is split into 14 units: three for the multiplier block, one as a gap, ten for the
    // lights. At a width of 140 a unit is 10, the block is 26 wide from x + 2, and the lights are
    // 8 wide, running from x + 41 to x + 139.
    float h = mRect.h, light = mRect.w / 14;
    Rect(mRect.x, mRect.y, mRect.w, h, kFrame);
    // Limited to the four entries of kMultColor, which is indexed by m - 1. Multiplier() still
    // returns the number as it was set.
    int m = std::max(1, std::min(mMultiplier, 4));
    Rect(mRect.x + 2, mRect.y + 2, light * 3 - 4, h - 4, mStarPower ? kStarBlue : kMultColor[m - 1]);
    for (int i = 0; i < 10; i++)
        Rect(mRect.x + light * (4 + i) + 1, mRect.y + 2, light - 2, h - 4,
             i < mLights ? (mStarPower ? kStarBlue : kLit) : kUnlit);
}

void BandStreakDisplay::SetInfo(int multiplier, int lights, bool usingStarPower) {
    mMultiplier = multiplier;
    mLights = std::max(0, std::min(lights, 10));
    mStarPower = usingStarPower;
}

void BandStarMeter::DrawShowing(DrawType) {
    // Use is tested before readiness, so a meter being spent stays blue even while its value is
    // above the ready level.
    DrawBar(mValue, mUsing ? Orv::Color(0.2f, 0.6f, 1, 1) : Ready() ? Orv::Color(1, 0.85f, 0, 1) : Orv::Color(0.7f, 0.7f, 0.8f, 1));
}

void CrowdMeter::DrawShowing(DrawType) {
    // The warning test is strict: a value exactly at the warning level still draws green.
    DrawBar(mValue, InWarning() ? Orv::Color(1, 0, 0, 1) : Orv::Color(0, 0.8f, 0, 1));
}

void BandLeadMeter::DrawShowing(DrawType) {
    // The cast keeps the division from truncating to whole numbers. A diff of 5000 gives 5000 /
    // 20000 = 0.25, a quarter of the right half; -5000 gives the same width, starting that far
    // left of the middle. A level score takes the else branch with zero width, which Rect drops.
    float f = std::max(-1.0f, std::min((float)mDiff / kFullLead, 1.0f));
    float mid = mRect.x + mRect.w / 2, half = mRect.w / 2 - 2;
    Rect(mRect.x, mRect.y, mRect.w, mRect.h, kFrame);
    if (f > 0) Rect(mid, mRect.y + 2, half * f, mRect.h - 4, Orv::Color(1, 0.3f, 0.2f, 1));
    else Rect(mid + half * f, mRect.y + 2, -half * f, mRect.h - 4, Orv::Color(0.2f, 0.4f, 1, 1));
}

void BandStarMeter::SetValue(float v) {
    ORV_ASSERT_MSG(0 <= v && v <= 1, "0 <= v && v <= 1");
    // Keeps the stored value in range even where execution continues past the assert.
    mValue = std::max(0.0f, std::min(v, 1.0f));
}

bool CrowdMeter::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol value("value");
    if (path && path->Size() == 1 && path->Sym(0) == value) {
        if (op == kPropGet) {
            val = DataNode(mValue);
            return true;
        }
        if (op == kPropSet) {
            // Stored as given; only the drawn bar is limited to 0 to 1.
            mValue = val.Float();
            return true;
        }
    }
    return BandMeter::SyncProperty(path, val, op);
}

void BandMetersInit() {
    Orv::Object::RegisterFactory(BandScoreDisplay::StaticClassName(), BandScoreDisplay::NewObject);
    Orv::Object::RegisterFactory(BandStreakDisplay::StaticClassName(), BandStreakDisplay::NewObject);
    Orv::Object::RegisterFactory(BandStarMeter::StaticClassName(), BandStarMeter::NewObject);
    Orv::Object::RegisterFactory(CrowdMeter::StaticClassName(), CrowdMeter::NewObject);
    Orv::Object::RegisterFactory(BandLeadMeter::StaticClassName(), BandLeadMeter::NewObject);
}
