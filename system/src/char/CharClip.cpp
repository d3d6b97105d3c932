/*
 * Holds what a clip knows apart from its pose data: frame range, flags, script events and the
 * transitions to other clips. Transitions are kept per target as nodes in leave order, and
 * FindNode picks a stored node by play mode or computes one when none is stored. Events keep both
 * their source text and the parsed, reference-counted command; the text is what gets saved and the
 * command is what runs. Save and Load must walk the same fields in the same order, with the
 * revision number deciding which fields an older record has. Property access goes mostly through
 * the setters, so an edit marks the clip dirty.
 */
#include "char/CharClip.h"
#include "char/CharClipSet.h"
#include "char/CharDriver.h"
#include "char/CharWalk.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "obj/ObjectDir.h"
#include "obj/PropSyncRefs.h"
#include "obj/PropSync_p.h"
#include "os/Debug.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cmath>
#include <cstring>

CharClip::GroupHasFunc *CharClip::sGroupHas = nullptr;

// Copies share one parsed command rather than parsing the text again, so each event holding it
// owns a reference.
CharClip::Event::Event(const Event &e) : mText(e.mText), mCommand(e.mCommand) {
    if (mCommand) mCommand->AddRef();
}

CharClip::Event &CharClip::Event::operator=(const Event &e) {
    if (&e == this) return *this;
    // The new reference is taken before the old one is dropped: when both events share the same
    // command, releasing first could free it while it is still needed.
    if (e.mCommand) e.mCommand->AddRef();
    if (mCommand) mCommand->Release();
    mText = e.mText;
    mCommand = e.mCommand;
    return *this;
}

CharClip::Event::~Event() {
    if (mCommand) mCommand->Release();
}

// The old command goes first, so null or empty text leaves the event empty. Text that fails to
// parse is reported and clears both fields, which keeps text and command in step.
void CharClip::Event::SetCommand(const char *text) {
    if (mCommand) mCommand->Release();
    mCommand = nullptr;
    mText = text ? text : "";
    if (mText.empty()) return;
    // The braces go on a copy used for parsing: "foo" is parsed as "{foo}", while Text() still
    // answers "foo" and that is what is saved.
    std::string braced = mText.c_str();
    if (braced[0] != '{') braced.insert(0, "{");
    if (braced.back() != '}') braced += "}";
    std::string err;
    DataArray *parsed = nullptr;
    if (!DebugTry([&] { parsed = DataReadString(braced.c_str()); }, &err) || !parsed) {
        TheDebug.Notify(err.c_str());
        mText = "";
        return;
    }
    // The reference that came with the parsed array is taken over here without an AddRef;
    // SetCommand or the destructor releases it.
    mCommand = parsed;
}

void CharClip::Event::Execute(Orv::Object *self, Orv::Object *character) const {
    if (!mCommand) return;
    static Symbol dude("dude");
    DataNode *var = DataVariable(dude);
    // The previous value is kept as a copy, so when one event's command sets off another event,
    // the outer command finds its own character in the variable again afterwards.
    DataNode old = *var;
    *var = DataNode(character);
    // Restored however the command ends.
    struct Restore {
        DataNode *var;
        DataNode &old;
        ~Restore() { *var = old; }
    } restore{var, old};
    mCommand->ExecuteScript(0, self, nullptr, 0);
}

CharClip::CharClip()
    : mTransitions(this), mStartFrame(0), mEndFrame(0), mFramesPerSec(1.0f), mFlags(0), mPlayFlags(-1), mSize(0),
      mBlendWidth(-1.0f), mRange(0), mRelative(false), mDirty(true) {}

CharClip::~CharClip() {
    // Entries playing the clip go first, their exit events run while it is whole.
    CharDriver::ClipGoneEverywhere(this);
    CharWalk::ClipGoneEverywhere(this);
    // The set's lists are left while this is still a clip: by the time the directory hears of
    // it, it no longer is one.
    if (CharClipSet *set = GetCharClipSet()) set->RemoveClip(this);
    mTransitions.clear();
}

// Each target costs a fixed 28 plus 8 for each node, the size of its two floats. Two targets with
// 3 and 0 nodes give 28 + 24 + 28 = 80.
int CharClip::AllocSize() {
    int size = 0;
    for (const NodeDesc &d : mTransitions) size += 28 + 8 * (int)d.mNodes.size();
    return size;
}

// Storing an equal value leaves mDirty alone, so writing back what was read does not make the clip
// count as changed.
#define ORV_CLIP_SETTER(name, type, field)                                                                             \
    void CharClip::name(type v) {                                                                                      \
        if (field != v) {                                                                                              \
            field = v;                                                                                                 \
            mDirty = true;                                                                                             \
        }                                                                                                              \
    }
ORV_CLIP_SETTER(SetStart, float, mStartFrame)
ORV_CLIP_SETTER(SetEnd, float, mEndFrame)
ORV_CLIP_SETTER(SetFramesPerSec, float, mFramesPerSec)
ORV_CLIP_SETTER(SetBlendWidth, float, mBlendWidth)
ORV_CLIP_SETTER(SetFlags, int, mFlags)
ORV_CLIP_SETTER(SetPlayFlags, int, mPlayFlags)
#undef ORV_CLIP_SETTER

namespace {

// What a group or an object named by a pattern says of the clip.
bool MatchObject(Orv::Object *o, CharClip *clip) {
    // A group is recognised by its class name and asked through sGroupHas; until that hook is set,
    // a group matches no clip. Anything else matches by being the clip itself.
    if (!o) return false;
    static Symbol group("CharClipGroup");
    if (o->ClassName() == group) return CharClip::sGroupHas && CharClip::sGroupHas(o, clip);
    return o == clip;
}

}

// The pattern's type picks the test. Variables, commands and properties are evaluated and the
// result is matched again, so they may yield any of the other kinds, including a nested array.
bool CharClip::Match(const DataNode &pattern) {
    switch (pattern.Type()) {
    case kDataInt:
        // Every bit of the pattern must be set in the clip: flags 6 match pattern 2 but not 3,
        // since 6 & 3 is 2. Pattern 0 matches every clip.
        return (mFlags & pattern.Int()) == pattern.Int();
    case kDataVar:
    case kDataCommand:
    case kDataProperty:
        return Match(pattern.Evaluate());
    case kDataObject:
        return MatchObject(pattern.GetObj(), this);
    case kDataSymbol:
    case kDataString: {
        // The clip's set is the directory it lives in.
        ObjectDir *set = Dir();
        return set && MatchObject(set->FindObject(pattern.Str(), false), this);
    }
    // An array is an "or" of its elements; an empty one matches nothing.
    case kDataArray: {
        DataArray *a = pattern.Array();
        for (int i = 0; a && i < a->Size(); i++) {
            if (Match(a->Node(i))) return true;
        }
        return false;
    }
    default:
        ORV_FAIL("Unknown match type");
        return false;
    }
}

// The cast gives null both when the clip has no directory and when the directory is not a clip
// set.
CharClipSet *CharClip::GetCharClipSet() { return dynamic_cast<CharClipSet *>(Dir()); }

// Membership is not stored in the clip: it is found by looking for a group among the owners of the
// references to it.
bool CharClip::InGroup() {
    static Symbol group("CharClipGroup");
    for (ObjRef *r : Refs()) {
        Orv::Object *owner = r->RefOwner();
        if (owner && owner->ClassName() == group) return true;
    }
    return false;
}

const std::vector<CharGraphNode> &CharClip::FindNodes(CharClip *target) {
    // Returning a shared empty list lets callers iterate without a null check when there is no
    // transition to the target.
    static const std::vector<CharGraphNode> sNone;
    for (const NodeDesc &d : mTransitions) {
        if (d.mClip.Ptr() == target) return d.mNodes;
    }
    return sNone;
}

// Relies on the nodes being in leave order, so the first hit is the earliest leave point not
// before frame. With nodes at 4, 8 and 12, frame 5 gives 8.
const CharGraphNode *CharClip::FindFirstNode(CharClip *target, float frame) {
    const std::vector<CharGraphNode> &nodes = FindNodes(target);
    for (const CharGraphNode &n : nodes) {
        if (n.curBeat >= frame) return &n;
    }
    return nullptr;
}

// Scans from the end, so the latest leave point wins if it has not passed. With nodes at 4, 8 and
// 12, frame 5 gives 12 and frame 13 gives null.
const CharGraphNode *CharClip::FindLastNode(CharClip *target, float frame) {
    const std::vector<CharGraphNode> &nodes = FindNodes(target);
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        if (it->curBeat >= frame) return &*it;
    }
    return nullptr;
}

// Answers where to leave this clip and where to enter the target. A stored node is returned as it
// is; without one, the target is entered at its start, shifted to fit its beat alignment.
CharGraphNode CharClip::FindNode(CharClip *target, float frame, int mode) {
    const CharGraphNode *stored = nullptr;
    int blend = mode & kPlayBlendMask;
    switch (blend) {
    case kPlayCut:
        // A cut leaves at once and returns early, so neither stored nodes nor beat alignment can
        // move it.
        return CharGraphNode{frame, target ? target->mStartFrame : 0};
    case kPlayAtFirstNode:
        stored = FindFirstNode(target, frame);
        break;
    case kPlayAtLastNode:
        stored = FindLastNode(target, frame);
        break;
    case 0:
    case kPlayNow:
    case kPlayNowStarted:
        break;
    default:
        TheDebug.Notify(MakeString("Unknown mode flags %x, default to kPlayNow", mode));
        break;
    }
    if (stored) return *stored;
    CharGraphNode n{frame, target ? target->mStartFrame : 0};
    if (!target) return n;
    // With no stored node, the leave point is half the target's blend width before this clip's
    // end, but not earlier than frame. End 20, width 2 and frame 15 give 19.
    if (blend == kPlayAtLastNode) n.curBeat = std::max(frame, mEndFrame - target->mBlendWidth * 0.5f);
    int period = target->BeatAlignPeriod();
    // Moves the entry so that both beats have the same remainder by the period. Leaving at 10 with
    // period 4 gives remainder 2: a target start of 1 becomes 2, and a start of 3 becomes 2 and
    // then 6.
    if (period > 0) {
        float p = (float)period;
        float a = std::fmod(n.curBeat, p), b = std::fmod(n.nextBeat, p);
        // fmod keeps the sign of its first argument, so negative beats are brought into the range
        // from 0 to the period before comparing.
        if (a < 0) a += p;
        if (b < 0) b += p;
        float d = a - b;
        n.nextBeat += d;
        // A backward shift would enter before the target's start, so one period is added; the
        // remainder stays the same.
        if (d < 0) n.nextBeat += p;
    }
    return n;
}

// Finds the target's entry or appends an empty one. The pointer leads into mTransitions, so do not
// hold it across a call that adds or removes entries.
CharClip::NodeDesc *CharClip::GetNodeDesc(CharClip *target) {
    for (NodeDesc &d : mTransitions) {
        if (d.mClip.Ptr() == target) return &d;
    }
    mTransitions.push_back(NodeDesc(this));
    mTransitions.back().mClip = target;
    return &mTransitions.back();
}

void CharClip::RemoveNodeDesc(CharClip *target) {
    for (auto it = mTransitions.begin(); it != mTransitions.end(); ++it) {
        if (it->mClip.Ptr() == target) {
            mTransitions.erase(it);
            return;
        }
    }
}

void CharClip::AddNode(NodeDesc *desc, float leave, float enter) {
    if (!desc) return;
    // Inserting at the upper bound keeps the leave order the searches rely on, and places a node
    // after those with the same leave frame.
    auto it = std::upper_bound(desc->mNodes.begin(), desc->mNodes.end(), leave,
                               [](float f, const CharGraphNode &n) { return f < n.curBeat; });
    desc->mNodes.insert(it, CharGraphNode{leave, enter});
}

void CharClip::SortByFrame() {
    // The sort is stable, so events on the same frame keep their relative order.
    std::stable_sort(mFrameEvents.begin(), mFrameEvents.end(),
                     [](const FrameEvent &a, const FrameEvent &b) { return a.mFrame < b.mFrame; });
}

// Gathers locked clips at the tail, locks enough others to reach remaining, and deletes the front.
// With 5 clips, 1 locked and remaining 3, two more are locked and two deleted. Locked clips
// survive even when they outnumber remaining. The array comes back reordered, its front entries
// pointing at deleted clips.
void CharClip::LockAndDelete(CharClip **clips, int count, int remaining) {
    ORV_ASSERT_MSG(remaining >= 0, "remaining >= 0");
    if (remaining < 0) remaining = 0;
    if (!clips || count <= 0) return;
    int keep = std::min(count, remaining);
    int n = count;
    for (int i = 0; i < n;) {
        if (clips[i] && (clips[i]->mPlayFlags & kPlayLocked)) {
            // i does not advance here, because the clip swapped in from the tail has not been
            // tested yet.
            std::swap(clips[i], clips[n - 1]);
            n--;
            keep--;
        } else {
            i++;
        }
    }
    if (keep > 0) {
        for (int i = n - keep; i < n; i++) {
            // The lock is part of the play flags, so it is saved with the clip and a later call
            // will keep these clips first.
            if (clips[i]) clips[i]->SetPlayFlags(clips[i]->mPlayFlags | kPlayLocked);
        }
        n -= keep;
    }
    for (int i = n - 1; i >= 0; i--) delete clips[i];
}

void CharClip::Replace(Orv::Object *from, Orv::Object *to) {
    Orv::Object::Replace(from, to);
    for (auto it = mTransitions.begin(); it != mTransitions.end(); ++it) {
        // The entry keeps its nodes when it is pointed at the new clip. If the replacement is null
        // or not a clip, the whole entry goes, and returning at once avoids using the erased
        // iterator.
        if (it->mClip.Target() != from) continue;
        it->mClip = to ? dynamic_cast<CharClip *>(to) : nullptr;
        if (!it->mClip.Ptr()) mTransitions.erase(it);
        return;
    }
}

DataNode CharClip::Handle(DataArray *msg, bool warn) {
    static Symbol in_group("in_group");
    if (msg->Sym(1) == in_group) return DataNode(InGroup() ? 1 : 0);
    // The base class is asked without a warning, so that an unknown message is reported once,
    // below, as the caller's warn asks.
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

namespace {

bool SyncCommand(CharClip::Event &e, DataNode &val, DataArray *path, int i, PropOp op) {
    // A command is a single value, so a path with further keys is refused.
    if (i != path->Size()) return false;
    if (op == kPropGet) {
        val = DataNode(e.Text());
        return true;
    }
    if (op == kPropSet || op == kPropInsert) {
        // A value that is neither string nor symbol clears the command.
        e.SetCommand(val.Type() == kDataString || val.Type() == kDataSymbol ? val.Str() : "");
        return true;
    }
    return false;
}

}

bool PropSync(CharClip::FrameEvent &e, DataNode &val, DataArray *path, int i, PropOp op) {
    static Symbol frame("frame"), event("event");
    // A path ending at the event itself is accepted with val untouched; the values lie one key
    // further.
    if (i == path->Size()) return true;
    Symbol key = path->Sym(i++);
    if (key == frame) return PropSync(e.mFrame, val, path, i, op);
    if (key == event) return SyncCommand(e, val, path, i, op);
    return false;
}

bool CharClip::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol start_frame("start_frame"), end_frame("end_frame"), frames_per_sec("frames_per_sec"),
        blend_width("blend_width"), length("length"), samples_per_sec("samples_per_sec"),
        length_seconds("length_seconds"), flags("flags"), default_blend("default_blend"), default_loop("default_loop"),
        beat_align("beat_align"), range("range"), relative("relative"), enter_event("enter_event"),
        exit_event("exit_event"), events("events"), dirty("dirty"), size("size");
    Symbol name = path->Sym(0);
    bool set = op == kPropSet;
    // Writing a derived or internal value is accepted and ignored, so the caller sees the property
    // as handled.
    auto readOnly = [&](const DataNode &v) {
        if (op == kPropGet) val = v;
        return true;
    };
    // Writes go through the setter, which keeps the dirty mark right; operations other than get
    // and set do nothing.
    auto syncFloat = [&](float field, void (CharClip::*setter)(float)) {
        if (op == kPropGet) {
            val = DataNode(field);
        } else if (set) {
            (this->*setter)(val.Float());
        }
        return true;
    };
    auto syncInt = [&](int field, void (CharClip::*setter)(int)) {
        if (op == kPropGet) {
            val = DataNode(field);
        } else if (set) {
            (this->*setter)(val.Int());
        }
        return true;
    };
    if (name == start_frame) return syncFloat(mStartFrame, &CharClip::SetStart);
    if (name == end_frame) return syncFloat(mEndFrame, &CharClip::SetEnd);
    if (name == frames_per_sec) return syncFloat(mFramesPerSec, &CharClip::SetFramesPerSec);
    if (name == blend_width) return syncFloat(mBlendWidth, &CharClip::SetBlendWidth);
    if (name == length) return readOnly(DataNode(mEndFrame - mStartFrame));
    if (name == samples_per_sec) return readOnly(DataNode(SamplesPerSec()));
    if (name == length_seconds) return readOnly(DataNode((mEndFrame - mStartFrame) / mFramesPerSec));
    if (name == flags) return syncInt(mFlags, &CharClip::SetFlags);
    if (name == default_blend) return syncInt(mPlayFlags & kPlayBlendMask, &CharClip::SetDefaultBlend);
    if (name == default_loop) return syncInt(mPlayFlags & kPlayLoopMask, &CharClip::SetDefaultLoop);
    // These three values are the flag bits in place, not shifted down: a beat-align period of 4
    // alone reads as 4 << 12, or 16384.
    if (name == beat_align) return syncInt(mPlayFlags & kPlayBeatAlignMask, &CharClip::SetBeatAlignMode);
    if (name == range) return PropSync(mRange, val, path, 1, op);
    if (name == relative) {
        if (op == kPropGet) {
            val = DataNode(mRelative ? 1 : 0);
        } else if (set) {
            // The concrete clip does the change, since it affects the pose data; zero and negative
            // values count as false.
            SetRelative(val.Int() > 0);
        }
        return true;
    }
    if (name == enter_event) return SyncCommand(mEnterEvent, val, path, 1, op);
    if (name == exit_event) return SyncCommand(mExitEvent, val, path, 1, op);
    if (name == events) return PropSync(mFrameEvents, val, path, 1, op);
    if (name == dirty) return readOnly(DataNode(mDirty ? 1 : 0));
    if (name == size) return readOnly(DataNode(mSize));
    return Orv::Object::SyncProperty(path, val, op);
}

void CharClip::Save(BinStream &s) {
    s << CLIP_REV;
    Orv::Object::Save(s);
    s << mStartFrame << mEndFrame << mFramesPerSec << mFlags << mPlayFlags << mBlendWidth << mRange << mRelative;
    s << (int)mTransitions.size();
    for (const NodeDesc &d : mTransitions) {
        ORV_ASSERT_MSG(d.mClip.Ptr(), "mPtr");
        // Targets are stored by name, which LoadClip looks up in the clip's directory.
        s << (d.mClip.Ptr() ? d.mClip->Name() : "");
        s << (int)d.mNodes.size();
        for (const CharGraphNode &n : d.mNodes) s << n.curBeat << n.nextBeat;
    }
    s << mEnterEvent.Text() << mExitEvent.Text();
    // Saving sorts the live list too, so indices into the frame events may change here.
    SortByFrame();
    s << (int)mFrameEvents.size();
    for (const FrameEvent &e : mFrameEvents) s << e.mFrame << e.Text();
}

void CharClip::Load(BinStream &s) { LoadClip(s); }

bool CharClip::LoadClip(BinStream &s) {
    int rev = 0;
    s >> rev;
    if (!ORV_CHECK_MSG(rev > 1, "gVer > 1")) return false;
    Orv::Object::Load(s);
    s >> mStartFrame >> mEndFrame >> mFramesPerSec >> mFlags >> mPlayFlags >> mBlendWidth;
    // Fields added by later revisions are reset first, so an older record does not leave values
    // from an earlier load.
    mRange = 0;
    if (rev >= 4) s >> mRange;
    mRelative = false;
    if (rev >= 5) s >> mRelative;
    mTransitions.clear();
    int entries = ReadCount(s);
    for (int i = 0; i < entries && !s.Fail(); i++) {
        char name[256];
        s.ReadString(name, sizeof(name));
        // A target not found in the directory loses its transition.
        CharClip *target = Dir() ? Dir()->Find<CharClip>(name, false) : nullptr;
        int nodes = ReadCount(s);
        NodeDesc *d = nullptr;
        if (target) {
            mTransitions.push_back(NodeDesc(this));
            d = &mTransitions.back();
            d->mClip = target;
            d->mNodes.reserve(nodes);
        }
        // The nodes are read even without a target, because the stream must advance past them to
        // reach the next entry.
        for (int j = 0; j < nodes && !s.Fail(); j++) {
            CharGraphNode n;
            s >> n.curBeat >> n.nextBeat;
            if (d) d->mNodes.push_back(n);
        }
    }
    // Records before revision 3 carry an extra list of strings here, which is read and dropped to
    // reach the events.
    if (rev < 3) {
        int old = ReadCount(s);
        for (int i = 0; i < old && !s.Fail(); i++) {
            String discard;
            s >> discard;
        }
    }
    String text;
    s >> text;
    mEnterEvent.SetCommand(text.c_str());
    s >> text;
    mExitEvent.SetCommand(text.c_str());
    int events = ReadCount(s);
    mFrameEvents.clear();
    for (int i = 0; i < events && !s.Fail(); i++) {
        FrameEvent e;
        s >> e.mFrame >> text;
        e.SetCommand(text.c_str());
        mFrameEvents.push_back(e);
    }
    mDirty = false;
    return !s.Fail();
}

void CharClip::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    const CharClip *c = dynamic_cast<const CharClip *>(from);
    if (c) {
        mStartFrame = c->mStartFrame;
        mEndFrame = c->mEndFrame;
        mFramesPerSec = c->mFramesPerSec;
        // A merge takes just the frame range and rate, leaving flags, events and blend settings as
        // they were. Transitions are not copied in either case.
        if (type != Orv::kCopyMerge) {
            mFlags = c->mFlags;
            mPlayFlags = c->mPlayFlags;
            mBlendWidth = c->mBlendWidth;
            mEnterEvent = c->mEnterEvent;
            mExitEvent = c->mExitEvent;
            mRange = c->mRange;
            mRelative = c->mRelative;
            mFrameEvents = c->mFrameEvents;
        }
    }
    mDirty = true;
}
