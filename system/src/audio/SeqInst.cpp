/*
 * Plays instances of sequences: a single effect, a wait, or a group that runs its children one
 * after another, all together or as a random choice. Random offsets are drawn when an instance is
 * built, while the random group chooses its children at each start. A group builds its whole tree
 * of children in the constructor and owns them. Children are held by pointers that clear when
 * their object goes, so each use tests for null. mCurrent marks how far a group has got, and Poll
 * moves the serial and random groups on.
 */
#include "audio/SeqInst.h"
#include "utl/Rand.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "audio/Sequence.h"
#include "audio/Sfx.h"
#include "audio/SfxInst.h"
#include "utl/Mem.h"

namespace {

// No number is drawn for a spread of 0: with a seeded generator the same plays draw the same.
float RandomVal(float avg, float spread) {
    // An average of -2 with a spread of 3 gives a value between -5 and 1.
    if (spread == 0) return avg;
    return RandomFloat(avg - spread, avg + spread);
}

float NowMs() { return TheTaskMgr.Seconds() * 1000.0f; }

} // namespace

// Gives a class pool allocation under its own name; the size given to delete must equal the one
// given to new.
#define ORV_SEQINST_POOL_IMPL(cls)                                                            \
    void *cls::operator new(size_t bytes) { return MemOrPoolAlloc((int)bytes, #cls); }      \
    void cls::operator delete(void *mem, size_t bytes) { MemOrPoolFree((int)bytes, mem); }

ORV_SEQINST_POOL_IMPL(SfxSeqInst)
ORV_SEQINST_POOL_IMPL(WaitSeqInst)
ORV_SEQINST_POOL_IMPL(SerialGroupSeqInst)
ORV_SEQINST_POOL_IMPL(ParallelGroupSeqInst)
ORV_SEQINST_POOL_IMPL(RandomGroupSeqInst)

SeqInst::SeqInst(Sequence *owner) : mOwner(owner), mStarted(false) {}

void SeqInst::Start() {
    mStarted = true;
    StartImpl();
}

SfxSeqInst::SfxSeqInst(SfxSeq *seq)
    : SeqInst(seq), mSfx(this, seq->GetSfx()), mSfxInst(this), mVolume(0), mPan(0), mTranspose(0) {
    // With a seeded generator the order of these three draws matters: changing it changes what
    // each value receives.
    mRandVolume = RandomVal(seq->GetAvgVolume(), seq->GetVolSpread());
    mRandTranspose = RandomVal(seq->GetAvgTranspose(), seq->GetTransposeSpread());
    mRandPan = RandomVal(seq->GetAvgPan(), seq->GetPanSpread());
}

SfxSeqInst::~SfxSeqInst() { delete mSfxInst.Ptr(); }

void SfxSeqInst::StartImpl() {
    // The effect may have gone since the instance was made: then nothing plays.
    if (mSfx) mSfxInst = mSfx->MakeInst();
    // Values set before the start had no effect instance to go to and were only stored, so they
    // are applied now, before it sounds.
    SetVolume(mVolume);
    SetTranspose(mTranspose);
    SetPan(mPan);
    if (mSfxInst) mSfxInst->Start();
}

void SfxSeqInst::Stop() {
    if (mSfxInst) mSfxInst->Stop();
}

bool SfxSeqInst::IsRunning() { return mSfxInst && mSfxInst->IsRunning(); }

void SfxSeqInst::SetVolume(float db) {
    mVolume = db;
    // The drawn offset is added but not stored in mVolume: a draw of -2 and a db of -6 send -8,
    // and repeated calls do not pile up.
    if (mSfxInst) mSfxInst->SetVolume(mRandVolume + db);
}

void SfxSeqInst::SetPan(float pan) {
    mPan = pan;
    if (mSfxInst) mSfxInst->SetPan(mRandPan + pan);
}

void SfxSeqInst::SetTranspose(float semitones) {
    mTranspose = semitones;
    if (mSfxInst) mSfxInst->SetTranspose(mRandTranspose + semitones);
}

WaitSeqInst::WaitSeqInst(WaitSeq *seq) : SeqInst(seq), mEndMs(-1) {
    mWaitMs = RandomVal(seq->AvgWaitSeconds(), seq->WaitSpread()) * 1000.0f;
}

// A wait of 1.5 seconds started at 10000 ms runs until 11500. A negative draw is over at once.
void WaitSeqInst::StartImpl() { mEndMs = NowMs() + mWaitMs; }

bool WaitSeqInst::IsRunning() { return NowMs() < mEndMs; }

GroupSeqInst::GroupSeqInst(GroupSeq *seq) : SeqInst(seq), mChildInsts(this) {
    ObjPtrList<Sequence> &children = seq->Children();
    mChildInsts.reserve(children.size());
    // The flag stays up while the children are built, so it also catches loops through other
    // groups: if A holds B and B holds A, building B finds A marked and leaves that entry null.
    seq->SetMakingInst(true);
    for (Sequence *child : children) {
        GroupSeq *group = dynamic_cast<GroupSeq *>(child);
        SeqInst *inst = nullptr;
        if (group && group->MakingInst()) {
            TheDebug.Notify(MakeString("%s: a group that holds itself cannot play", PathName(seq)));
        } else {
            inst = child->MakeInst();
        }
        // A refused child still takes a place, so the positions match the sequence's children.
        mChildInsts.push_back(ObjPtr<SeqInst>(this, inst));
        if (!inst) continue;
        // Drawn anew for each child, so children of one group differ from one another.
        inst->SetVolume(RandomVal(seq->GetAvgVolume(), seq->GetVolSpread()));
        inst->SetTranspose(RandomVal(seq->GetAvgTranspose(), seq->GetTransposeSpread()));
        inst->SetPan(RandomVal(seq->GetAvgPan(), seq->GetPanSpread()));
    }
    // Lowered again so that the same group can be built once more, for another play or at another
    // place in a tree.
    seq->SetMakingInst(false);
}

GroupSeqInst::~GroupSeqInst() {
    for (ObjPtr<SeqInst> &child : mChildInsts) delete child.Ptr();
}

void GroupSeqInst::SetVolume(float db) {
    for (ObjPtr<SeqInst> &child : mChildInsts) {
        if (child) child->SetVolume(db);
    }
}

void GroupSeqInst::SetPan(float pan) {
    for (ObjPtr<SeqInst> &child : mChildInsts) {
        if (child) child->SetPan(pan);
    }
}

void GroupSeqInst::SetTranspose(float semitones) {
    for (ObjPtr<SeqInst> &child : mChildInsts) {
        if (child) child->SetTranspose(semitones);
    }
}

// Returns the first position from i on whose child still runs, or the size when there is none.
// Missing children count as done.
size_t GroupSeqInst::SkipDone(size_t i) {
    while (i < mChildInsts.size() && !(mChildInsts[i] && mChildInsts[i]->IsRunning())) i++;
    return i;
}

// Starting at the end means that there is no current child before the first Start.
SerialGroupSeqInst::SerialGroupSeqInst(GroupSeq *seq) : GroupSeqInst(seq), mCurrent(mChildInsts.size()) {}

void SerialGroupSeqInst::StartImpl() {
    mCurrent = 0;
    if (mCurrent < mChildInsts.size() && mChildInsts[mCurrent]) mChildInsts[mCurrent]->Start();
}

void SerialGroupSeqInst::Poll() {
    // A loop, not a single step: missing children and those that end at once are passed in the
    // same poll, without a frame of silence for each.
    while (mCurrent < mChildInsts.size()) {
        SeqInst *current = mChildInsts[mCurrent];
        if (current && current->IsRunning()) return;
        mCurrent++;
        if (mCurrent < mChildInsts.size() && mChildInsts[mCurrent]) mChildInsts[mCurrent]->Start();
    }
}

void SerialGroupSeqInst::Stop() {
    if (!IsRunning()) return;
    // The index is valid only because a running group has mCurrent inside the list.
    if (mChildInsts[mCurrent]) mChildInsts[mCurrent]->Stop();
    // The later children will never start; their entries clear as they go.
    for (size_t i = mCurrent + 1; i < mChildInsts.size(); i++) delete mChildInsts[i].Ptr();
}

ParallelGroupSeqInst::ParallelGroupSeqInst(GroupSeq *seq) : GroupSeqInst(seq), mCurrent(mChildInsts.size()) {}

void ParallelGroupSeqInst::StartImpl() {
    for (ObjPtr<SeqInst> &child : mChildInsts) {
        if (child) child->Start();
    }
    // Looked up after all have started, since a child counts as running only from then on.
    mCurrent = SkipDone(0);
}

void ParallelGroupSeqInst::Stop() {
    // Children before mCurrent were already found done. Before a start mCurrent is the size, so
    // nothing is stopped.
    for (size_t i = mCurrent; i < mChildInsts.size(); i++) {
        if (mChildInsts[i]) mChildInsts[i]->Stop();
    }
}

RandomGroupSeqInst::RandomGroupSeqInst(RandomGroupSeq *seq)
    : GroupSeqInst(seq), mNumSimul(seq->GetNumSimul()), mPlaying(this), mCurrent(0) {}

void RandomGroupSeqInst::StartImpl() {
    int n = (int)mChildInsts.size();
    // Never more than there are children; a mNumSimul of 0 or less plays nothing.
    int k = n < mNumSimul ? n : mNumSimul;
    mPlaying.clear();
    if (n == 0) TheDebug.Notify(MakeString("%s: a random group without children has nothing to choose", PathName(mOwner)));
    if (k == 1) {
        int i = RandomInt(0, n);
        // mPlaying only refers to the child; mChildInsts still owns and deletes it.
        mPlaying.push_back(mChildInsts[i]);
        if (mChildInsts[i]) mChildInsts[i]->Start();
    } else if (k >= 2) {
        // Selection sampling: exactly k distinct children, every k-subset equally likely, in
        // the children's order.
        int needed = k, remaining = n;
        for (int i = 0; i < n && needed > 0; i++, remaining--) {
            // Two of three: the first is taken with chance 2/3. If it is passed over, needed and
            // remaining are both 2, so the other two are forced and the count is always reached.
            bool chosen = needed == remaining || RandomFloat() <= (float)needed / (float)remaining;
            if (!chosen) continue;
            mPlaying.push_back(mChildInsts[i]);
            needed--;
            if (mChildInsts[i]) mChildInsts[i]->Start();
        }
    }
    mCurrent = 0;
}

// Only finished entries at the front are passed; one that ends behind a running child waits until
// that child is done.
void RandomGroupSeqInst::Poll() {
    while (mCurrent < mPlaying.size() && !(mPlaying[mCurrent] && mPlaying[mCurrent]->IsRunning())) mCurrent++;
}

void RandomGroupSeqInst::Stop() {
    for (size_t i = mCurrent; i < mPlaying.size(); i++) {
        if (mPlaying[i]) mPlaying[i]->Stop();
    }
}
