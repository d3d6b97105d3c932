/*
 * Plays a sound effect built from a list of sample mappings and keeps track of its voices.
 * MakeInst lists a new instance and starts polling, Play sets its values and starts it, and
 * SynthPoll deletes instances that no longer run, hands the fader volume to the rest and cancels
 * polling when none are left. The mappings are the only part of an Sfx's own state that is saved
 * and copied; faders and instances belong to the running object. Mappings have no revision of
 * their own and read the one Sfx::Load puts in SfxMap::sRev.
 */
#include "audio/Sfx.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "os/System.h"
#include "audio/Fader.h"
#include "audio/SfxInst.h"
#include "audio/Synth.h"
#include "audio/SynthSample.h"

// A static because the stream operator for a mapping has no parameter for a revision. It differs
// from kRev only while Sfx::Load reads the mappings.
int SfxMap::sRev = Sfx::kRev;

namespace {

const Symbol &DefaultFaderName() {
    static Symbol sName("_default");
    return sName;
}

// One envelope key below a mapping's "adsr"; every write goes through the envelope's own
// setters, so its register form is made again for the next voice.
bool PropSyncADSR(ADSR &a, DataNode &val, DataArray *prop, int i, PropOp op) {
    static Symbol attack_mode("attack_mode"), attack_rate("attack_rate"), decay_rate("decay_rate"),
        sustain_mode("sustain_mode"), sustain_rate("sustain_rate"), sustain_level("sustain_level"),
        release_mode("release_mode"), release_rate("release_rate");
    // A path that stops at "adsr" names no single value, so it is not handled.
    if (i == prop->Size()) return false;
    Symbol key = prop->Sym(i++);
    ORV_ASSERT(i == prop->Size() && op <= kPropInsert);
    // Every other operation stores the value, as the assertion above lets nothing beyond an insert
    // through.
    bool get = op == kPropGet;
    // The modes keep to the bits their register fields hold.
    if (key == attack_mode) {
        // One bit is kept: 3 is stored as 1, and 2 as 0.
        if (get) val = DataNode((int)a.GetAttackMode());
        else a.SetAttackMode((Ps2ADSR::AttackMode)(val.Int() & 1));
    } else if (key == sustain_mode) {
        // Bits 1 and 2 are kept, so the result is 0, 2, 4 or 6: 5 is stored as 4, and 1 as 0.
        if (get) val = DataNode((int)a.GetSustainMode());
        else a.SetSustainMode((Ps2ADSR::SustainMode)(val.Int() & 6));
    } else if (key == release_mode) {
        if (get) val = DataNode((int)a.GetReleaseMode());
        else a.SetReleaseMode((Ps2ADSR::ReleaseMode)(val.Int() & 1));
    } else if (key == attack_rate) {
        if (get) val = DataNode(a.GetAttackRate());
        else a.SetAttackRate(val.Float());
    } else if (key == decay_rate) {
        if (get) val = DataNode(a.GetDecayRate());
        else a.SetDecayRate(val.Float());
    } else if (key == sustain_rate) {
        if (get) val = DataNode(a.GetSustainRate());
        else a.SetSustainRate(val.Float());
    } else if (key == sustain_level) {
        if (get) val = DataNode(a.GetSustainLevel());
        else a.SetSustainLevel(val.Float());
    } else if (key == release_rate) {
        if (get) val = DataNode(a.GetReleaseRate());
        else a.SetReleaseRate(val.Float());
    } else {
        return false;
    }
    return true;
}

} // namespace

SfxMap::SfxMap(Orv::Object *owner)
    : mSample(owner), mVolume(0), mPan(0), mTranspose(0), mFXCore(kFXCoreNone) {}

void SfxMap::SetSample(SynthSample *sample) { mSample = sample; }

// The order must match Load. The enum travels as an int, and the revision is left to Sfx::Save,
// which writes it once for all mappings.
void SfxMap::Save(BinStream &s) const { s << mSample << mVolume << mPan << mTranspose << (int)mFXCore << mADSR; }

void SfxMap::Load(BinStream &s) {
    s >> mSample;
    // Before revision 3 a mapping was only its sample; revision 3 added these four values and
    // revision 4 the envelope. Whatever the record lacks is reset, so a mapping that is loaded
    // over keeps nothing of its former state.
    if (sRev >= 3) {
        int core = kFXCoreNone;
        s >> mVolume >> mPan >> mTranspose >> core;
        mFXCore = (FXCore)core;
    } else {
        mVolume = mPan = mTranspose = 0;
        mFXCore = kFXCoreNone;
    }
    if (sRev >= 4) {
        s >> mADSR;
    } else {
        mADSR = ADSR();
    }
}

BinStream &operator<<(BinStream &s, const SfxMap &map) {
    map.Save(s);
    return s;
}

BinStream &operator>>(BinStream &s, SfxMap &map) {
    map.Load(s);
    return s;
}

bool PropSync(SfxMap &map, DataNode &val, DataArray *prop, int i, PropOp op) {
    static Symbol sample("sample"), volume("volume"), pan("pan"), transpose("transpose"), fx_core("fx_core"),
        adsr("adsr");
    // The path ends at the mapping itself: it exists, but there is no single value to get or set.
    if (i == prop->Size()) return true;
    Symbol key = prop->Sym(i++);
    if (key == sample) return PropSync(map.mSample, val, prop, i, op);
    if (key == volume) return PropSync(map.mVolume, val, prop, i, op);
    if (key == pan) return PropSync(map.mPan, val, prop, i, op);
    if (key == transpose) return PropSync(map.mTranspose, val, prop, i, op);
    if (key == fx_core) {
        // PropSync gets an int to work on, not the enum. Writing it back after a get changes
        // nothing.
        int core = map.mFXCore;
        bool ok = PropSync(core, val, prop, i, op);
        map.mFXCore = (FXCore)core;
        return ok;
    }
    if (key == adsr) return PropSyncADSR(map.mADSR, val, prop, i, op);
    return false;
}

void Sfx::Init() {
    RegisterFactory(StaticClassName(), NewObject);
    DataArray *cfg = SystemConfig(Symbol("synth"), Symbol("sfx"));
    float gDistScale = 0, gRadius = 0, gSoundSpeed = 0, maxAngleDelta = 0;
    // The factory is registered by now, so an Sfx can be created even without this section of the
    // configuration.
    if (!cfg) return;
    cfg->FindData(Symbol("distance_scale"), gDistScale, true);
    cfg->FindData(Symbol("listener_radius"), gRadius, true);
    cfg->FindData(Symbol("sound_speed"), gSoundSpeed, true);
    cfg->FindData(Symbol("max_angle_delta"), maxAngleDelta, true);
    ORV_ASSERT(gSoundSpeed > 0.0f);
    ORV_ASSERT(gRadius > 0.0f);
    ORV_ASSERT(gDistScale > 0.0f);
}

Sfx::Sfx() : mMaps(this), mFaders(this), mInsts(this) {
    // An Sfx can be made while there is no synth; it then has only its local fader, which starts
    // at 0.
    if (TheSynth && TheSynth->MasterFader()) mFaders.Add(TheSynth->MasterFader());
    mFaders.AddLocal(DefaultFaderName())->SetVal(0);
}

// The instances go here, while the mappings and faders still exist; members are destroyed only
// after this body.
Sfx::~Sfx() {
    // Each deletion takes the instance off the list.
    while (!mInsts.empty()) delete mInsts.front();
    CancelPolling();
}

// Never returns null. The Sfx deletes the instance in a later poll or in its destructor, so
// callers must not count on it staying.
SfxInst *Sfx::MakeInst() {
    StartPolling();
    SfxInst *inst = new SfxInst(this);
    mInsts.push_back(inst);
    return inst;
}

// Each call adds an instance of its own, so repeated plays overlap instead of restarting the
// sound.
void Sfx::Play(float volume, float pan, float transpose) {
    SfxInst *inst = MakeInst();
    inst->SetVolume(volume);
    if (pan != 0) inst->SetPan(pan);
    if (transpose != 0) inst->SetTranspose(transpose);
    inst->Start();
}

// The instances stay listed here and are deleted by the poll once they report that they are not
// running.
void Sfx::Stop() {
    for (SfxInst *inst : mInsts) inst->Stop();
}

// Reaches only the instances listed now. No pause state is kept, so one made later is not
// affected.
void Sfx::Pause(bool pause) {
    for (SfxInst *inst : mInsts) inst->Pause(pause);
}

void Sfx::SynthPoll() {
    for (auto it = mInsts.begin(); it != mInsts.end();) {
        SfxInst *inst = *it;
        // Move on before the delete, which takes the current entry off the list. There is no test
        // for having been started, unlike in Sequence::SynthPoll.
        ++it;
        if (!inst->IsRunning()) delete inst;
    }
    // The group stays dirty: a fade reaches every voice within a frame, new ones included.
    if (mFaders.Dirty()) {
        // Read once and given to all, after the finished ones are gone.
        float db = mFaders.GetVal();
        for (SfxInst *inst : mInsts) inst->SetFaderVolume(db);
    }
    // The next MakeInst starts polling again.
    if (mInsts.empty()) CancelPolling();
}

void Sfx::Save(BinStream &s) {
    s << kRev;
    Orv::Object::Save(s);
    s << mMaps;
}

void Sfx::Load(BinStream &s) {
    int rev = 0;
    s >> rev;
    if (rev > kRev) {
        TheDebug.Notify("Can't load new Sfx");
        return;
    }
    // Revision 1 records have no object header; reading one would take the mappings' bytes for it.
    if (rev >= 2) Orv::Object::Load(s);
    // The mappings follow this record's revision: at 2, for example, only samples are read and the
    // rest is reset. It must go back to kRev afterwards, or a later read of a mapping would use
    // the old layout.
    SfxMap::sRev = rev;
    s >> mMaps;
    SfxMap::sRev = kRev;
}

void Sfx::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    const Sfx *src = dynamic_cast<const Sfx *>(from);
    // Replaces the whole list, except in a merge or when copying onto itself. Faders and instances
    // stay those of the target.
    if (src && type != Orv::kCopyMerge && src != this) mMaps = src->mMaps;
}

bool Sfx::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol sfxmaps("sfxmaps");
    if (path->Sym(0) == sfxmaps) return PropSync(mMaps, val, path, 1, op);
    return Orv::Object::SyncProperty(path, val, op);
}

DataNode Sfx::Handle(DataArray *msg, bool warn) {
    static Symbol play("play"), stop("stop"), num_insts("num_insts"), add_map("add_map"), add_fader("add_fader");
    Symbol m = msg->Sym(1);
    if (m == play) {
        Play(0, 0, 0);
        return DataNode(0);
    }
    if (m == stop) {
        Stop();
        return DataNode(0);
    }
    // Counts listed instances, including finished ones that the next poll has yet to delete.
    if (m == num_insts) return DataNode(mInsts.size());
    if (m == add_map) {
        // The new mapping has no sample and zero values; they are filled in through the "sfxmaps"
        // property.
        mMaps.push_back(SfxMap(this));
        return DataNode(0);
    }
    if (m == add_fader) {
        Fader *obj = dynamic_cast<Fader *>(msg->GetObj(2));
        // The list takes no null entry, in any configuration.
        ORV_ASSERT(obj);
        if (obj) mFaders.Add(obj);
        return DataNode(0);
    }
    return Orv::Object::Handle(msg, warn);
}
