/*
 * Loads face graphs and animations from memory archives, plays an animation through an actor's
 * graph and reports the bone poses that result. An archive parses its store's bytes at once, and
 * Serialize copies the parsed content into a graph or an animation. Tick then writes a value into
 * every graph node, and the master bone list reads those values between BeginFrame and EndFrame,
 * once Link has collected the pose nodes. One record of start-ups and blocks, one fault handler
 * and one name table are shared by the whole program.
 */
#include "platform/facekit/FaceFx.h"
#include "platform/facekit/FaceFxControl.h"
#include "platform/facekit/FaceFxFiles.h"
#include "platform/facekit/FaceFxLocal.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

FaceFxRecord gRecord;
FaceFxFaultFunc *gFaultHandler = nullptr;

// Each block starts with its size, kept to the alignment of anything the kit stores.
const size_t kBlockHeader = 16;

// Text by index and index by text, kept in step. Both begin with the empty text at 0, so a default
// FxName, FxName("") and a name made from a null pointer are all the null name.
struct NameTable {
    std::vector<std::string> texts{std::string()};
    std::unordered_map<std::string, uint32_t> index{{std::string(), 0u}};
};

// Built on first use and never deleted, so static objects can make names whatever the order of
// initialisation, and names can still be read while statics are destroyed at exit.
NameTable &Names() {
    static NameTable *sTable = new NameTable;
    return *sTable;
}

}

// The reason is cut at 511 characters. The handler's text is a local string, so a handler that
// keeps it must copy it. Without a handler this does not return; with one it may, so callers must
// still leave by themselves.
void FaceFxFault(const char *call, const char *format, ...) {
    char why[512];
    va_list args;
    va_start(args, format);
    vsnprintf(why, sizeof(why), format, args);
    va_end(args);
    std::string text = std::string("FaceFX: ") + call + ": " + why;
    if (gFaultHandler) {
        gFaultHandler(text.c_str());
        return;
    }
    fprintf(stderr, "%s\n", text.c_str());
    abort();
}

// False is seen only when a fault handler returned, and the caller must then do nothing more.
bool FaceFxRequireStarted(const char *call) {
    if (gRecord.startups > 0) return true;
    gRecord.callsBeforeStartup++;
    FaceFxFault(call, "called before FxSDKStartup");
    return false;
}

const FaceFxRecord &FaceFxRecorded() { return gRecord; }

// Block counts survive because blocks given before the reset are still freed through FxFree
// afterwards: with 3 given and 1 freed, LiveBlocks stays 2. The fault handler and the name table
// are left as they are.
void FaceFxReset() {
    FaceFxRecord held = gRecord;
    gRecord = FaceFxRecord();
    gRecord.allocations = held.allocations;
    gRecord.frees = held.frees;
    gRecord.liveBytes = held.liveBytes;
}

FaceFxFaultFunc *FaceFxSetFaultHandler(FaceFxFaultFunc *func) {
    FaceFxFaultFunc *old = gFaultHandler;
    gFaultHandler = func;
    return old;
}

namespace OC3Ent {
namespace Face {

bool FxSDKStartup(const FxMemoryAllocationPolicy *) {
    // Later calls are counted too, so startups can pass 1, but only the first returns true.
    if (gRecord.startups++ > 0) return false;
    return true;
}

bool FxSDKIsStarted() {
    // A query that comes too early is counted like any early call, yet raises no fault.
    if (gRecord.startups == 0) gRecord.callsBeforeStartup++;
    return gRecord.startups > 0;
}

// A block is given even before start-up, so that a program whose fault handler returns goes on.
void *FxAllocate(FxSize bytes) {
    FaceFxRequireStarted("FxAllocate");
    unsigned char *p = static_cast<unsigned char *>(malloc(bytes + kBlockHeader));
    if (!p) return nullptr;
    // The size goes in front of the block so that FxFree can take it off liveBytes.
    // FxAllocate(100) takes 116 bytes, returns the address 16 bytes in and adds 100 to liveBytes.
    memcpy(p, &bytes, sizeof(bytes));
    gRecord.allocations++;
    gRecord.liveBytes += bytes;
    return p + kBlockHeader;
}

// Needs no start-up, so objects can still be destroyed after FaceFxReset. The pointer must be one
// FxAllocate returned, since the 16 bytes before it are read as the header.
void FxFree(void *block) {
    if (!block) return;
    unsigned char *p = static_cast<unsigned char *>(block) - kBlockHeader;
    FxSize bytes;
    memcpy(&bytes, p, sizeof(bytes));
    gRecord.frees++;
    gRecord.liveBytes -= bytes;
    free(p);
}

// Strings ----------------------------------------------------------------------------------

FxString::FxString(const char *text) {
    mLength = text ? strlen(text) : 0;
    // Empty or null text takes no block: mData stays null and GetData gives "" in its place.
    if (!mLength) return;
    mData = static_cast<char *>(FxAllocate(mLength + 1));
    memcpy(mData, text, mLength + 1);
}

FxString &FxString::operator=(const FxString &other) {
    if (this == &other) return *this;
    // The copy is complete before anything here changes; after the swap its destructor frees the
    // old text.
    FxString copy(other.GetData());
    std::swap(mData, copy.mData);
    std::swap(mLength, copy.mLength);
    return *this;
}

FxString::~FxString() { FxFree(mData); }

// Default is interned through Names(), which builds the table if no earlier initialiser did.
const FxName FxName::NullName;
const FxName FxAnimGroup::Default("Default");

// The same text gives the same index for the life of the program, since entries are never removed.
// That is what lets two names be compared by index alone.
FxName::FxName(const char *text) {
    NameTable &t = Names();
    std::string s = text ? text : "";
    auto it = t.index.find(s);
    if (it != t.index.end()) {
        mIndex = it->second;
        return;
    }
    mIndex = (uint32_t)t.texts.size();
    t.texts.push_back(s);
    t.index.emplace(s, mIndex);
}

// The pointer is into the table, which may move its strings when a new name is added; copy the
// text if it must outlast that.
const char *FxName::GetAsCstr() const { return Names().texts[mIndex].c_str(); }

// Archives -----------------------------------------------------------------------------------

FxArchiveStoreMemory *FxArchiveStoreMemory::Create(const FxByte *data, FxSize size) {
    if (!FaceFxRequireStarted("FxArchiveStoreMemory::Create")) return nullptr;
    FxArchiveStoreMemory *store = new FxArchiveStoreMemory;
    // A size of 0 takes no block and leaves GetData null. A null `data` with a size gives a block
    // of zeros.
    if (size) {
        store->mData = static_cast<FxByte *>(FxAllocate(size));
        if (data) memcpy(store->mData, data, size);
        else memset(store->mData, 0, size);
    }
    store->mSize = size;
    return store;
}

FxArchiveStoreMemory::~FxArchiveStoreMemory() { FxFree(mData); }

// Takes over the store on every path, refused ones included, because the destructor deletes it.
// The file is parsed here in full, so Serialize later needs just the content and IsValid can be
// asked right away.
FxArchive::FxArchive(FxArchiveStore *store, FxArchiveMode mode, FxArchiveByteOrder)
    : mStore(store), mContent(new FxArchiveContent) {
    if (!FaceFxRequireStarted("FxArchive")) {
        mContent->error = "the kit was not started";
        return;
    }
    if (mode != AM_Load) {
        FaceFxFault("FxArchive", "only archives that load are kept");
        mContent->error = "not an archive that loads";
        return;
    }
    if (!store) {
        mContent->error = "no store";
        return;
    }
    const uint8_t *data = store->GetData();
    FxSize size = store->GetSize();
    // The kind comes from the first four bytes. An empty store, whose data is null, falls to the
    // default case because FkFileKind looks at the size first.
    switch (FkFileKind(data, size)) {
    case 'g':
        mContent->kind = 'g';
        mContent->valid = FkReadGraph(data, size, mContent->graph, mContent->error);
        break;
    case 'a':
        mContent->kind = 'a';
        mContent->valid = FkReadAnim(data, size, mContent->anim, mContent->error);
        break;
    default:
        mContent->error = "not a face graph or an animation (no \"FKGF\" or \"FKAN\" header)";
        break;
    }
}

FxArchive::~FxArchive() {
    delete mStore;
    delete mContent;
}

bool FxArchive::IsValid() const { return mContent->valid; }

const char *FxArchive::GetError() const { return mContent->error.c_str(); }

// Face graphs --------------------------------------------------------------------------------

void FxBonePoseNode::RemoveBone(FxSize index) {
    if (index >= mBones.size()) {
        FaceFxFault("FxBonePoseNode::RemoveBone", "bone %zu of %zu", index, mBones.size());
        return;
    }
    // Later bones move down by one: after removing bone 1 of 3, the old bone 2 is bone 1. A loop
    // that removes bones must allow for that.
    mBones.erase(mBones.begin() + (ptrdiff_t)index);
}

FxFaceGraph::~FxFaceGraph() { Clear(); }

void FxFaceGraph::Clear() {
    for (FxFaceGraphNode *n : mNodes) delete n;
    mNodes.clear();
    mLinks.clear();
    mOrder.clear();
    // The new generation tells a master bone list that the node pointers it took in Link are gone.
    // Serialize passes here as well, so a graph loaded again must be linked again.
    mGeneration++;
}

void FxFaceGraph::Serialize(FxArchive &archive) {
    if (!FaceFxRequireStarted("FxFaceGraph::Serialize")) return;
    // The old graph is dropped before the archive is looked at, so a refused archive leaves an
    // empty graph rather than the former one.
    Clear();
    const FxArchiveContent *c = archive.Content();
    if (!c || !c->valid || c->kind != 'g') return;
    for (const FkNodeDesc &d : c->graph.nodes) {
        FxFaceGraphNode *node;
        if (d.kind == 1) {
            FxBonePoseNode *pose = new FxBonePoseNode;
            for (const FkBoneDesc &b : d.bones) {
                FxBone bone;
                bone.SetName(FxName(b.name.c_str()));
                bone.SetPos(FxVec3(b.pos[0], b.pos[1], b.pos[2]));
                bone.SetRot(FxQuat(b.rot[0], b.rot[1], b.rot[2], b.rot[3]));
                pose->AddBone(bone);
            }
            node = pose;
        } else {
            node = new FxCombinerNode;
        }
        node->SetName(FxName(d.name.c_str()));
        node->SetMin(d.min);
        node->SetMax(d.max);
        // Nodes keep the order of the file, so an index into the description is also an index into
        // mNodes. The links and the order below rely on this.
        mNodes.push_back(node);
    }
    std::unordered_map<std::string, FxSize> index;
    for (FxSize i = 0; i < c->graph.nodes.size(); i++) index.emplace(c->graph.nodes[i].name, i);
    // Looking up with [] would turn an unknown name into node 0, but FkReadGraph accepts no graph
    // whose links name unknown nodes. For the same reason FkGraphOrder finds an order here.
    for (const FkLinkDesc &l : c->graph.links) mLinks.push_back({index[l.from], index[l.to], l.slope, l.offset});
    std::vector<size_t> order;
    FkGraphOrder(c->graph, order);
    mOrder.assign(order.begin(), order.end());
}

FxFaceGraphNode *FxFaceGraph::FindNode(const FxName &name) const {
    for (FxFaceGraphNode *n : mNodes)
        if (n->GetName() == name) return n;
    return nullptr;
}

// The graph owns the node from this call on, whether it is kept or not: a node with a null or
// taken name is deleted, so the caller must not touch it after false. No generation is counted, as
// no node goes away, but a pose added after Link is not reported until Link runs again.
bool FxFaceGraph::AddNode(FxFaceGraphNode *node) {
    if (!node) return false;
    if (!FaceFxRequireStarted("FxFaceGraph::AddNode") || node->GetName().IsNull() || FindNode(node->GetName())) {
        delete node;
        return false;
    }
    // A new node reads no links, so it may come last in the order.
    mOrder.push_back(mNodes.size());
    mNodes.push_back(node);
    return true;
}

// Master bone lists ------------------------------------------------------------------------

void FxMasterBoneList::Clear() {
    mBones.clear();
    mClientIndices.clear();
}

void FxMasterBoneList::AddRefBone(const FxBone &bone) {
    if (!FaceFxRequireStarted("FxMasterBoneList::AddRefBone")) return;
    mBones.push_back(bone);
    // One client index per reference bone, at the same position, 0 until set.
    mClientIndices.push_back(0);
}

void FxMasterBoneList::SetRefBoneClientIndex(FxSize i, FxInt32 index) {
    if (i >= mBones.size()) {
        FaceFxFault("FxMasterBoneList::SetRefBoneClientIndex", "reference bone %zu of %zu", i, mBones.size());
        return;
    }
    mClientIndices[i] = index;
}

FxInt32 FxMasterBoneList::GetRefBoneClientIndex(FxSize i) const {
    if (i >= mBones.size()) {
        FaceFxFault("FxMasterBoneList::GetRefBoneClientIndex", "reference bone %zu of %zu", i, mBones.size());
        return 0;
    }
    return mClientIndices[i];
}

// Keeps bare pointers to the graph and its pose nodes, so the graph must outlive the list's use of
// it. The generation stored here is compared in GetActivePoses before a node is read.
void FxMasterBoneList::Link(const FxFaceGraph &graph) {
    if (!FaceFxRequireStarted("FxMasterBoneList::Link")) return;
    mPoses.clear();
    for (FxSize i = 0; i < graph.GetNumNodes(); i++)
        if (FxFaceGraphNode *n = graph.GetNode(i); n->GetKind() == FxFaceGraphNode::kBonePose)
            mPoses.push_back(static_cast<FxBonePoseNode *>(n));
    mGraph = &graph;
    mGraphGeneration = graph.mGeneration;
    mLinked = true;
}

void FxMasterBoneList::GetActivePoses(FxArray<ActivePose> &poses) const {
    const char *call = "FxMasterBoneList::GetActivePoses";
    if (!FaceFxRequireStarted(call)) return;
    if (!mLinked) return FaceFxFault(call, "the list was never linked to a face graph (Link)");
    if (mGraph->mGeneration != mGraphGeneration)
        return FaceFxFault(call, "the face graph lost its nodes after Link");
    if (mFrames == 0) return FaceFxFault(call, "outside an instance's frame (BeginFrame to EndFrame)");
    for (FxBonePoseNode *n : mPoses)
        if (n->GetValue() != 0) poses.push_back({n, n->GetValue()});
}

// Animations -------------------------------------------------------------------------------

FxReal FxAnimCurve::Evaluate(FxReal t) const {
    // With keys at 0, 1, 2 and 3 and t = 1.5, the search goes from (0, 3) to (1, 3) to (1, 2). The
    // key at lo stays at or before t and the key at hi after it, so the line below divides by a
    // time above 0. This needs keys sorted by time, which FkCheckAnim ensures for loaded files.
    if (keys.empty()) return 0;
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // The last key at or before t.
    size_t lo = 0, hi = keys.size() - 1;
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (keys[mid].time <= t) lo = mid;
        else hi = mid;
    }
    const FxAnimKey &a = keys[lo], &b = keys[hi];
    if (interp == kHold || b.time == a.time) return a.value;
    return a.value + (b.value - a.value) * (t - a.time) / (b.time - a.time);
}

void FxAnim::Serialize(FxArchive &archive) {
    if (!FaceFxRequireStarted("FxAnim::Serialize")) return;
    // Emptied first, so an archive that is refused or holds a graph leaves no trace of the former
    // animation.
    mName = FxName::NullName;
    mStart = mEnd = 0;
    mCurves.clear();
    const FxArchiveContent *c = archive.Content();
    if (!c || !c->valid || c->kind != 'a') return;
    mName = FxName(c->anim.name.c_str());
    mStart = c->anim.start;
    mEnd = c->anim.end;
    for (const FkCurveDesc &d : c->anim.curves) {
        FxAnimCurve curve;
        curve.node = FxName(d.node.c_str());
        curve.interp = d.interp == 1 ? FxAnimCurve::kLinear : FxAnimCurve::kHold;
        for (const FkKeyDesc &k : d.keys) curve.keys.push_back({k.time, k.value});
        mCurves.push_back(curve);
    }
}

// Actors -----------------------------------------------------------------------------------

FxActor::FxActor() { FaceFxRequireStarted("FxActor"); }

FxActor::~FxActor() {
    for (Anim &a : mAnims) delete a.anim;
}

bool FxActor::AddRegister(const FxName &name) {
    if (!FaceFxRequireStarted("FxActor::AddRegister")) return false;
    for (const FxName &n : mRegisters)
        if (n == name) return false;
    mRegisters.push_back(name);
    return true;
}

void FxActor::AddAnim(const FxName &group, const FxAnim &anim) {
    if (!FaceFxRequireStarted("FxActor::AddAnim")) return;
    // Copied over in place: an instance playing the old one plays the new.
    for (Anim &a : mAnims) {
        if (a.group == group && a.anim->GetName() == anim.GetName()) {
            *a.anim = anim;
            return;
        }
    }
    // Each animation is a block of its own, so pointers from FindAnim stay good when mAnims grows.
    // They end with the actor.
    mAnims.push_back({group, new FxAnim(anim)});
}

const FxAnim *FxActor::FindAnim(const FxName &group, const FxName &name) const {
    for (const Anim &a : mAnims)
        if (a.group == group && a.anim->GetName() == name) return a.anim;
    return nullptr;
}

// Instances --------------------------------------------------------------------------------

bool FxAnimPlayer::Play(const FxName &anim, const FxName &group) {
    if (!FaceFxRequireStarted("FxAnimPlayer::Play")) return false;
    // A name that is not found also stops whatever was playing.
    mAnim = mInst.mActor ? mInst.mActor->FindAnim(group, anim) : nullptr;
    return mAnim != nullptr;
}

FxActorInstance::FxActorInstance(FxActor *actor) : mActor(actor), mPlayer(*this) {
    // A missing actor is a fault, but if the handler returns the instance lives on, and its other
    // methods test mActor.
    if (FaceFxRequireStarted("FxActorInstance") && !actor) FaceFxFault("FxActorInstance", "no actor");
}

FxActorInstance::~FxActorInstance() {
    // An instance destroyed within its frame gives the frame back, or the bone list would stay
    // open for good. The actor must still be alive here.
    if (mInFrame && mActor) mActor->GetMasterBoneList().mFrames--;
}

bool FxActorInstance::SetRegister(const FxName &name, FxReal value, FxRegisterOp op, FxReal) {
    if (!FaceFxRequireStarted("FxActorInstance::SetRegister") || !mActor) return false;
    if (op != RO_Add && op != RO_Multiply && op != RO_Replace) return false;
    bool known = false;
    // The name must have been added to the actor with AddRegister. The value itself is kept by
    // this instance, in an entry made at its first set.
    for (FxSize i = 0; i < mActor->GetNumRegisters() && !known; i++) known = mActor->GetRegister(i) == name;
    if (!known) return false;
    for (Register &r : mRegisters) {
        if (r.name == name) {
            r.value = value;
            r.op = op;
            return true;
        }
    }
    mRegisters.push_back({name, value, op});
    return true;
}

FxReal FxActorInstance::GetRegister(const FxName &name) const {
    for (const Register &r : mRegisters)
        if (r.name == name) return r.value;
    return 0;
}

void FxActorInstance::Tick(FxDReal, FxReal audioTime) {
    const char *call = "FxActorInstance::Tick";
    if (!FaceFxRequireStarted(call) || !mActor) return;
    if (mInFrame) return FaceFxFault(call, "inside a frame (BeginFrame to EndFrame)");
    FxFaceGraph &graph = mActor->GetFaceGraph();
    FxSize n = graph.GetNumNodes();
    mValues.assign(n, 0);
    if (const FxAnim *anim = mPlayer.mAnim) {
        // A time equal to the end still plays. Past it, this tick already runs without curves, so
        // each node starts from 0.
        if (audioTime > anim->GetEndTime()) {
            mPlayer.Stop();
        } else {
            for (FxSize c = 0; c < anim->GetNumCurves(); c++) {
                const FxAnimCurve &curve = anim->GetCurve(c);
                for (FxSize i = 0; i < n; i++) {
                    if (graph.GetNode(i)->GetName() != curve.node) continue;
                    // Added, not assigned: two curves for one node sum. A curve whose node is not
                    // in the graph has no effect.
                    mValues[i] += curve.Evaluate(audioTime);
                    break;
                }
            }
        }
    }
    // Sources come earlier in this order, so mValues[link.from] is already clamped and final. With
    // a curve value of 0.5 and a link of slope 2 and offset 0.1 from a source at 0.3, v is 0.5 +
    // 0.6 + 0.1 = 1.2. A register that multiplies by 0.5 makes it 0.6; without one, a maximum of 1
    // cuts it to 1.
    for (FxSize idx : graph.GetOrder()) {
        FxFaceGraphNode *node = graph.GetNode(idx);
        FxReal v = mValues[idx];
        for (FxSize l = 0; l < graph.GetNumLinks(); l++) {
            const FxFaceGraphLink &link = graph.GetLink(l);
            if (link.to == idx) v += link.slope * mValues[link.from] + link.offset;
        }
        for (const Register &r : mRegisters) {
            if (r.name != node->GetName()) continue;
            v = r.op == RO_Add ? v + r.value : r.op == RO_Multiply ? v * r.value : r.value;
        }
        // Opposite infinities from two links make no number: that is the minimum too.
        if (!(v >= node->GetMin())) v = node->GetMin();
        if (v > node->GetMax()) v = node->GetMax();
        mValues[idx] = v;
    }
    // The nodes belong to the actor, so the next Tick of another instance of that actor overwrites
    // these values; read the poses before it.
    for (FxSize i = 0; i < n; i++) graph.GetNode(i)->SetValue(mValues[i]);
}

void FxActorInstance::BeginFrame() {
    const char *call = "FxActorInstance::BeginFrame";
    if (!FaceFxRequireStarted(call) || !mActor) return;
    if (mInFrame) return FaceFxFault(call, "the frame was begun already");
    mInFrame = true;
    // A count, since instances of one actor share its list: with two frames open, ending one
    // leaves the poses readable.
    mActor->GetMasterBoneList().mFrames++;
}

void FxActorInstance::EndFrame() {
    const char *call = "FxActorInstance::EndFrame";
    if (!FaceFxRequireStarted(call) || !mActor) return;
    if (!mInFrame) return FaceFxFault(call, "no frame was begun (BeginFrame)");
    mInFrame = false;
    mActor->GetMasterBoneList().mFrames--;
}

} // namespace Face
} // namespace OC3Ent
