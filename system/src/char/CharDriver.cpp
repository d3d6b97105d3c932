/*
 * Plays clips on a character's bones by stacking entries, newest first, each blending over the
 * older ones behind it. Play and its variants choose a clip and Push puts it at the head; Poll
 * then works out the beat, refills the stack when it runs low, evaluates it and adds the result to
 * the servo. mLastNode remembers the last request so that Poll can repeat it. All drivers are also
 * linked through sDrivers, which lets a clip be taken out of every stack at once. The servo and
 * the clip set must both be present before bones can be synced.
 */
#include "char/CharDriver.h"
#include "char/CharClip.h"
#include "char/CharClipDriver.h"
#include "char/CharClipGroup.h"
#include "char/Character.h"
#include "obj/Data.h"
#include "obj/ObjStream.h"
#include "obj/PropSync_p.h"
#include "obj/TaskMgr.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/Fail.h"
#include "utl/FilePath.h"
#include "utl/Rand.h"
#include "utl/Str.h"
#include <cmath>

namespace {

// Stands for "no value": as a start frame passed to Push, and in mLastBeat until a beat has been
// seen.
const float kNone = 1e30f;
const float kPi = 3.1415927f;

// Turns the linear blend fraction into a smooth weight with flat ends: 0 gives 0, 0.25 gives about
// 0.15, 0.5 gives 0.5 and 1 gives 1.
float Ease(const CharClipDriver *e) { return 0.5f - 0.5f * cosf(kPi * e->mBlendFrac); }

// The period sits in bits 12 to 15 of the play flags, so 0x4000 means 4. Clearing 0xF000 elsewhere
// in the code sets it to 0.
int Period(const CharClipDriver *e) { return (e->mPlayFlags >> 12) & 0xF; }

String Printed(const DataNode &n) {
    String s;
    n.Print(s, false);
    return s;
}

// Whether the whole beat b is not the one after last, modulo the period.
bool Jumped(float b, float last, int period) {
    if (period - 1 < 1) return false;
    // The mask acts as a modulus for powers of two. With period 4 and last beat 5, beats 6 and 10
    // are no jump but 9 is. Staying on beat 5 would count as a jump, so callers must first check
    // that the whole beat changed.
    return (((int)floorf(b) ^ ((int)floorf(last) + 1)) & (period - 1)) != 0;
}

}

CharDriver *CharDriver::sDrivers = nullptr;

CharDriver::CharDriver()
    : mBones(this), mFirst(nullptr), mLastNode(0), mLastBeat(kNone), mRealign(false), mBeatScale(1.0f),
      mPrevDriver(nullptr), mNextDriver(sDrivers) {
    if (sDrivers) sDrivers->mPrevDriver = this;
    sDrivers = this;
}

CharDriver::~CharDriver() {
    DestroyEntries();
    // No previous driver means this one is the head, so sDrivers itself has to move on.
    if (mPrevDriver) mPrevDriver->mNextDriver = mNextDriver;
    else sDrivers = mNextDriver;
    if (mNextDriver) mNextDriver->mPrevDriver = mPrevDriver;
}

void CharDriver::DestroyEntries() {
    // The list is cut from the driver first: exit events that ask the driver see no entries.
    CharClipDriver *e = mFirst;
    mFirst = nullptr;
    while (e) e = e->Destroy();
}

void CharDriver::ClipGone(CharClip *clip) {
    // A remembered request for this clip is dropped too, or Poll could ask for it again.
    if (mLastNode.Type() == kDataObject && mLastNode.GetObj() == clip) mLastNode = DataNode(0);
    // Walking by link treats the head and later entries alike. After a removal the link stays
    // where it is and already points at the next entry, so neighbouring entries of the same clip
    // are removed as well.
    CharClipDriver **link = &mFirst;
    while (*link) {
        CharClipDriver *e = *link;
        if (e->mClip == clip) {
            *link = e->Destroy();
        } else {
            link = &e->mOlder;
        }
    }
}

void CharDriver::ClipGoneEverywhere(CharClip *clip) {
    for (CharDriver *d = sDrivers; d; d = d->mNextDriver) d->ClipGone(clip);
}

// Restarts from an empty stack with no request, no last beat and a beat scale of 1. The realign
// setting, the clip set and the servo are kept.
void CharDriver::Enter() {
    DestroyEntries();
    mLastNode = DataNode(0);
    mLastBeat = kNone;
    mBeatScale = 1.0f;
    CharPollable::Enter();
}

void CharDriver::PollDeps(std::list<Orv::Object *> &, std::list<Orv::Object *> &change) {
    change.push_back(mBones.Ptr());
}

CharClipDriver *CharDriver::Push(CharClip *clip, int flags, float start, float delay) {
    if (!clip) return nullptr;
    // The old head is handed to the new entry, which keeps the stack ordered newest first. Push
    // does not touch mLastNode; callers that want the request repeated must record it themselves.
    mFirst = new CharClipDriver(mParent ? (ObjectDir *)mParent : Dir(), clip, flags, mFirst, start, delay);
    return mFirst;
}

CharClip *CharDriver::FindClip(const DataNode &pattern, bool fail) {
    // Even a plain lookup affects later choices, because the set moves the clip it finds to the
    // most recently used end.
    CharClip *clip = mClips ? mClips->FindClip(pattern) : nullptr;
    if (!clip && fail) {
        ORV_FAIL("%s: missing \"%s\" in %s", PathName(this), Printed(pattern).c_str(),
                 mClips ? mClips->Name() : "");
    }
    return clip;
}

CharClipDriver *CharDriver::Play(CharClip *clip, int flags, float start, float delay) {
    if (!clip) return nullptr;
    // Stored as an object node, so a repeated request plays this very clip instead of searching by
    // pattern.
    mLastNode = DataNode((Orv::Object *)clip);
    return Push(clip, flags, start, delay);
}

CharClipDriver *CharDriver::Play(const DataNode &pattern, int flags, float start, float delay) {
    const DataNode &p = pattern.Evaluate();
    // A clip object needs no clip set, so it is handled before the check for one. An object of
    // another type becomes null and plays nothing.
    if (p.Type() == kDataObject) return Play(dynamic_cast<CharClip *>(p.GetObj()), flags, start, delay);
    if (!mClips) {
        ORV_NOTIFY("%s: no clip set to play %s", PathName(this), Printed(p).c_str());
        return nullptr;
    }
    // Recorded before the search, so a pattern that finds nothing still replaces the previous
    // request.
    mLastNode = p;
    return Push(FindClip(p, true), flags, start, delay);
}

CharClipDriver *CharDriver::PlayGroup(CharClipGroup *group, int flags, float start, float delay) {
    if (!group) return nullptr;
    // Chosen by the group, and mLastNode keeps the request from before.
    return Push(group->GetClip(), flags, start, delay);
}

CharClipDriver *CharDriver::PlayGroup(const char *name, int flags, float start, float delay) {
    if (!mClips) {
        ORV_NOTIFY("%s: no clip set to play %s", PathName(this), name);
        return nullptr;
    }
    CharClipGroup *group = mClips->Find<CharClipGroup>(name, false);
    if (!group) {
        ORV_FAIL("Could not find %s", name);
        return nullptr;
    }
    return PlayGroup(group, flags, start, delay);
}

CharClipDriver *CharDriver::PlayIfSafe(const DataNode &pattern, int flags, int longMask, float time) {
    const DataNode &p = pattern.Evaluate();
    if (!mClips) {
        ORV_NOTIFY("%s: no clip set to play %s", PathName(this), Printed(p).c_str());
        return nullptr;
    }
    mLastNode = p;
    float t = time;
    // What is left of the playing clip comes off the allowance, all in frames: with time 100 and
    // the clip at frame 70 of 90, t is 80.
    if (CharClipDriver *e = FirstPlaying()) t -= e->mClip->EndFrame() - e->mFrame;
    CharClip *found = nullptr;
    for (CharClip *c : mClips->Lru()) {
        if (!c->Match(p)) continue;
        // Clips without a longMask bit fit at once; the others must be strictly shorter than t, so
        // with t at 80 a clip of 60 frames passes and one of 80 does not. The walk is in least
        // recently used order, so the first fit is also the one that has rested longest.
        if ((c->Flags() & longMask) == 0 || c->EndFrame() - c->StartFrame() < t) {
            found = c;
            break;
        }
    }
    if (!found) {
        ORV_FAIL("%s: missing \"%s\" in %s", PathName(this), Printed(p).c_str(), mClips->Name());
        return nullptr;
    }
    // Taken to the most recently used end, as a pattern request does.
    std::list<CharClip *> &lru = const_cast<std::list<CharClip *> &>(mClips->Lru());
    lru.remove(found);
    lru.push_back(found);
    return Push(found, flags, kNone, 0);
}

// A single entry already counts as starved, which gives Poll the chance to queue the next one
// while it still plays. True therefore does not mean that mFirst is null.
bool CharDriver::Starved() const { return !mFirst || !mFirst->mOlder; }

void CharDriver::DeleteUnplaying() {
    while (mFirst && mFirst->mBlendFrac == 0) mFirst = mFirst->Destroy();
}

void CharDriver::SetBeatScale(float scale, bool) {
    if (CharClipDriver *first = FirstPlaying()) {
        // Poll multiplies the beat by the scale, so speeds change the other way to keep their
        // product: going from scale 1 to 2 halves each speed. The scale must not be zero.
        float ratio = mBeatScale / scale;
        for (CharClipDriver *e = first; e; e = e->mOlder) {
            // Entries that run on seconds do not depend on the beat and keep their speed and
            // period.
            if ((e->mPlayFlags & CharClip::kPlayBeatAlignMask) == CharClip::kPlaySeconds) continue;
            e->mPlayFlags &= ~0xF000;
            e->mSpeed *= ratio;
        }
        if ((first->mPlayFlags & CharClip::kPlayBeatAlignMask) != CharClip::kPlaySeconds) {
            Push(first->mClip, CharClip::kPlayReplay | CharClip::kPlayNowStarted, kNone, 0);
        }
    }
    mBeatScale = scale;
}

void CharDriver::Offset(float a, float b) {
    // Only the newest entry is shifted.
    if (mFirst) mFirst->mFrame += RandomFloat(a, b);
}

float CharDriver::EvaluateFlags(int mask) const {
    float sum = 0, remaining = 1;
    for (CharClipDriver *e = mFirst; e; e = e->mOlder) {
        float w = Ease(e);
        if (e->mClip->Flags() & mask) sum += remaining * w;
        // Each entry passes on what it leaves uncovered. With the head at weight 0.3 and a full
        // entry behind it, the older one counts for 0.7.
        remaining *= 1 - w;
    }
    return sum;
}

CharClipDriver *CharDriver::Last() const {
    CharClipDriver *e = mFirst;
    while (e && e->mOlder) e = e->mOlder;
    return e;
}

// The entry one step newer than the given one; null for the head and for an entry not in this
// stack.
CharClipDriver *CharDriver::Before(CharClipDriver *entry) const {
    if (!entry) return nullptr;
    for (CharClipDriver *e = mFirst; e; e = e->mOlder) {
        if (e->mOlder == entry) return e;
    }
    return nullptr;
}

CharClipDriver *CharDriver::FirstPlaying() const {
    for (CharClipDriver *e = mFirst; e; e = e->mOlder) {
        // Entries pushed but still at fraction 0 are passed over, so this can differ from mFirst.
        if (e->mBlendFrac != 0) return e;
    }
    return nullptr;
}

CharClipDriver *CharDriver::MostPlaying() const {
    CharClipDriver *best = mFirst;
    float bestW = 0, remaining = 1;
    for (CharClipDriver *e = mFirst; e; e = e->mOlder) {
        float w = remaining * Ease(e);
        // The strict comparison lets the newer entry win a tie and leaves the head as the answer
        // when all weights are 0. A head at fraction 0.25 weighs about 0.15, so a full entry
        // behind it wins with 0.85.
        if (w > bestW) {
            bestW = w;
            best = e;
        }
        remaining *= 1 - Ease(e);
    }
    return best;
}

CharClip *CharDriver::FirstClip() const { return mFirst ? mFirst->mClip : nullptr; }

CharClip *CharDriver::LastClip() const {
    CharClipDriver *e = Last();
    return e ? e->mClip : nullptr;
}

CharClip *CharDriver::FirstPlayingClip() const {
    CharClipDriver *e = FirstPlaying();
    return e ? e->mClip : nullptr;
}

void CharDriver::Transfer(const Orv::Object *source) {
    const CharDriver *from = dynamic_cast<const CharDriver *>(source);
    if (!from) {
        ORV_NOTIFY("%s: can't transfer from %s, not a clip driver", PathName(this), source ? source->Name() : "null");
        return;
    }
    // Copying from itself would destroy the entries about to be copied.
    if (from == this) return;
    if ((CharClipSet *)mClips != (CharClipSet *)from->mClips) {
        ORV_NOTIFY("%s: can't transfer from %s, another clip set", PathName(this), from->Name());
        return;
    }
    // Reached only after all checks, so a refused transfer leaves this driver's stack untouched.
    DestroyEntries();
    mLastNode = from->mLastNode;
    mRealign = from->mRealign;
    mBeatScale = from->mBeatScale;
    // The copies get this driver's own directory, chosen the same way as in Push.
    if (from->mFirst) mFirst = new CharClipDriver(*from->mFirst, mParent ? (ObjectDir *)mParent : Dir());
}

void CharDriver::SetClips(CharClipSet *set) {
    if (set == (CharClipSet *)mClips) return;
    mClips = set;
    SyncBones();
}

void CharDriver::SetBones(CharServoBone *servo) {
    if (servo == mBones.Ptr()) return;
    mBones = servo;
    SyncBones();
}

void CharDriver::SyncBones() {
    // Runs after either side changes, so the clip set and the servo can be set in any order; the
    // second to arrive does the work.
    if (mClips && mBones) mClips->StuffBones(*mBones.Ptr());
}

void CharDriver::Poll() {
    if (!mFirst || !mParent) return;
    // The scale applies to beats only; the seconds go to the entries unscaled.
    float s = mBeatScale;
    float beat = mParent->Beat() * s;
    float dbeat = mParent->DeltaBeat() * s;
    float dseconds = mParent->DeltaSeconds();
    if (mRealign && beat > 0) {
        const SongPos &pos = TheTaskMgr.GetSongPos();
        // Realigning takes the beat from the song position at 480 ticks a beat: a total tick of
        // 2520 and a tick of 120 give 5 + 0.25, before scaling.
        float whole = floorf(pos.mTotalTick / 480.0f);
        beat = (whole + (float)pos.mTick / 480.0f) * s;
        // On the first beat there is nothing to compare with, so no jump is seen.
        if (mLastBeat == kNone) mLastBeat = beat;
        CharClipDriver *e = FirstPlaying();
        if (e && floorf(mLastBeat) != floorf(beat)) {
            int pmax = 0;
            // The widest period in the stack is tested first, since it notices jumps that a
            // shorter one would miss.
            for (CharClipDriver *o = e; o; o = o->mOlder) pmax = Period(o) > pmax ? Period(o) : pmax;
            if (Jumped(beat, mLastBeat, pmax)) {
                // Read before the loop below clears the periods. Going from beat 5 to 8 breaks
                // period 4 but not 2, so a clip with period 2 just plays on; going from 5 to 7
                // breaks both, and the clip is pushed afresh.
                int own = Period(e);
                for (CharClipDriver *o = e; o; o = o->mOlder) o->mPlayFlags &= ~0xF000;
                if (Jumped(beat, mLastBeat, own)) {
                    Push(e->mClip, CharClip::kPlayReplay | CharClip::kPlayNowStarted, kNone, 0);
                }
            }
        }
    }
    mLastBeat = beat;
    // Taken before the message below, whose handler may change the stack.
    int loop = mFirst->mPlayFlags & CharClip::kPlayLoopMask;
    // Sent on every poll for as long as the stack is starved, so the handler should expect repeats
    // unless it queues something.
    if (Starved() && !mStarved.Null()) {
        DataArray *msg = new DataArray(2);
        msg->Node(1) = DataNode(mStarved);
        mParent->Handle(msg, true);
        msg->Release();
    }
    // Starved is asked again because the handler may have pushed a clip, and mFirst because it may
    // have emptied the stack. Once the replay is pushed there are two entries, which stops further
    // pushes until one is gone.
    if (Starved() && mFirst && loop == CharClip::kPlayReplay) {
        Push(mFirst->mClip, (mFirst->mPlayFlags & ~CharClip::kPlayBlendMask) | CharClip::kPlayAtLastNode, kNone, 0);
    }
    if (Starved() && loop == CharClip::kPlayRequest) {
        // A copy is needed because Play assigns mLastNode while it still reads its argument by
        // reference.
        DataNode req = mLastNode;
        if (req.Type() == kDataObject) {
            Play(dynamic_cast<CharClip *>(req.GetObj()), 0x44, kNone, 0);
        } else if (mClips) {
            // The pattern is searched again, so the set's rotation can bring up a different clip
            // that matches.
            Play(req, 0x44, kNone, 0);
        }
    }
    if (!mFirst) return;
    float weight = Weight();
    float w = weight * mFirst->Evaluate(beat, dbeat, dseconds);
    if (CharServoBone *servo = mBones) {
        // Room is made before the clips are added; in the other order the new pose would be scaled
        // down as well. With weight 1 and an evaluated 0.25, the servo is scaled by 0.75.
        mFirst->mClip->ScaleDown(*servo, 1 - w);
        mFirst->ScaleAdd(*servo, weight);
    }
}

DataNode CharDriver::Handle(DataArray *msg, bool warn) {
    static Symbol play("play"), play_group("play_group"), play_if_safe("play_if_safe"), offset("offset"),
        get_first_playing_flags("get_first_playing_flags"), get_first_flags("get_first_flags"),
        first_clip("first_clip"), get_clips("get_clips"), set_clips("set_clips"), set_starved("set_starved"),
        set_beat_scale("set_beat_scale"), transfer("transfer"), enter("enter");
    Symbol m = msg->Sym(1);
    if (m == play) {
        ORV_ASSERT_MSG(msg->Size() <= 4, "msg->Size()<=4");
        // Flags default to 4 when the script gives none.
        int flags = msg->Size() >= 4 ? msg->Int(3) : 4;
        return DataNode(Play(msg->Evaluate(2), flags, kNone, 0) ? 1 : 0);
    }
    if (m == play_group) {
        ORV_ASSERT_MSG(msg->Size() <= 4, "msg->Size()<=4");
        int flags = msg->Size() >= 4 ? msg->Int(3) : 4;
        return DataNode(PlayGroup(msg->Str(2), flags, kNone, 0) ? 1 : 0);
    }
    if (m == play_if_safe) {
        return DataNode(PlayIfSafe(msg->Evaluate(2), msg->Int(3), msg->Int(4), msg->Float(5)) ? 1 : 0);
    }
    if (m == offset) {
        float a = msg->Float(2);
        // With a single number the last argument is also the first, so the range shrinks to that
        // one value.
        Offset(a, msg->Float(msg->Size() - 1));
        return DataNode(0);
    }
    if (m == get_first_playing_flags || m == get_first_flags) {
        CharClip *c = FirstPlayingClip();
        return DataNode(c ? c->Flags() : 0);
    }
    if (m == first_clip) return DataNode((Orv::Object *)FirstClip());
    if (m == get_clips) return DataNode((Orv::Object *)(CharClipSet *)mClips);
    if (m == set_clips) {
        SetClips(dynamic_cast<CharClipSet *>(msg->GetObj(2)));
        return DataNode(0);
    }
    if (m == set_starved) {
        SetStarved(msg->Sym(2));
        return DataNode(0);
    }
    if (m == set_beat_scale) {
        SetBeatScale(msg->Float(2), true);
        return DataNode(0);
    }
    if (m == transfer) {
        Transfer(msg->GetObj(2));
        return DataNode(0);
    }
    if (m == enter) {
        Enter();
        return DataNode(0);
    }
    // The base class is asked without a warning, so an unknown message is reported once, by the
    // last line.
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool CharDriver::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol bones("bones"), clips("clips"), clips_ptr("clips_ptr"), realign("realign"),
        beat_scale("beat_scale");
    Symbol name = path->Sym(0);
    // These go through the setters instead of PropSync, because a new servo or clip set also needs
    // its bones synced.
    if (path->Size() == 1 && (name == bones || name == clips || name == clips_ptr)) {
        if (op == kPropGet) {
            if (name == bones) val = DataNode((Orv::Object *)mBones.Ptr());
            else if (name == clips_ptr) val = DataNode((Orv::Object *)(CharClipSet *)mClips);
            else {
                CharClipSet *set = mClips;
                const char *file = set ? set->LoaderFile() : nullptr;
                // Reads as a path relative to the root, or as an empty string when there is no set
                // or it has no file.
                val = DataNode(file && *file ? FileRelativePath(FilePath::sRoot.c_str(), file) : "");
            }
            return true;
        }
        if (op != kPropSet) return false;
        if (name == bones) {
            SetBones(dynamic_cast<CharServoBone *>(val.GetObj()));
        } else if (name == clips_ptr) {
            SetClips(dynamic_cast<CharClipSet *>(val.GetObj()));
        } else {
            ObjDirPtr<CharClipSet> loaded;
            const char *str = val.Str();
            // An empty path loads nothing, so the setter below receives null and the driver loses
            // its clip set.
            if (str && *str) {
                FilePath file;
                file.Set(FilePath::sRoot.c_str(), str);
                loaded.LoadFile(file, false);
            }
            // Passed on while the local pointer still holds the set, so mClips has it before that
            // pointer goes away.
            SetClips(loaded);
        }
        return true;
    }
    if (name == realign) return PropSync(mRealign, val, path, 1, op);
    if (name == beat_scale) return PropSync(mBeatScale, val, path, 1, op);
    return CharWeightable::SyncProperty(path, val, op);
}

// PreLoad must read the fields in this order. The stack, the last request and the beat scale are
// not stored.
void CharDriver::Save(BinStream &s) {
    s << DRIVER_REV;
    Orv::Object::Save(s);
    CharWeightable::Save(s);
    s << mBones;
    s << mClips;
    s << (unsigned char)(mRealign ? 1 : 0);
}

void CharDriver::Load(BinStream &s) {
    PreLoad(s);
    PostLoad(s);
}

void CharDriver::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    Orv::Object::Load(s);
    CharWeightable::Load(s);
    // Older records carry an extra integer here, which has to be read past to reach the servo.
    if (rev < 3) {
        int discarded;
        s >> discarded;
    }
    s >> mBones;
    s >> mClips;
    if (rev >= 2) {
        unsigned char b = 0;
        s >> b;
        mRealign = b != 0;
    } else {
        mRealign = false;
    }
    // Tells the driver itself that its clips have changed, with no warning if nothing handles it.
    // The bones are synced later, in PostLoad.
    DataArray *msg = new DataArray(2);
    msg->Node(1) = DataNode(Symbol("change_clips"));
    Handle(msg, false);
    msg->Release();
}

void CharDriver::PostLoad(BinStream &) {
    // The clip set has to finish loading first, since SyncBones asks it for the bones.
    mClips.PostLoad();
    SyncBones();
}

void CharDriver::Copy(const Orv::Object *from, Orv::CopyType type) {
    CharWeightable::Copy(from, type);
    if (const CharDriver *d = dynamic_cast<const CharDriver *>(from)) {
        // Assigned directly instead of through the setters, so the bones are synced once, at the
        // end. Playing entries are not copied; Transfer does that.
        mBones = d->mBones.Ptr();
        mClips = (CharClipSet *)d->mClips;
        mRealign = d->mRealign;
        mBeatScale = d->mBeatScale;
    }
    SyncBones();
}
