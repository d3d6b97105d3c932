/*
 * Makes, runs and stores composed sounds. Play goes through MakeInst, which asks the concrete
 * class for an instance, lists it in mInsts and starts polling; SynthPoll then advances the
 * instances, deletes those that have finished and cancels polling once the list is empty. A
 * returned instance therefore lasts only until its sequence deletes it. Save and Load nest one
 * record per class level, each opening with that class's own revision, and SyncProperty tries a
 * class's own names before those of its base.
 */
#include "audio/Sequence.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "audio/SeqInst.h"
#include "audio/Sfx.h"

namespace {

// A float property: every operation but a get stores the node's float.
bool SyncFloat(float &f, DataNode &val, PropOp op) {
    if (op == kPropGet) {
        val = DataNode(f);
    } else {
        f = val.Float();
    }
    return true;
}

// The children list takes sequences only: a null entry would be played later.
bool ChildOk(Orv::Object *child) {
    // A null child fails as well, since dynamic_cast of a null pointer gives null.
    Sequence *obj = dynamic_cast<Sequence *>(child);
    return ORV_CHECK(obj);
}

} // namespace

// Sequence and GroupSeq have no factory: both leave MakeInstImpl pure and cannot be created.
void Sequence::Init() {
    RegisterFactory(SfxSeq::StaticClassName(), SfxSeq::NewObject);
    RegisterFactory(WaitSeq::StaticClassName(), WaitSeq::NewObject);
    RegisterFactory(RandomGroupSeq::StaticClassName(), RandomGroupSeq::NewObject);
    RegisterFactory(SerialGroupSeq::StaticClassName(), SerialGroupSeq::NewObject);
    RegisterFactory(ParallelGroupSeq::StaticClassName(), ParallelGroupSeq::NewObject);
}

Sequence::Sequence()
    : mInsts(this), mAvgVol(0), mVolSpread(0), mAvgTranspose(0), mTransposeSpread(0), mAvgPan(0), mPanSpread(0) {}

// Instances hold a plain pointer to their owner, so none may outlive it.
Sequence::~Sequence() {
    DeleteInsts();
    CancelPolling();
}

// Taking the front each time leaves no iterator that a deletion could make stale.
void Sequence::DeleteInsts() {
    // Each deletion takes the instance off the list.
    while (!mInsts.empty()) delete mInsts.front();
}

// The instance is polled from here on, but SynthPoll does not delete it before it has been
// started. When the class makes none, nothing is listed and polling is not started.
SeqInst *Sequence::MakeInst() {
    SeqInst *inst = MakeInstImpl();
    if (!inst) return nullptr;
    mInsts.push_back(inst);
    StartPolling();
    return inst;
}

// The values go in before Start, so the instance has them when it begins. For a sound they are
// added to the drawn ones: a drawn -3 dB with a volume of -6 plays at -9 dB. Keep the result in an
// ObjPtr, which clears when the poll deletes the instance.
SeqInst *Sequence::Play(float volume, float pan, float transpose) {
    SeqInst *inst = MakeInst();
    if (!inst) return nullptr;
    inst->SetVolume(volume);
    if (pan != 0) inst->SetPan(pan);
    if (transpose != 0) inst->SetTranspose(transpose);
    inst->Start();
    return inst;
}

// Deletes nothing itself, as that would upset the walk over mInsts. An instance that was never
// started stays listed afterwards.
void Sequence::Stop() {
    for (SeqInst *inst : mInsts) inst->Stop();
}

void Sequence::SynthPoll() {
    for (auto it = mInsts.begin(); it != mInsts.end();) {
        SeqInst *inst = *it;
        // Step on first: deleting the instance takes its entry off the list and would leave the
        // iterator on a dead one.
        ++it;
        inst->Poll();
        // Poll comes before this test, so a serial group of two children whose position moves to 2
        // in this poll is deleted in the same pass. Without the Started test, an instance from
        // MakeInst could go before its caller starts it.
        if (inst->Started() && !inst->IsRunning()) delete inst;
    }
    if (mInsts.empty()) CancelPolling();
}

DataNode Sequence::Handle(DataArray *msg, bool warn) {
    static Symbol play("play"), stop("stop");
    Symbol m = msg->Sym(1);
    if (m == play) {
        // Volume 0 adds nothing to the drawn one, and pan and transpose are skipped at 0. The
        // reply is 0 even when no instance could be made.
        Play(0, 0, 0);
        return DataNode(0);
    }
    if (m == stop) {
        Stop();
        return DataNode(0);
    }
    return Orv::Object::Handle(msg, warn);
}

bool Sequence::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol avg_volume("avg_volume"), volume_spread("volume_spread"), avg_transpose("avg_transpose"),
        transpose_spread("transpose_spread"), avg_pan("avg_pan"), pan_spread("pan_spread");
    Symbol name = path->Sym(0);
    if (name == avg_volume) return SyncFloat(mAvgVol, val, op);
    if (name == volume_spread) return SyncFloat(mVolSpread, val, op);
    if (name == avg_transpose) return SyncFloat(mAvgTranspose, val, op);
    if (name == transpose_spread) return SyncFloat(mTransposeSpread, val, op);
    if (name == avg_pan) return SyncFloat(mAvgPan, val, op);
    if (name == pan_spread) return SyncFloat(mPanSpread, val, op);
    return false;
}

// Writes the values in the order LoadValues reads them; change both together and raise kRev.
void Sequence::Save(BinStream &s) {
    s << kRev << mAvgVol << mVolSpread << mAvgTranspose << mTransposeSpread << mAvgPan << mPanSpread;
}

void Sequence::Load(BinStream &s) {
    int rev = 0;
    s >> rev;
    if (rev > kRev) {
        TheDebug.Notify("Can't load new Sequence");
        return;
    }
    LoadValues(s);
}

void Sequence::LoadValues(BinStream &s) {
    s >> mAvgVol >> mVolSpread >> mAvgTranspose >> mTransposeSpread >> mAvgPan >> mPanSpread;
}

void Sequence::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    const Sequence *src = dynamic_cast<const Sequence *>(from);
    // A merge, or a source that is no sequence, leaves the six values alone. Instances are not
    // copied in either case.
    if (!src || type == Orv::kCopyMerge) return;
    mAvgVol = src->mAvgVol;
    mVolSpread = src->mVolSpread;
    mAvgTranspose = src->mAvgTranspose;
    mTransposeSpread = src->mTransposeSpread;
    mAvgPan = src->mAvgPan;
    mPanSpread = src->mPanSpread;
}

SfxSeq::SfxSeq() : mSfx(this) {}

// Running instances have their own reference to the sound they were made for, so they are deleted
// rather than left playing the old one. This happens even when the same sound is set again.
void SfxSeq::SetSfx(Sfx *sfx) {
    mSfx = sfx;
    DeleteInsts();
}

// Without a sound there is nothing to play; the null makes Play return null as well.
SeqInst *SfxSeq::MakeInstImpl() { return mSfx ? new SfxSeqInst(this) : nullptr; }

bool SfxSeq::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol sfx("sfx");
    if (path->Sym(0) == sfx) return PropSync(mSfx, val, path, 1, op);
    return Sequence::SyncProperty(path, val, op);
}

// Each kRev is that of the class whose method names it, so the record starts with 3, then
// Sequence's 1, the six values and the sound.
void SfxSeq::Save(BinStream &s) {
    s << kRev;
    Sequence::Save(s);
    s << mSfx;
}

void SfxSeq::Load(BinStream &s) {
    int rev = 0;
    s >> rev;
    if (rev > kRev) {
        TheDebug.Notify("Can't load new SfxSeq");
        return;
    }
    // Read into a local first, so that SetSfx makes the change and drops instances of the previous
    // sound. A revision 1 record holds no values, and the six then stay as they are.
    ObjPtr<Sfx> sfx(this);
    if (rev >= 3) {
        Sequence::Load(s);
        s >> sfx;
    } else {
        // The old records carried the object header, and from revision 2 the values without
        // a revision of their own.
        Orv::Object::Load(s);
        s >> sfx;
        if (rev == 2) LoadValues(s);
    }
    SetSfx(sfx);
}

void SfxSeq::Copy(const Orv::Object *from, Orv::CopyType type) {
    Sequence::Copy(from, type);
    const SfxSeq *src = dynamic_cast<const SfxSeq *>(from);
    if (src && type != Orv::kCopyMerge) mSfx = src->mSfx.Ptr();
}

WaitSeq::WaitSeq() : mAvgWaitSecs(0), mWaitSpread(0) {}

// The wait is drawn per instance: an average of 2 with a spread of 0.5 gives 1.5 to 2.5 seconds.
SeqInst *WaitSeq::MakeInstImpl() { return new WaitSeqInst(this); }

bool WaitSeq::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol avg_wait_seconds("avg_wait_seconds"), wait_spread("wait_spread");
    Symbol name = path->Sym(0);
    if (name == avg_wait_seconds) return SyncFloat(mAvgWaitSecs, val, op);
    if (name == wait_spread) return SyncFloat(mWaitSpread, val, op);
    return Sequence::SyncProperty(path, val, op);
}

void WaitSeq::Save(BinStream &s) {
    s << kRev;
    Sequence::Save(s);
    s << mAvgWaitSecs << mWaitSpread;
}

void WaitSeq::Load(BinStream &s) {
    int rev = 0;
    s >> rev;
    if (rev > kRev) {
        TheDebug.Notify("Can't load new WaitSeq");
        return;
    }
    Sequence::Load(s);
    s >> mAvgWaitSecs;
    // Revision 1 has no spread; the member keeps its value, which is 0 in a new object.
    if (rev >= 2) s >> mWaitSpread;
}

void WaitSeq::Copy(const Orv::Object *from, Orv::CopyType type) {
    Sequence::Copy(from, type);
    const WaitSeq *src = dynamic_cast<const WaitSeq *>(from);
    if (!src || type == Orv::kCopyMerge) return;
    mAvgWaitSecs = src->mAvgWaitSecs;
    mWaitSpread = src->mWaitSpread;
}

GroupSeq::GroupSeq() : mChildren(this), mMakingInst(false) {}

bool GroupSeq::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol children("children");
    if (path->Sym(0) != children) return Sequence::SyncProperty(path, val, op);
    // Only a path that goes on past "children" is checked here. A refused child returns true: the
    // property is known, but the list stays unchanged.
    if ((op & (kPropSet | kPropInsert)) && path->Size() > 1 && !ChildOk(val.GetObj())) return true;
    return PropSync(mChildren, val, path, 1, op);
}

void GroupSeq::Save(BinStream &s) {
    s << kRev;
    Sequence::Save(s);
    s << mChildren;
}

void GroupSeq::Load(BinStream &s) {
    int rev = 0;
    s >> rev;
    if (rev > kRev) {
        TheDebug.Notify(MakeString("Can't load new %s", "GroupSeq"));
        return;
    }
    // Revision 1 held only the children, so the sequence values keep what they had.
    if (rev >= 2) Sequence::Load(s);
    s >> mChildren;
    // A name that is not found, or names no sequence, leaves no entry in any configuration.
    mChildren.remove(nullptr);
}

void GroupSeq::Copy(const Orv::Object *from, Orv::CopyType type) {
    Sequence::Copy(from, type);
    const GroupSeq *src = dynamic_cast<const GroupSeq *>(from);
    // The test against this keeps the list from being assigned to itself.
    if (src && type != Orv::kCopyMerge && src != this) mChildren = src->mChildren;
}

// One child per play by default; with num_simul 2 and three children, two of the three sound
// together.
RandomGroupSeq::RandomGroupSeq() : mNumSimul(1) {}

SeqInst *RandomGroupSeq::MakeInstImpl() { return new RandomGroupSeqInst(this); }

bool RandomGroupSeq::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol num_simul("num_simul");
    if (path->Sym(0) == num_simul) return PropSync(mNumSimul, val, path, 1, op);
    return GroupSeq::SyncProperty(path, val, op);
}

// Three revisions open the record: 1 here, 3 from GroupSeq and 1 from Sequence. The count comes
// last, after the children, and Load relies on that order.
void RandomGroupSeq::Save(BinStream &s) {
    s << kRev;
    GroupSeq::Save(s);
    s << mNumSimul;
}

void RandomGroupSeq::Load(BinStream &s) {
    int rev = 0;
    s >> rev;
    if (rev > kRev) {
        TheDebug.Notify("Can't load new RandomGroupSeq");
        return;
    }
    GroupSeq::Load(s);
    s >> mNumSimul;
}

void RandomGroupSeq::Copy(const Orv::Object *from, Orv::CopyType type) {
    GroupSeq::Copy(from, type);
    const RandomGroupSeq *src = dynamic_cast<const RandomGroupSeq *>(from);
    if (src && type != Orv::kCopyMerge) mNumSimul = src->mNumSimul;
}

// An instance is made even for a group without children. Its position can never be below a size of
// 0, so it counts as finished and goes at the first poll after its start.
SeqInst *SerialGroupSeq::MakeInstImpl() { return new SerialGroupSeqInst(this); }

// Adds only a revision to the group's record; copying and properties are GroupSeq's unchanged.
void SerialGroupSeq::Save(BinStream &s) {
    s << kRev;
    GroupSeq::Save(s);
}

void SerialGroupSeq::Load(BinStream &s) {
    int rev = 0;
    s >> rev;
    if (rev > kRev) {
        TheDebug.Notify("Can't load new SerialGroupSeq");
        return;
    }
    GroupSeq::Load(s);
}

// The instance runs until its last child ends: its position skips finished entries, so with two
// children it reaches 2 only when neither is running.
SeqInst *ParallelGroupSeq::MakeInstImpl() { return new ParallelGroupSeqInst(this); }

void ParallelGroupSeq::Save(BinStream &s) {
    s << kRev;
    GroupSeq::Save(s);
}

// The revision read here covers this level alone; GroupSeq::Load reads and checks its own.
void ParallelGroupSeq::Load(BinStream &s) {
    int rev = 0;
    s >> rev;
    if (rev > kRev) {
        TheDebug.Notify("Can't load new ParallelGroupSeq");
        return;
    }
    GroupSeq::Load(s);
}
