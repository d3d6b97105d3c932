/*
 * Turns a multiplier, a count of lit lights and a star flag into materials on meshes and tints on
 * materials. SyncState does this, and runs again when one of the three changes through SetInfo or
 * a property, and on Enter and Copy. The blown-streak indicators run beside it: a message lights
 * one and sets its end time, and Poll puts it out. One colour index serves both as an entry of
 * led_mats for the lights and as a key frame of the colour animation for the tints. Revisions
 * below 3 keep the fields behind the base's data, so PostLoad reads those.
 */
#include "band/BandStreakDisplay.h"
#include "obj/Data.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "render/Mat.h"
#include "render/MatAnim.h"
#include "render/Mesh.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <climits>

namespace {
// Marks a record that PreLoad turned down; PostLoad pops it and leaves the stream alone. Accepted
// revisions start at 1, so it can't be taken for one.
const int kRefused = -1;
}

BandStreakDisplay::BandStreakDisplay()
    : mLedMats(this), mPartialStreak(0), mMultiplier(1), mStarMode(false), mLedMeshs(this), mFrameMat(this),
      mMultFrameMat(this), mMultGlowMesh(this), mColorAnim(this), mShakeAnim(this), mDigitMats(this),
      mMultDigitMesh(this), mXDigitMesh(this), mBlankDigitMat(this), mXDigitMat(this), mPlayer(-1),
      mBlownTimers{0, 0}, mBlownMesh1(this), mBlownMesh2(this), mBlownMat(this), mBlownDisplayTime(1.0f) {
    // Five entries cover the colour indexes 0 to 4, and ten the digits 0 to 9, since the
    // multiplier itself is the index of its digit.
    mLedMats.Resize(5);
    mDigitMats.Resize(10);
    // No mesh is set yet, so this gives the state its starting values and touches no material.
    Reset();
}

BandStreakDisplay::~BandStreakDisplay() {}

// Null when the display is its own directory or the directory is no RndDir; there is then nothing
// to subscribe to.
RndDir *BandStreakDisplay::HudDir() const {
    RndDir *dir = dynamic_cast<RndDir *>(Dir());
    return dir && dir != this ? dir : nullptr;
}

// The blown timers keep running; one still pending merely switches its indicator off again in
// Poll.
void BandStreakDisplay::Reset() {
    SetInfo(1, 0, false);
    SetIndicator(0, false);
    SetIndicator(1, false);
}

// All three are stored before the one SyncState, so the scene never shows a mix of old and new
// state.
void BandStreakDisplay::SetInfo(int multiplier, int partialStreak, bool starMode) {
    mMultiplier = multiplier;
    mPartialStreak = partialStreak;
    mStarMode = starMode;
    SyncState();
}

// Star power matters only at the top: 4 and above give 4 with it and 3 without, while 2 gives 2
// either way. Anything below 0 gives 0.
BandStreakDisplay::StreakColor BandStreakDisplay::GetOnColor(int n, bool star) {
    int k = std::max(0, std::min(n, 4));
    if (k != 4) return k;
    return star ? 4 : 3;
}

void BandStreakDisplay::SetColor(RndMat *mat, StreakColor k) {
    if (!mColorAnim || !mat) return;
    // The keys may belong to another animation; with no owner named, this one's own are read.
    RndMatAnim *owner = mColorAnim->KeysOwner();
    if (!owner) owner = mColorAnim;
    Orv::Color c;
    // Without a colour at this frame the material keeps the one it has.
    if (!owner->ColorKeys().At((float)k, c)) return;
    // Alpha stays the material's own.
    mat->SetColor(c);
}

int BandStreakDisplay::LitColor() const {
    // In 64 bits: a file's multiplier may be any int32.
    long long base = mStarMode ? mMultiplier / 2 : mMultiplier;
    // While the row fills, the lights take the next multiplier's colour, and once it is full the
    // current one's: multiplier 2 gives index 2 part way and 1 when full. The unsigned comparison
    // counts a negative streak as full, though no light is lit then.
    int full = (unsigned)mPartialStreak >= (unsigned)mLedMeshs.size() ? 1 : 0;
    // Clamping before the cast keeps a huge value from wrapping, and -1 and 5 still lie outside
    // the range, for GetOnColor to clamp.
    return GetOnColor((int)std::max(-1LL, std::min(base - full, 5LL)), mStarMode);
}

void BandStreakDisplay::SyncState() {
    int count = (int)mLedMeshs.size();
    int on = LitColor();
    for (int i = 0; i < count; i++) {
        RndMesh *mesh = mLedMeshs[i];
        // A null entry still takes up its place in the row, so the lights after it keep their
        // positions.
        if (!mesh) continue;
        // Entry 0 is the unlit look. A streak longer than the row simply lights all of it.
        mesh->SetMat(mLedPick.Pick(this, mLedMats, i < mPartialStreak ? on : 0, "led_mats"));
    }
    SetColor(mFrameMat, mStarMode ? 4 : 0);
    // A multiplier of 1 is shown as no number at all: the digit and the times sign both go blank.
    if (mMultiplier == 1) {
        if (mMultDigitMesh) mMultDigitMesh->SetMat(mBlankDigitMat);
        if (mXDigitMesh) mXDigitMesh->SetMat(mBlankDigitMat);
    } else {
        if (mMultDigitMesh) mMultDigitMesh->SetMat(mDigitPick.Pick(this, mDigitMats, mMultiplier, "digit_mats"));
        if (mXDigitMesh) mXDigitMesh->SetMat(mXDigitMat);
    }
    // Multiplier 3 tints with key 2. The subtraction is done in 64 bits because INT_MIN - 1 does
    // not fit an int.
    int tint = mStarMode ? 4 : (int)std::max((long long)INT_MIN, (long long)mMultiplier - 1);
    SetColor(mMultFrameMat, tint);
    if (mMultGlowMesh) {
        // Key 0 is multiplier 1 without star power, which has no glow. In the other cases the glow
        // is shown only if it has a material to tint; without one its visibility stays as it was.
        if (tint == 0) {
            mMultGlowMesh->SetShowing(false);
        } else if (RndMat *m = mMultGlowMesh->Mat()) {
            mMultGlowMesh->SetShowing(true);
            SetColor(m, tint);
        }
    }
    Trace();
}

void BandStreakDisplay::Trace() {
    if (!BandTracing(this)) return;
    // The streak may exceed the row or be negative: 12 on a row of 8 is traced as 8, and -1 as 0.
    int lit = std::max(0, std::min(mPartialStreak, (int)mLedMeshs.size()));
    int on = LitColor();
    BandTrace(mTraced, MakeString("band streak %s mult %d lit %d star %d on %d", Name(), mMultiplier, lit,
                                  mStarMode, lit ? on : 0));
}

// Changes only the look and leaves the timer alone, so an indicator lit directly stays lit until
// something switches it off. Off is the same entry 0 that the unlit lights take.
void BandStreakDisplay::SetIndicator(int i, bool on) {
    RndMesh *mesh = i == 0 ? mBlownMesh1 : mBlownMesh2;
    if (!mesh) return;
    mesh->SetMat(on ? mBlownMat.Ptr() : mLedPick.Pick(this, mLedMats, 0, "led_mats"));
    if (BandTracing(this)) {
        // Folded to 0 or 1 so that it stays within the two trace strings.
        int k = i == 0 ? 0 : 1;
        BandTrace(mTracedBlown[k], MakeString("band blown %s %d %s", Name(), k, on ? "on" : "off"));
    }
}

void BandStreakDisplay::OnBlownStreak(DataArray *msg) {
    int i = msg->Int(2);
    // There are two indicators and two timers.
    if (i != 0 && i != 1) {
        TheDebug.Notify(MakeString("%s: blow_streak %d: only indicators 0 and 1", PathName(this), i));
        return;
    }
    SetIndicator(i, true);
    // The end is a song time: a message at 20 seconds with a display time of 1 keeps the indicator
    // lit until the clock passes 21. Another message before that moves the end on.
    mBlownTimers[i] = TheTaskMgr.Seconds() + mBlownDisplayTime;
}

void BandStreakDisplay::Poll() {
    float now = TheTaskMgr.Seconds();
    for (int i = 0; i < 2; i++) {
        // A timer of 0 is not running. Clearing it here makes the switch-off happen once and not
        // on every later poll.
        if (mBlownTimers[i] != 0 && mBlownTimers[i] < now) {
            mBlownTimers[i] = 0;
            SetIndicator(i, false);
        }
    }
}

void BandStreakDisplay::Enter() {
    RndDir::Enter();
    // Loading and the material and mesh properties do not resync by themselves, so the state is
    // applied afresh on entry.
    SyncState();
    SetIndicator(0, false);
    SetIndicator(1, false);
    if (RndDir *hud = HudDir()) hud->AddSink(this, Symbol("blow_streak"));
}

void BandStreakDisplay::Exit() {
    RndDir::Exit();
    if (RndDir *hud = HudDir()) hud->RemoveSink(this);
}

DataNode BandStreakDisplay::Handle(DataArray *msg, bool warn) {
    static Symbol refresh("refresh"), blow_streak("blow_streak");
    Symbol m = msg->Sym(1);
    // Lets a script apply the state again after swapping materials or meshes, which SyncProperty
    // stores without a resync.
    if (m == refresh) {
        SyncState();
        return DataNode(0);
    }
    if (m == blow_streak) {
        OnBlownStreak(msg);
        return DataNode(0);
    }
    return RndDir::Handle(msg, warn);
}

bool BandStreakDisplay::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol color_anim("color_anim"), shake_anim("shake_anim"), frame_mat("frame_mat"),
        mult_glow_mesh("mult_glow_mesh"), mult_frame_mat("mult_frame_mat"), led_mats("led_mats"),
        led_meshs("led_meshs"), digit_mats("digit_mats"), mult_digit_mesh("mult_digit_mesh"),
        x_digit_mesh("x_digit_mesh"), blank_digit_mat("blank_digit_mat"), x_digit_mat("x_digit_mat"),
        blown_mesh_1("blown_mesh_1"), blown_mesh_2("blown_mesh_2"), blown_mat("blown_mat"),
        blown_display_time("blown_display_time"), multiplier("multiplier"), star_mode("star_mode"),
        partial_streak("partial_streak"), player("player");
    Symbol name = path->Sym(0);
    if (name == color_anim) return PropSync(mColorAnim, val, path, 1, op);
    if (name == shake_anim) return PropSync(mShakeAnim, val, path, 1, op);
    if (name == frame_mat) return PropSync(mFrameMat, val, path, 1, op);
    if (name == mult_glow_mesh) return PropSync(mMultGlowMesh, val, path, 1, op);
    if (name == mult_frame_mat) return PropSync(mMultFrameMat, val, path, 1, op);
    if (name == led_mats) return PropSync(mLedMats, val, path, 1, op);
    if (name == led_meshs) return PropSync(mLedMeshs, val, path, 1, op);
    if (name == digit_mats) return PropSync(mDigitMats, val, path, 1, op);
    if (name == mult_digit_mesh) return PropSync(mMultDigitMesh, val, path, 1, op);
    if (name == x_digit_mesh) return PropSync(mXDigitMesh, val, path, 1, op);
    if (name == blank_digit_mat) return PropSync(mBlankDigitMat, val, path, 1, op);
    if (name == x_digit_mat) return PropSync(mXDigitMat, val, path, 1, op);
    if (name == blown_mesh_1) return PropSync(mBlownMesh1, val, path, 1, op);
    if (name == blown_mesh_2) return PropSync(mBlownMesh2, val, path, 1, op);
    if (name == blown_mat) return PropSync(mBlownMat, val, path, 1, op);
    if (name == blown_display_time) return PropSync(mBlownDisplayTime, val, path, 1, op);
    if (name == player) return PropSync(mPlayer, val, path, 1, op);
    // Only the three values SyncState works from get past this point; the rest return directly.
    bool handled;
    if (name == multiplier) {
        handled = PropSync(mMultiplier, val, path, 1, op);
    } else if (name == star_mode) {
        handled = PropSyncFlag(mStarMode, val, path, 1, op);
    } else if (name == partial_streak) {
        handled = PropSync(mPartialStreak, val, path, 1, op);
    } else {
        return RndDir::SyncProperty(path, val, op);
    }
    // The operations are bits, so one mask catches every kind of change, and a plain read leaves
    // the scene alone.
    if (handled && (op & (kPropSet | kPropInsert | kPropRemove))) SyncState();
    return handled;
}

void BandStreakDisplay::Save(BinStream &s) {
    s << REV;
    // The scene's references and the display time are written only under OwnDir(), the state in
    // every case. PreLoad must read in this same order under the same condition.
    if (OwnDir()) {
        s << mColorAnim << mShakeAnim << mFrameMat << mMultGlowMesh << mLedMats << mLedMeshs << mMultFrameMat
          << mDigitMats << mMultDigitMesh << mXDigitMesh << mBlankDigitMat << mXDigitMat << mBlownMesh1 << mBlownMesh2
          << mBlownMat << mBlownDisplayTime;
    }
    s << mMultiplier << (unsigned char)mStarMode << mPartialStreak << mPlayer;
    RndDir::Save(s);
}

void BandStreakDisplay::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    if (rev < 1 || rev > REV) {
        TheDebug.Notify(MakeString("can't load %s of rev %d", ClassName().Str(), rev));
        // PostLoad pops one entry per object, so a refused record needs one too or it would take
        // another object's.
        sRevs.push_front(kRefused);
        return;
    }
    if (rev >= 3) {
        if (OwnDir()) {
            s >> mColorAnim >> mShakeAnim >> mFrameMat >> mMultGlowMesh >> mLedMats >> mLedMeshs >> mMultFrameMat >>
                mDigitMats >> mMultDigitMesh >> mXDigitMesh >> mBlankDigitMat >> mXDigitMat;
            // A revision 3 record leaves the indicators and their display time as they were, 1
            // second on a new object.
            if (rev >= 4) s >> mBlownMesh1 >> mBlownMesh2 >> mBlownMat >> mBlownDisplayTime;
        }
        BandReadValue(s, mMultiplier, gLoadingProxy);
        // Read before the proxy test, since the byte is in the stream either way.
        bool star = BandReadBool(s);
        if (!gLoadingProxy) mStarMode = star;
        BandReadValue(s, mPartialStreak, gLoadingProxy);
        BandReadValue(s, mPlayer, gLoadingProxy);
    }
    RndDir::PreLoad(s);
    sRevs.push_front(rev);
}

void BandStreakDisplay::PostLoad(BinStream &s) {
    if (sRevs.empty()) return;
    int rev = sRevs.front();
    sRevs.pop_front();
    if (rev == kRefused) return;
    RndDir::PostLoad(s);
    // From revision 3 on, PreLoad has already read the fields.
    if (rev >= 3) return;
    s >> mColorAnim >> mShakeAnim >> mFrameMat >> mMultGlowMesh >> mLedMats >> mLedMeshs >> mMultFrameMat >>
        mDigitMats >> mMultDigitMesh >> mXDigitMesh >> mBlankDigitMat >> mXDigitMat;
    s >> mMultiplier;
    mStarMode = BandReadBool(s);
    s >> mPartialStreak;
    // Revision 1 has no player, so the current one stays.
    if (rev >= 2) s >> mPlayer;
}

namespace {

// Copies pointers only, so both lists name the same objects; a shorter source cuts the target down
// to its length.
template <class T> void CopyList(ObjVector<ObjPtr<T>> &to, const ObjVector<ObjPtr<T>> &from) {
    to.Resize((int)from.size());
    for (size_t i = 0; i < from.size(); i++) to[i] = from[i].Ptr();
}

}

void BandStreakDisplay::Copy(const Orv::Object *from, Orv::CopyType type) {
    RndDir::Copy(from, type);
    const BandStreakDisplay *d = dynamic_cast<const BandStreakDisplay *>(from);
    if (d && type != Orv::kCopyMerge) {
        CopyList(mLedMats, d->mLedMats);
        mPartialStreak = d->mPartialStreak;
        mMultiplier = d->mMultiplier;
        mStarMode = d->mStarMode;
        CopyList(mLedMeshs, d->mLedMeshs);
        mFrameMat = d->mFrameMat.Ptr();
        mMultFrameMat = d->mMultFrameMat.Ptr();
        mMultGlowMesh = d->mMultGlowMesh.Ptr();
        mColorAnim = d->mColorAnim.Ptr();
        mShakeAnim = d->mShakeAnim.Ptr();
        CopyList(mDigitMats, d->mDigitMats);
        mMultDigitMesh = d->mMultDigitMesh.Ptr();
        mXDigitMesh = d->mXDigitMesh.Ptr();
        mBlankDigitMat = d->mBlankDigitMat.Ptr();
        mXDigitMat = d->mXDigitMat.Ptr();
        mPlayer = d->mPlayer;
        mBlownMesh1 = d->mBlownMesh1.Ptr();
        mBlownMesh2 = d->mBlownMesh2.Ptr();
        mBlownMat = d->mBlownMat.Ptr();
        mBlownDisplayTime = d->mBlownDisplayTime;
    }
    // Runs after a merge too, so the meshes match whatever state this display now holds.
    SyncState();
}
