#pragma once
#include "obj/ObjRef_p.h"
#include "obj/ObjVector.h"
#include "obj/Object.h"
#include "utl/Str.h"
#include <list>
#include <vector>

class CharBones;
class CharClipSet;
class DataArray;

// A transition: leave the owning clip at one frame, enter the target at another.
struct CharGraphNode {
    float curBeat;
    float nextBeat;
};

// An animation clip: its frame range and rate, classification flags, how a driver plays it by
// default (its play flags), script events at its start, end and frames, and the transitions
// to each other clip of its set. The pose data belong to the one concrete clip, CharClipSamples.
class CharClip : public virtual Orv::Object {
public:
    static const int CLIP_REV = 5;

    // Play flags: blend mode, loop mode, time base and beat-align period, and the lock.
    enum {
        kPlayNow = 1,
        kPlayCut = 2,
        kPlayAtFirstNode = 3,
        kPlayAtLastNode = 4,
        kPlayNowStarted = 8,
        kPlayBlendMask = 0xF,
        kPlayOnce = 0x10,
        kPlayWrap = 0x20,
        kPlayReplay = 0x30,
        kPlayRequest = 0x40,
        kPlayLoopMask = 0xF0,
        kPlaySeconds = 0x200,
        kPlayHoldFrame = 0x400,
        kPlayBeatAlignMask = 0xF600,
        kPlayLocked = 0x10000,
    };

    // A script command: its text and, when it parsed, the command.
    class Event {
    public:
        Event() : mCommand(nullptr) {}
        Event(const Event &e);
        Event &operator=(const Event &e);
        ~Event();
        void SetCommand(const char *text);
        // Runs the command with self as $this and "dude" set to the character meanwhile.
        void Execute(Orv::Object *self, Orv::Object *character) const;
        const char *Text() const { return mText.c_str(); }
        DataArray *Command() const { return mCommand; }

    private:
        String mText;
        DataArray *mCommand;
    };

    class FrameEvent : public Event {
    public:
        FrameEvent() : mFrame(0) {}
        float mFrame;
    };

    // The transitions to one target clip, by leave frame.
    class NodeDesc {
    public:
        explicit NodeDesc(Orv::Object *owner) : mClip(owner) {}
        ObjOwnerPtr<CharClip> mClip;
        std::vector<CharGraphNode> mNodes;
    };

    CharClip();
    ~CharClip() override;

    // The pose operations, CharClipSamples's.
    virtual void SetRelative(bool b) = 0;
    virtual float SamplesPerSec() = 0;
    virtual void StuffBones(std::list<Symbol> &bones) = 0;
    virtual void StuffBones(CharBones &bones) = 0;
    virtual void ScaleAdd(CharBones &bones, float weight, float frame, float dframe) = 0;
    virtual void ScaleDown(CharBones &bones, float scale) = 0;
    virtual void Rotate(CharBones &bones, float frame) = 0;
    virtual int AllocSize();
    virtual void *GetChannel(Symbol name) = 0;
    virtual void EvaluateChannel(void *out, const void *channel, float frame) = 0;

    // Orv::Object
    void Replace(Orv::Object *from, Orv::Object *to) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;

    float StartFrame() const { return mStartFrame; }
    float EndFrame() const { return mEndFrame; }
    float FramesPerSec() const { return mFramesPerSec; }
    float LengthFrames() const { return mEndFrame - mStartFrame; }
    int Flags() const { return mFlags; }
    int PlayFlags() const { return mPlayFlags; }
    float BlendWidth() const { return mBlendWidth; }
    float Range() const { return mRange; }
    bool Relative() const { return mRelative; }
    bool Dirty() const { return mDirty; }
    // The beat-align period in beats, 0 for none.
    int BeatAlignPeriod() const { return (mPlayFlags >> 12) & 0xF; }
    void SetStart(float f);
    void SetEnd(float f);
    void SetFramesPerSec(float f);
    void SetBlendWidth(float f);
    void SetFlags(int f);
    void SetPlayFlags(int f);
    void SetDefaultBlend(int v) { SetPlayFlags((mPlayFlags & ~kPlayBlendMask) | v); }
    void SetDefaultLoop(int v) { SetPlayFlags((mPlayFlags & ~kPlayLoopMask) | v); }
    void SetBeatAlignMode(int v) { SetPlayFlags((mPlayFlags & ~kPlayBeatAlignMask) | v); }
    void SetRange(float start, float end, float fps) {
        SetStart(start);
        SetEnd(end);
        SetFramesPerSec(fps);
    }
    void SetRangeWidth(float r) { mRange = r; }
    void SetSize(int size) { mSize = size; }

    // The set the clip lives in, or null.
    CharClipSet *GetCharClipSet();
    bool Match(const DataNode &pattern);
    bool InGroup();

    // Transitions.
    const std::vector<CharGraphNode> &FindNodes(CharClip *target);
    const CharGraphNode *FindFirstNode(CharClip *target, float frame);
    const CharGraphNode *FindLastNode(CharClip *target, float frame);
    CharGraphNode FindNode(CharClip *target, float frame, int mode);
    NodeDesc *GetNodeDesc(CharClip *target);
    void RemoveNodeDesc(CharClip *target);
    static void AddNode(NodeDesc *desc, float leave, float enter);
    ObjVector<NodeDesc> &Transitions() { return mTransitions; }

    Event &EnterEvent() { return mEnterEvent; }
    Event &ExitEvent() { return mExitEvent; }
    std::vector<FrameEvent> &FrameEvents() { return mFrameEvents; }
    void SortByFrame();

    // Keeps `remaining` of the clips (locked ones first), deletes the rest.
    static void LockAndDelete(CharClip **clips, int count, int remaining);

    // Whether a clip group holds a clip: given by the clip groups once they exist.
    typedef bool GroupHasFunc(Orv::Object *group, CharClip *clip);
    static GroupHasFunc *sGroupHas;

protected:
    // Load's work: false when the record was refused or ran out.
    bool LoadClip(BinStream &s);

    ObjVector<NodeDesc> mTransitions;
    float mStartFrame;
    float mEndFrame;
    float mFramesPerSec;
    int mFlags;
    int mPlayFlags;
    int mSize;
    float mBlendWidth;
    float mRange;
    bool mRelative;
    Event mEnterEvent;
    Event mExitEvent;
    std::vector<FrameEvent> mFrameEvents;
    bool mDirty;
};
