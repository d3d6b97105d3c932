#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

// The facial animation kit, by the kit's own names: start-up, counted allocation, names, memory
// archives, actors with their face graph, master bone list, registers and animations, and actor
// instances that play an animation and tick the face graph. Face graphs ("FKGF") and animations
// ("FKAN") are small little-endian files of our own. The kit keeps no time of its own: an
// instance is brought to the times its caller passes to Tick.
//
// A call out of order (any call before FxSDKStartup, active poses read outside a frame or
// before Link, a frame begun twice) is a fault that names the call; the call then does nothing.
namespace OC3Ent {
namespace Face {

typedef int32_t FxInt32;
typedef uint32_t FxUInt32;
typedef uint8_t FxByte;
typedef size_t FxSize;
typedef float FxReal;
typedef double FxDReal;

// The kit's allocation hooks; null takes the kit's own.
struct FxMemoryAllocationPolicy;

// Starts the kit; before any other call into it, once. False when it was started already.
bool FxSDKStartup(const FxMemoryAllocationPolicy *policy = nullptr);
bool FxSDKIsStarted();

// Every block of the kit's objects, counted. FxFree takes what FxAllocate gave, or null.
void *FxAllocate(FxSize bytes);
void FxFree(void *block);

// Kit objects live in the kit's allocator: new and delete on them go through FxAllocate and
// FxFree.
struct FxUseAllocator {
    static void *operator new(size_t bytes) { return FxAllocate(bytes); }
    static void operator delete(void *block) { FxFree(block); }
};

// A standard container's allocator over the kit's.
template <class T> struct FxStlAllocator {
    typedef T value_type;
    FxStlAllocator() = default;
    template <class U> FxStlAllocator(const FxStlAllocator<U> &) {}
    T *allocate(size_t n) {
        T *p = static_cast<T *>(FxAllocate(n * sizeof(T)));
        if (!p) throw std::bad_alloc();
        return p;
    }
    void deallocate(T *p, size_t) { FxFree(p); }
    template <class U> bool operator==(const FxStlAllocator<U> &) const { return true; }
    template <class U> bool operator!=(const FxStlAllocator<U> &) const { return false; }
};

template <class T> using FxArray = std::vector<T, FxStlAllocator<T>>;

// Text whose storage the kit allocates.
class FxString {
public:
    FxString() {}
    FxString(const char *text);
    FxString(const FxString &other) : FxString(other.GetData()) {}
    FxString &operator=(const FxString &other);
    ~FxString();
    const char *GetData() const { return mData ? mData : ""; }
    FxSize Length() const { return mLength; }

private:
    char *mData = nullptr;
    FxSize mLength = 0;
};

// An interned name: names compare by their text. The null name is the empty text.
class FxName {
public:
    FxName() : mIndex(0) {}
    FxName(const char *text);
    FxName(const FxString &text) : FxName(text.GetData()) {}
    bool operator==(const FxName &o) const { return mIndex == o.mIndex; }
    bool operator!=(const FxName &o) const { return mIndex != o.mIndex; }
    const char *GetAsCstr() const;
    FxString GetAsString() const { return FxString(GetAsCstr()); }
    bool IsNull() const { return mIndex == 0; }

    static const FxName NullName;

private:
    FxUInt32 mIndex;
};

struct FxVec3 {
    FxVec3() {}
    FxVec3(FxReal x_, FxReal y_, FxReal z_) : x(x_), y(y_), z(z_) {}
    FxReal x = 0, y = 0, z = 0;
};

// Stored w first.
struct FxQuat {
    FxQuat() {}
    FxQuat(FxReal w_, FxReal x_, FxReal y_, FxReal z_) : w(w_), x(x_), y(y_), z(z_) {}
    FxReal w = 1, x = 0, y = 0, z = 0;
};

class FxBone {
public:
    FxBone() {}
    void SetName(const FxName &name) { mName = name; }
    void SetPos(const FxVec3 &pos) { mPos = pos; }
    void SetRot(const FxQuat &rot) { mRot = rot; }
    const FxName &GetName() const { return mName; }
    const FxVec3 &GetPos() const { return mPos; }
    const FxQuat &GetRot() const { return mRot; }

private:
    FxName mName;
    FxVec3 mPos;
    FxQuat mRot;
};

// Reads a kit file held in memory: a copy of the bytes, kept by the archive that opens it.
class FxArchiveStore : public FxUseAllocator {
public:
    virtual ~FxArchiveStore() {}
    virtual const FxByte *GetData() const = 0;
    virtual FxSize GetSize() const = 0;
};

class FxArchiveStoreMemory : public FxArchiveStore {
public:
    static FxArchiveStoreMemory *Create(const FxByte *data, FxSize size);
    ~FxArchiveStoreMemory() override;
    const FxByte *GetData() const override { return mData; }
    FxSize GetSize() const override { return mSize; }

private:
    FxArchiveStoreMemory() {}
    FxByte *mData = nullptr;
    FxSize mSize = 0;
};

struct FxArchiveContent;

// One kit file read whole when the archive opens; IsValid tells whether it was a kit file the
// kit accepts (magic, version, length, counts, names, nodes, links and key times). The archive
// owns its store.
class FxArchive {
public:
    enum FxArchiveMode { AM_Load = 0, AM_Save = 1 };
    enum FxArchiveByteOrder { ABO_Default = 0 };
    FxArchive(FxArchiveStore *store, FxArchiveMode mode, FxArchiveByteOrder order = ABO_Default);
    ~FxArchive();
    FxArchive(const FxArchive &) = delete;
    FxArchive &operator=(const FxArchive &) = delete;
    bool IsValid() const;
    // Why the file was refused; empty when it was not.
    const char *GetError() const;
    const FxArchiveContent *Content() const { return mContent; }

private:
    FxArchiveStore *mStore;
    FxArchiveContent *mContent;
};

class FxFaceGraphNode : public FxUseAllocator {
public:
    enum Kind { kCombiner = 0, kBonePose = 1 };
    virtual ~FxFaceGraphNode() {}
    virtual Kind GetKind() const = 0;
    void SetName(const FxName &name) { mName = name; }
    const FxName &GetName() const { return mName; }
    void SetMin(FxReal v) { mMin = v; }
    void SetMax(FxReal v) { mMax = v; }
    FxReal GetMin() const { return mMin; }
    FxReal GetMax() const { return mMax; }
    // The value of the last tick of an instance of the node's actor.
    FxReal GetValue() const { return mValue; }
    void SetValue(FxReal v) { mValue = v; }

private:
    FxName mName;
    FxReal mMin = 0;
    FxReal mMax = 1;
    FxReal mValue = 0;
};

class FxCombinerNode : public FxFaceGraphNode {
public:
    Kind GetKind() const override { return kCombiner; }
};

// A pose of bones, and the value its owner keeps with it (none until set).
class FxBonePoseNode : public FxFaceGraphNode {
public:
    Kind GetKind() const override { return kBonePose; }
    void AddBone(const FxBone &bone) { mBones.push_back(bone); }
    FxSize GetNumBones() const { return mBones.size(); }
    const FxBone &GetBone(FxSize i) const { return mBones[i]; }
    void RemoveBone(FxSize index);
    void SetClientValue(FxUInt32 v) {
        mClientValue = v;
        mHasClientValue = true;
    }
    bool HasClientValue() const { return mHasClientValue; }
    FxUInt32 GetClientValue() const { return mClientValue; }

private:
    FxArray<FxBone> mBones;
    FxUInt32 mClientValue = 0;
    bool mHasClientValue = false;
};

struct FxFaceGraphLink {
    FxSize from;
    FxSize to;
    FxReal slope;
    FxReal offset;
};

// Nodes (owned, deleted with the graph) and links between them, with the order in which a tick
// works them out: every node after the nodes it reads.
class FxFaceGraph {
public:
    FxFaceGraph() {}
    virtual ~FxFaceGraph();
    FxFaceGraph(const FxFaceGraph &) = delete;
    FxFaceGraph &operator=(const FxFaceGraph &) = delete;
    // The graph of a valid face-graph archive replaces this one; any other archive leaves it
    // empty.
    virtual void Serialize(FxArchive &archive);
    FxFaceGraphNode *FindNode(const FxName &name) const;
    // Takes a node made with new; false (and the node deleted) when the name is taken already.
    bool AddNode(FxFaceGraphNode *node);
    FxSize GetNumNodes() const { return mNodes.size(); }
    FxFaceGraphNode *GetNode(FxSize i) const { return mNodes[i]; }
    FxSize GetNumLinks() const { return mLinks.size(); }
    const FxFaceGraphLink &GetLink(FxSize i) const { return mLinks[i]; }
    // Node indices, each after those its links read.
    const FxArray<FxSize> &GetOrder() const { return mOrder; }
    void Clear();

private:
    friend class FxMasterBoneList;
    FxArray<FxFaceGraphNode *> mNodes;
    FxArray<FxFaceGraphLink> mLinks;
    FxArray<FxSize> mOrder;
    // Counts the changes that delete nodes, so a list linked before one knows.
    unsigned mGeneration = 0;
};

class FxMasterBoneList {
public:
    struct ActivePose {
        FxBonePoseNode *node;
        FxReal weight;
    };
    void Clear();
    void AddRefBone(const FxBone &bone);
    FxSize GetNumRefBones() const { return mBones.size(); }
    const FxBone &GetRefBone(FxSize i) const { return mBones[i]; }
    void SetRefBoneClientIndex(FxSize i, FxInt32 index);
    FxInt32 GetRefBoneClientIndex(FxSize i) const;
    // Takes the graph's bone-pose nodes as the poses GetActivePoses reports.
    void Link(const FxFaceGraph &graph);
    bool IsLinked() const { return mLinked; }
    // Appends every linked pose whose value is not 0, in node order; only inside an instance's
    // frame (BeginFrame to EndFrame).
    void GetActivePoses(FxArray<ActivePose> &poses) const;

private:
    friend class FxActorInstance;
    FxArray<FxBone> mBones;
    FxArray<FxInt32> mClientIndices;
    FxArray<FxBonePoseNode *> mPoses;
    const FxFaceGraph *mGraph = nullptr;
    unsigned mGraphGeneration = 0;
    bool mLinked = false;
    int mFrames = 0;
};

struct FxAnimKey {
    FxReal time;
    FxReal value;
};

struct FxAnimCurve {
    enum Interp { kHold = 0, kLinear = 1 };
    FxName node;
    Interp interp = kHold;
    FxArray<FxAnimKey> keys;
    // The curve at `t`: a hold curve the last key at or before t, a linear one the line between
    // the keys around t; either the first key before it and the last after it; 0 without keys.
    FxReal Evaluate(FxReal t) const;
};

// A facial animation: its name, its span in song seconds and its curves.
class FxAnim : public FxUseAllocator {
public:
    FxAnim() {}
    virtual ~FxAnim() {}
    // The animation of a valid animation archive; any other archive leaves it empty and
    // unnamed.
    virtual void Serialize(FxArchive &archive);
    const FxName &GetName() const { return mName; }
    FxReal GetStartTime() const { return mStart; }
    FxReal GetEndTime() const { return mEnd; }
    FxSize GetNumCurves() const { return mCurves.size(); }
    const FxAnimCurve &GetCurve(FxSize i) const { return mCurves[i]; }

private:
    FxName mName;
    FxReal mStart = 0;
    FxReal mEnd = 0;
    FxArray<FxAnimCurve> mCurves;
};

struct FxAnimGroup {
    static const FxName Default;
};

class FxActor : public FxUseAllocator {
public:
    FxActor();
    virtual ~FxActor();
    FxActor(const FxActor &) = delete;
    FxActor &operator=(const FxActor &) = delete;
    FxFaceGraph &GetFaceGraph() { return mFaceGraph; }
    FxMasterBoneList &GetMasterBoneList() { return mBones; }
    // Registers a name; false when it was already.
    bool AddRegister(const FxName &name);
    FxSize GetNumRegisters() const { return mRegisters.size(); }
    const FxName &GetRegister(FxSize i) const { return mRegisters[i]; }
    // Keeps a copy; one of the same name in the group is replaced.
    void AddAnim(const FxName &group, const FxAnim &anim);
    const FxAnim *FindAnim(const FxName &group, const FxName &name) const;
    FxSize GetNumAnims() const { return mAnims.size(); }

private:
    struct Anim {
        FxName group;
        FxAnim *anim;
    };
    FxFaceGraph mFaceGraph;
    FxMasterBoneList mBones;
    FxArray<FxName> mRegisters;
    FxArray<Anim> mAnims;
};

class FxActorInstance;

class FxAnimPlayer {
public:
    // Starts the named animation of the group; false when the actor has none.
    bool Play(const FxName &anim, const FxName &group);
    void Stop() { mAnim = nullptr; }
    bool IsPlaying() const { return mAnim != nullptr; }
    const FxAnim *GetCurrentAnim() const { return mAnim; }

private:
    friend class FxActorInstance;
    explicit FxAnimPlayer(FxActorInstance &inst) : mInst(inst) {}
    FxActorInstance &mInst;
    const FxAnim *mAnim = nullptr;
};

enum FxRegisterOp { RO_Add = 0, RO_Multiply = 1, RO_Replace = 2 };

// One actor's animation in play. Tick(app, t) works the face graph out at song time t:
//   1. every node starts from the playing animation's curves sampled at t (0 without one; an
//      animation stops once t passes its end);
//   2. in dependency order, a node adds slope x source + offset for each link into it, then its
//      register (if set) applies its value by its operation (add, multiply, replace), then the
//      value is clamped to the node's minimum and maximum;
// Registers keep their value from tick to tick. The results are the nodes' values, and the
// linked bone-pose nodes whose value is not 0 are the frame's active poses.
class FxActorInstance : public FxUseAllocator {
public:
    explicit FxActorInstance(FxActor *actor);
    virtual ~FxActorInstance();
    FxActorInstance(const FxActorInstance &) = delete;
    FxActorInstance &operator=(const FxActorInstance &) = delete;
    FxActor *GetActor() const { return mActor; }
    FxAnimPlayer &GetAnimPlayer() { return mPlayer; }
    // False when the actor has no such register or the operation is none of the three. The
    // value takes part from the next tick on, whatever the blend time.
    bool SetRegister(const FxName &name, FxReal value, FxRegisterOp op, FxReal blendTime);
    // A register's value as set (0 when never set).
    FxReal GetRegister(const FxName &name) const;
    virtual void Tick(FxDReal appTime, FxReal audioTime);
    virtual void BeginFrame();
    virtual void EndFrame();

private:
    friend class FxAnimPlayer;
    struct Register {
        FxName name;
        FxReal value;
        FxRegisterOp op;
    };
    FxActor *mActor;
    FxAnimPlayer mPlayer;
    FxArray<Register> mRegisters;
    FxArray<FxReal> mValues;
    bool mInFrame = false;
};

} // namespace Face
} // namespace OC3Ent
