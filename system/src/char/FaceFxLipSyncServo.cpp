/*
 * Moves a character's face to a song: it reads a face graph and a song animation from the kit's
 * files, and on each poll plays the animation into the bones and poses the meshes. Setting a graph
 * or a song starts a loader, which Sync or UpdateSong later uses up. Sync rebuilds the actor when
 * the bones or the graph change and ends in UpdateSong, which makes the instance that plays;
 * without one Poll does nothing. Register maps and the expression fade are separate state that
 * Poll feeds in before the tick.
 */
#include "char/FaceFxLipSyncServo.h"
#include "char/CharClip.h"
#include "char/Character.h"
#include "char/FaceFxUtils.h"
#include "obj/AutoTimer.h"
#include "utl/Mem.h"
#include "obj/Data.h"
#include "obj/LoadMgr.h"
#include "obj/LoaderFile.h"
#include "obj/Msg.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "obj/PropSync_p.h"
#include "obj/TaskMgr.h"
#include "render/Trans.h"
#include "utl/File.h"
#include "utl/MakeString.h"
#include <algorithm>

namespace {

// The file loader a path's factory gives, or null (and nothing left behind) when it gives
// another kind or none. It goes to the front of the queue: the servo waits for it in place, and
// inside a scene's load the scene's own loader heads the queue and can get no further while it
// waits (behind it, the wait would never end).
FileLoader *StartFileLoad(const FilePath &path) {
    Loader *l = TheLoadMgr.AddLoader(path, true);
    FileLoader *f = dynamic_cast<FileLoader *>(l);
    if (!f) delete l;
    return f;
}

// Waits for a kit file's load and reads it through `read` when it is the kit's archive; a file
// that is not is noticed and read no further. The loader is consumed.
template <class F> void ReadKitFile(FileLoader *&loader, const char *what, const Orv::Object *servo, F read) {
    TheLoadMgr.PollUntilLoaded(loader);
    std::string name = loader->LoaderFile().c_str();
    void *bytes = loader->Buffer();
    int size = loader->Size();
    delete loader;
    // Clears the caller's member through the reference, so that no setter or destructor deletes
    // the loader again.
    loader = nullptr;
    OC3Ent::Face::FxArchiveStoreMemory *store =
        OC3Ent::Face::FxArchiveStoreMemory::Create((const OC3Ent::Face::FxByte *)bytes, size > 0 ? size : 0);
    MemFree(bytes);
    if (!store) return;
    OC3Ent::Face::FxArchive arc(store, OC3Ent::Face::FxArchive::AM_Load);
    if (!arc.IsValid()) {
        ORV_NOTIFY("%s: %s %s is not the kit's: %s", servo->Name(), what, name.c_str(), arc.GetError());
        return;
    }
    // Called at once or not at all; that is the caller's only sign of whether the file could be
    // read.
    read(arc);
}

}

void FaceFxExpressionFade::Start(const OC3Ent::Face::FxName &name, float seconds, float now) {
    // Asking again for the current expression must not restart its fade.
    if (name == mExpression) return;
    if (!mExpression.IsNull()) {
        mLastExpression = mExpression;
        // Taken before the new times overwrite the old. A fade begun at 10 s over 2 s and replaced
        // at 11 s is recorded at 0.5, not at 1.
        mLastExpressionWeight = std::min(Weight(now), 1.0f);
    } else {
        mLastExpression = OC3Ent::Face::FxName::NullName;
        mLastExpressionWeight = 0;
    }
    mExpression = name;
    mExpressionStart = now;
    mExpressionEnd = now + seconds;
}

float FaceFxExpressionFade::Weight(float now) const {
    // A fade of no time is whole at once, where the ratio would be 0 / 0.
    if (!(mExpressionEnd > mExpressionStart)) return 1;
    // Between 10 s and 12 s, a now of 10.5 gives 0.25, and 13 gives 1.5, which is capped to 1.
    float t = (now - mExpressionStart) / (mExpressionEnd - mExpressionStart);
    return t < 1 ? t : 1;
}

FaceFxLipSyncServo::FaceFxLipSyncServo()
    : mRegisters(this), mFaceGraphLoader(nullptr), mSongLoader(nullptr), mActor(nullptr), mActorInst(nullptr),
      mEnabled(true) {}

// The set goes into mClips before its channels are stuffed, because stuffing reallocates the bones
// and so runs Sync, which reads mClips. Without fill only the pointer and the path change.
void FaceFxLipSyncServo::SetClips(CharClipSet *clips, bool fill) {
    mClips = clips;
    const char *file = clips ? clips->LoaderFile() : nullptr;
    if (file && *file) mClipsPath = FilePath(file);
    if (!fill) return;
    ClearBones();
    if (clips) clips->StuffBones(*this);
}

// The way a change of channels reaches the actor: the base lays out the bones, then Sync rebuilds
// against them.
void FaceFxLipSyncServo::ReallocateInternal() {
    CharBonesMeshes::ReallocateInternal();
    Sync();
}

void FaceFxLipSyncServo::Sync() {
    if (Bones().empty() || !mClips || FaceFxUtils::sInFaceFxStudio) return;
    // The instance was made from the actor, so it goes first.
    delete mActorInst;
    mActorInst = nullptr;
    delete mActor;
    mActor = new OC3Ent::Face::FxActor;
    // The face graph's bytes go with its load: a later rebuild reads the file again rather
    // than make a faceless actor.
    if (!mFaceGraphLoader && !mFaceGraph.empty()) mFaceGraphLoader = StartFileLoad(mFaceGraph);
    if (mFaceGraphLoader) {
        ReadKitFile(mFaceGraphLoader, "face graph", this, [this](OC3Ent::Face::FxArchive &arc) {
            mActor->GetFaceGraph().Serialize(arc);
            FaceFxUtils::SetupMasterBoneList(mActor, mClips);
            static Symbol visemes("visemes");
            DataNode *v = Property(visemes, true);
            FaceFxUtils::SetupFaceGraphPoses(mActor, mClips, v && v->Type() == kDataArray ? v->Array() : nullptr, nullptr);
            SetupRegisters(mActor, nullptr);
            // Linked last, so that the nodes SetupRegisters added are already in the graph.
            mActor->GetMasterBoneList().Link(mActor->GetFaceGraph());
        });
    }
    UpdateSong();
}

void FaceFxLipSyncServo::UpdateSong() {
    if (!mActor) return;
    if (mActorInst) mActorInst->GetAnimPlayer().Stop();
    if (!mSongLoader) return;
    OC3Ent::Face::FxAnim anim;
    // Set only inside the callback, as ReadKitFile returns nothing: a file that failed must not be
    // added as an empty animation.
    bool read = false;
    ReadKitFile(mSongLoader, "song animation", this, [&](OC3Ent::Face::FxArchive &arc) {
        anim.Serialize(arc);
        read = true;
    });
    if (!read) return;
    mActor->AddAnim(OC3Ent::Face::FxAnimGroup::Default, anim);
    // Made for the first song and reused for later ones, until Sync replaces the actor.
    if (!mActorInst) mActorInst = new OC3Ent::Face::FxActorInstance(mActor);
    mActorInst->GetAnimPlayer().Play(anim.GetName(), OC3Ent::Face::FxAnimGroup::Default);
}

// Declares each mapped register on the actor and sees that the graph has a node of the same name.
// A null actor means the servo's own; with an adder, new nodes go to it instead of the graph.
void FaceFxLipSyncServo::SetupRegisters(OC3Ent::Face::FxActor *actor, IFaceGraphNodeAdder *adder) {
    if (!actor) actor = mActor;
    ORV_ASSERT_MSG(actor, "actor");
    if (!actor) return;
    OC3Ent::Face::FxFaceGraph &graph = actor->GetFaceGraph();
    for (const RegisterMap &m : mRegisters) {
        actor->AddRegister(m.reg);
        // Skips names that have a node, which lets PostLoad run this again on an actor Sync has
        // set up.
        if (graph.FindNode(m.reg)) continue;
        OC3Ent::Face::FxCombinerNode *node = new OC3Ent::Face::FxCombinerNode;
        node->SetName(m.reg);
        if (adder) {
            adder->AddNode(node);
        } else if (!graph.AddNode(node)) {
            delete node;
        }
    }
}

void FaceFxLipSyncServo::Poll() {
    static Timer *facefx = AutoTimer::GetTimer(Symbol("facefx"));
    AutoTimer timer(facefx);
    Character *c = Parent();
    // Checked before mEnabled, so a disabled servo too holds the neutral pose only while a song is
    // playing and the character shows.
    if (!c || !c->Showing() || !mActorInst || FaceFxUtils::sInFaceFxStudio || !mActorInst->GetAnimPlayer().IsPlaying())
        return;
    if (mEnabled) {
        {
            static Timer *t = AutoTimer::GetTimer(Symbol("facefx_reg"));
            AutoTimer at(t);
            // Registers first, then expressions, then the tick, so that this frame's values are in
            // place when the kit evaluates. An expression replaces whatever a map wrote to a
            // register of the same name.
            FaceFxUtils::SetRegisters(mRegisters, mActorInst);
        }
        {
            static Timer *t = AutoTimer::GetTimer(Symbol("facefx_expr"));
            AutoTimer at(t);
            float now = TheTaskMgr.Seconds();
            if (!mExpression.Expression().IsNull()) {
                if (!mExpression.LastExpression().IsNull())
                    mActorInst->SetRegister(mExpression.LastExpression(), mExpression.LastWeight(now),
                                            OC3Ent::Face::RO_Replace, 0);
                mActorInst->SetRegister(mExpression.Expression(), mExpression.Weight(now), OC3Ent::Face::RO_Replace, 0);
            }
        }
        {
            static Timer *t = AutoTimer::GetTimer(Symbol("facefx_tick"));
            AutoTimer at(t);
            mActorInst->Tick(TheTaskMgr.UISeconds(), TheTaskMgr.Seconds());
        }
        // SetBones reads the kit's pose between BeginFrame and EndFrame; keep the three in this
        // order.
        mActorInst->BeginFrame();
        {
            static Timer *t = AutoTimer::GetTimer(Symbol("facefx_bones"));
            AutoTimer at(t);
            FaceFxUtils::SetBones(mActor->GetMasterBoneList(), mClips, *this);
        }
        mActorInst->EndFrame();
    } else {
        // Without a clip set there is no neutral pose to hold.
        ORV_ASSERT(mClips);
        if (!mClips) return;
        CharClip *neutral = mClips->Find<CharClip>("neutral", false);
        if (!neutral) {
            ORV_FAIL("Could not find %s", "neutral");
            return;
        }
        // Scaling by 0 before adding at weight 1 replaces the last pose; adding alone would stack
        // neutral on top of it.
        neutral->ScaleDown(*this, 0);
        neutral->ScaleAdd(*this, 1, 0, 0);
    }
    PoseMeshes();
}

void FaceFxLipSyncServo::PollDeps(std::list<Orv::Object *> &, std::list<Orv::Object *> &change) { StuffMeshes(change); }

FaceFxLipSyncServo::~FaceFxLipSyncServo() {
    delete mActorInst;
    delete mActor;
    delete mFaceGraphLoader;
    delete mSongLoader;
}

// The instance comes with the first song read, so a call before that sets nothing. The operation
// is add, mul or rep; kitOp starts as a replace, so rep needs no branch of its own.
void FaceFxLipSyncServo::SetRegister(const char *name, float value, Symbol op) {
    static Symbol add("add"), mul("mul"), rep("rep");
    ORV_ASSERT(mActorInst);
    if (!mActorInst) return;
    OC3Ent::Face::FxRegisterOp kitOp = OC3Ent::Face::RO_Replace;
    if (op == add) kitOp = OC3Ent::Face::RO_Add;
    else if (op == mul) kitOp = OC3Ent::Face::RO_Multiply;
    else ORV_ASSERT_MSG(op == rep, "regOp == symRep");
    mActorInst->SetRegister(OC3Ent::Face::FxName(name), value, kitOp, 0);
}

// Needs no actor: only names, times and a weight are stored, and Poll works out the fade from
// them.
void FaceFxLipSyncServo::DoExpression(const char *name, float seconds) {
    mExpression.Start(OC3Ent::Face::FxName(name), seconds, TheTaskMgr.Seconds());
}

void FaceFxLipSyncServo::SetSong(const char *song, bool fromLoad) {
    mSong = song ? song : "";
    FilePath path;
    {
        // The root points at the songs folder only inside this block: a song named demo becomes
        // songs/demo/demo.voc under the file root.
        FilePathRootScope root(MakeString("%s/songs", FileRoot()));
        path.Set(FilePath::sRoot.c_str(), MakeString("%s/%s.voc", mSong.c_str(), mSong.c_str()));
    }
    // Drops a pending load of the song before, so it cannot start playing after the name has
    // changed.
    delete mSongLoader;
    mSongLoader = nullptr;
    // Opened only to see that it is there: a song without lip sync keeps what was playing.
    File *f = mSong.empty() ? nullptr : NewFile(path.c_str(), FILE_OPEN_READ);
    if (!f) return;
    delete f;
    mSongLoader = StartFileLoad(path);
    if (fromLoad) return;
    // Sync ends in UpdateSong, so both branches lead to the song; the full rebuild is needed only
    // when there is no actor or a face graph is still on its way.
    if (!mActor || (mFaceGraphLoader && !mFaceGraphLoader->IsLoaded())) {
        Sync();
    } else {
        UpdateSong();
    }
}

void FaceFxLipSyncServo::SetFaceGraph(const FilePath &path, bool fromLoad) {
    mFaceGraph = path;
    delete mFaceGraphLoader;
    mFaceGraphLoader = nullptr;
    if (!mFaceGraph.empty()) mFaceGraphLoader = StartFileLoad(mFaceGraph);
    if (!fromLoad) Sync();
}

void FaceFxLipSyncServo::Replace(Orv::Object *from, Orv::Object *to) {
    CharBonesMeshes::Replace(from, to);
    CharWeightable::Replace(from, to);
    // A map whose transformable goes, or becomes something that is none, goes with it.
    RndTransformable *t = to ? dynamic_cast<RndTransformable *>(to) : nullptr;
    // The index moves on only past maps that stay: an erase brings the next one down into the same
    // place, and stepping then would miss it.
    for (size_t i = 0; i < mRegisters.size();) {
        if (mRegisters[i].trans.Target() != from) {
            i++;
        } else if (t) {
            mRegisters[i++].trans = t;
        } else {
            mRegisters.erase(mRegisters.begin() + (ptrdiff_t)i);
        }
    }
}

// Arguments start at node 2, after the message name at 1: set_register takes a name, a value and
// an operation. Anything not known here goes to CharWeightable.
DataNode FaceFxLipSyncServo::Handle(DataArray *msg, bool warn) {
    static Symbol set_register("set_register"), set_song("set_song"), do_expression("do_expression");
    Symbol m = msg->Sym(1);
    if (m == set_register) {
        SetRegister(msg->Str(2), msg->Float(3), msg->Sym(4));
        return DataNode(0);
    }
    if (m == set_song) {
        SetSong(msg->Str(2), false);
        return DataNode(0);
    }
    if (m == do_expression) {
        DoExpression(msg->Str(2), msg->Float(3));
        return DataNode(0);
    }
    return CharWeightable::Handle(msg, warn);
}

bool PropSync(FaceFxLipSyncServo::RegisterMap &m, DataNode &val, DataArray *prop, int i, PropOp op) {
    static Symbol reg("register"), trans("trans"), opName("op");
    if (i == prop->Size()) return true;
    Symbol key = prop->Sym(i++);
    if (key == reg) {
        if (op == kPropSet) m.reg = OC3Ent::Face::FxName(val.Str());
        else val = DataNode(m.reg.GetAsCstr());
        return true;
    }
    if (key == trans) return PropSync(m.trans, val, prop, i, op);
    if (key == opName) {
        ORV_ASSERT_MSG(i == prop->Size() && op <= kPropInsert, "i == prop->Size() && op <= kPropInsert");
        return PropSync(m.op, val, prop, i, op);
    }
    return false;
}

bool FaceFxLipSyncServo::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol facegraph("facegraph"), clips("clips"), registers("registers"), enabled("enabled");
    Symbol name = path->Sym(0);
    // Handled at any path length, since the maps and their fields lie further down the path.
    if (name == registers) return PropSync(mRegisters, val, path, 1, op);
    if (name == facegraph && path->Size() == 1) {
        if (op == kPropGet) {
            val = DataNode(mFaceGraph.c_str());
            return true;
        }
        if (op == kPropSet) {
            SetFaceGraph(FilePath(FilePath::sRoot.c_str(), val.Str()), false);
            return true;
        }
    }
    if (name == clips && path->Size() == 1 && op == kPropGet) {
        val = DataNode(mClipsPath.c_str());
        return true;
    }
    if (name == clips && path->Size() == 1 && op == kPropSet) {
        // Holds the set until SetClips has put it in mClips; an empty string leaves it null, which
        // clears the channels.
        ObjDirPtr<CharClipSet> loaded;
        const char *str = val.Str();
        if (str && *str) loaded.LoadFile(FilePath(FilePath::sRoot.c_str(), str), false);
        SetClips(loaded, true);
        return true;
    }
    if (name == enabled) {
        ORV_ASSERT(path->Size() == 1 && op <= kPropInsert);
        if (op == kPropGet) {
            val = DataNode(mEnabled ? 1 : 0);
            return true;
        }
        if (op == kPropSet) {
            mEnabled = val.Int() != 0;
            return true;
        }
    }
    return CharWeightable::SyncProperty(path, val, op);
}

// Same field order as the reader below; the two must change together, with a new revision for
// files already saved.
BinStream &operator<<(BinStream &s, const FaceFxLipSyncServo::RegisterMap &m) {
    s << m.trans;
    s << m.op;
    s << m.reg.GetAsCstr();
    return s;
}

BinStream &operator>>(BinStream &s, FaceFxLipSyncServo::RegisterMap &m) {
    s >> m.trans;
    s >> m.op;
    String reg;
    s >> reg;
    m.reg = OC3Ent::Face::FxName(reg.c_str());
    return s;
}

void FaceFxLipSyncServo::Save(BinStream &s) {
    s << LIPSYNC_REV;
    Orv::Object::Save(s);
    CharWeightable::Save(s);
    // Relative to the root, since ReadPath puts the root back in front. The song is not written:
    // PreLoad sends change_song instead.
    s << (mFaceGraph.empty() ? "" : FileRelativePath(FilePath::sRoot.c_str(), mFaceGraph.c_str()));
    s << (mClipsPath.empty() ? "" : FileRelativePath(FilePath::sRoot.c_str(), mClipsPath.c_str()));
    s << mRegisters;
}

void FaceFxLipSyncServo::Copy(const Orv::Object *from, Orv::CopyType type) {
    CharWeightable::Copy(from, type);
    const FaceFxLipSyncServo *f = dynamic_cast<const FaceFxLipSyncServo *>(from);
    if (!f) return;
    SetFaceGraph(f->mFaceGraph, false);
    SetSong(f->mSong.c_str(), false);
    mClipsPath = f->mClipsPath;
    mClips = f->mClips;
    mRegisters = f->mRegisters;
}

// On false the path is untouched. A path too long is skipped over in the stream, so the next field
// is still read from its right place.
bool FaceFxLipSyncServo::ReadPath(BinStream &s, FilePath &path, const char *what) {
    int len = 0;
    s >> len;
    if (s.Fail()) return false;
    // A length of kPathSize is already too long, as the terminator needs the last place.
    if (len < 0 || len >= kPathSize) {
        // Never copied: a path cut to the buffer would name some other file.
        ORV_FAIL("%s: the %s path of %d characters is longer than %d", PathName(this), what, len, kPathSize - 1);
        s.Seek(len > 0 ? len : 0, BinStream::kSeekCur);
        return false;
    }
    char buf[kPathSize];
    s.Read(buf, len);
    if (s.Fail()) return false;
    buf[len] = 0;
    path = *buf ? FilePath(FilePath::sRoot.c_str(), buf) : FilePath();
    return true;
}

// Reads in the order Save writes, taking only what the revision has: the CharWeightable part from
// 5 and the paths from 2, with the register maps from 3 left to PostLoad.
void FaceFxLipSyncServo::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    Orv::Object::Load(s);
    if (rev >= 5) CharWeightable::Load(s);
    if (rev >= 2) {
        FilePath graph, clips;
        if (ReadPath(s, graph, "face graph")) {
            // Older records only name the face graph; its load starts with the next change.
            if (rev >= 4) SetFaceGraph(graph, true);
            else mFaceGraph = graph;
        }
        if (ReadPath(s, clips, "clip set")) {
            mClipsPath = clips;
            mClips = nullptr;
            if (!clips.empty()) mClips.LoadFile(clips, true);
        }
    }
    // Kept as a stack, so that loads nested between the two halves each get their own revision
    // back; each PreLoad needs one PostLoad.
    sRevs.push_back(rev);
    static Symbol change_song("change_song");
    Handle(Message(change_song), false);
}

void FaceFxLipSyncServo::PostLoad(BinStream &s) {
    int rev = 0;
    // With nothing pushed the revision stays 0, and neither the clips nor the maps are taken up.
    if (!sRevs.empty()) {
        rev = sRevs.back();
        sRevs.pop_back();
    }
    if (rev >= 2) {
        if (mClips.Loader()) mClips.PostLoad();
        // Stuffing the set's channels reallocates the bones, which rebuilds the actor.
        if (mClips) mClips->StuffBones(*this);
    }
    if (rev >= 3) s >> mRegisters;
    // The maps come after the rebuild that stuffing the channels ran: without this their
    // registers would be unknown to the actor, and expressions and maps would do nothing, until
    // some later change rebuilt it. A register node added now needs the poses linked again.
    if (mActor && !mRegisters.empty()) {
        SetupRegisters(mActor, nullptr);
        if (mActor->GetMasterBoneList().IsLinked()) mActor->GetMasterBoneList().Link(mActor->GetFaceGraph());
    }
}

void FaceFxLipSyncServo::Load(BinStream &s) {
    PreLoad(s);
    PostLoad(s);
}
