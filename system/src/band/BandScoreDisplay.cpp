/*
 * Shows a number by giving each digit mesh the material of its digit. SetScore, property edits and
 * Enter all lead to SyncScore, which rewrites every position from the current score. Loading is
 * split in two: PreLoad pushes the record's revision on sRevs and PostLoad pops it to learn which
 * fields are still to be read.
 */
#include "band/BandScoreDisplay.h"
#include "obj/Data.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"

namespace {
// Lies outside the accepted revisions, so PostLoad can tell a refused record from a loaded one.
const int kRefused = -1;
}

BandScoreDisplay::BandScoreDisplay()
    : mScore(0), mDisplayMeshs(this), mDigitMats(this), mBlankMat(this), mPlayer(-1) {
    // One entry per decimal digit, as SyncScore picks by n % 10.
    mDigitMats.Resize(10);
}

BandScoreDisplay::~BandScoreDisplay() {}

void BandScoreDisplay::SetScore(int score) {
    if (score == mScore) return;
    mScore = score;
    SyncScore();
}

void BandScoreDisplay::SetDigitMat(int meshIdx, RndMat *mat) {
    ORV_ASSERT_MSG(0 <= meshIdx && meshIdx < (int)mDisplayMeshs.size(),
                   "( 0) <= (meshIdx) && (meshIdx) < ( mDigitMeshs.size())");
    // The range test also stands behind the assert, and a position whose mesh is unset is passed
    // over.
    if (meshIdx < 0 || meshIdx >= (int)mDisplayMeshs.size()) return;
    if (RndMesh *m = mDisplayMeshs[meshIdx]) m->SetMat(mat);
}

// Fills from the last mesh backwards. With five meshes, 1203 puts 3, 0, 2 and 1 at positions 4 to
// 1 and the blank at 0. A score with too many digits loses its leading ones: 12345 on three meshes
// reads 345. A negative score takes neither branch and blanks everything.
void BandScoreDisplay::SyncScore() {
    int count = (int)mDisplayMeshs.size();
    if (BandTracing(this)) BandTrace(mTraced, MakeString("band score %s %d", Name(), mScore));
    if (count == 0) return;
    int pos = count - 1;
    // Zero needs its own case because the digit loop would end before placing anything.
    if (mScore == 0) {
        SetDigitMat(pos--, mPick.Pick(this, mDigitMats, 0, "digit_mats"));
    } else if (mScore > 0) {
        for (int n = mScore; n != 0; n /= 10) {
            if (pos < 0) return;
            SetDigitMat(pos--, mPick.Pick(this, mDigitMats, n % 10, "digit_mats"));
        }
    }
    for (; pos >= 0; pos--) SetDigitMat(pos, mBlankMat);
}

// Needed because SetScore skips an equal score, and loading sets mScore without touching the
// meshes.
void BandScoreDisplay::Enter() {
    RndDir::Enter();
    SyncScore();
}

bool BandScoreDisplay::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol score("score"), display_meshs("display_meshs"), digit_mats("digit_mats"), blank_mat("blank_mat"),
        player("player");
    Symbol name = path->Sym(0);
    bool handled;
    if (name == score) {
        handled = PropSync(mScore, val, path, 1, op);
    } else if (name == display_meshs) {
        handled = PropSync(mDisplayMeshs, val, path, 1, op);
    } else if (name == digit_mats) {
        handled = PropSync(mDigitMats, val, path, 1, op);
    } else if (name == blank_mat) {
        handled = PropSync(mBlankMat, val, path, 1, op);
    } else if (name == player) {
        // Returns at once, since the player number has no effect on the digits.
        return PropSync(mPlayer, val, path, 1, op);
    } else {
        return RndDir::SyncProperty(path, val, op);
    }
    if (handled && (op & (kPropSet | kPropInsert | kPropRemove))) SyncScore();
    return handled;
}

void BandScoreDisplay::Save(BinStream &s) {
    s << REV;
    // PreLoad reads the references under the same OwnDir test; the two must stay alike or the
    // fields after them shift.
    if (OwnDir()) s << mDisplayMeshs << mDigitMats << mBlankMat;
    s << mScore << mPlayer;
    RndDir::Save(s);
}

void BandScoreDisplay::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    if (rev < 1 || rev > REV) {
        TheDebug.Notify(MakeString("can't load BandScoreDisplay (rev %d)", rev));
        // Pushed even on refusal, so that the matching PostLoad pops its own entry and not another
        // object's.
        sRevs.push_front(kRefused);
        return;
    }
    if (rev >= 3) {
        if (OwnDir()) s >> mDisplayMeshs >> mDigitMats >> mBlankMat;
        BandReadValue(s, mScore, gLoadingProxy);
        BandReadValue(s, mPlayer, gLoadingProxy);
    }
    RndDir::PreLoad(s);
    sRevs.push_front(rev);
}

void BandScoreDisplay::PostLoad(BinStream &s) {
    if (sRevs.empty()) return;
    int rev = sRevs.front();
    sRevs.pop_front();
    if (rev == kRefused) return;
    RndDir::PostLoad(s);
    // From revision 3 the fields come before the directory's data and PreLoad has read them. Older
    // records keep them after it, and revision 1 has no player, which leaves mPlayer unchanged.
    if (rev >= 3) return;
    s >> mDisplayMeshs >> mDigitMats >> mBlankMat >> mScore;
    if (rev >= 2) s >> mPlayer;
}

void BandScoreDisplay::Copy(const Orv::Object *from, Orv::CopyType type) {
    RndDir::Copy(from, type);
    const BandScoreDisplay *d = dynamic_cast<const BandScoreDisplay *>(from);
    // A merge takes only what RndDir copies; the display's own references and score stay.
    if (!d || type == Orv::kCopyMerge) return;
    mDisplayMeshs.Resize((int)d->mDisplayMeshs.size());
    for (size_t i = 0; i < d->mDisplayMeshs.size(); i++) mDisplayMeshs[i] = d->mDisplayMeshs[i].Ptr();
    mDigitMats.Resize((int)d->mDigitMats.size());
    for (size_t i = 0; i < d->mDigitMats.size(); i++) mDigitMats[i] = d->mDigitMats[i].Ptr();
    mBlankMat = d->mBlankMat.Ptr();
    mScore = d->mScore;
    mPlayer = d->mPlayer;
}
