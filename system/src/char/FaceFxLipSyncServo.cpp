#include "char/FaceFxLipSyncServo.h"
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
// another kind or none.
FileLoader *StartFileLoad(const FilePath &path) {
    Loader *l = TheLoadMgr.AddLoader(path, false);
    FileLoader *f = dynamic_cast<FileLoader *>(l);
    if (!f) delete l;
    return f;
}

}

void FaceFxExpressionFade::Start(const OC3Ent::Face::FxName &name, float seconds, float now) {
    if (name == mExpression) return;
    if (!mExpression.IsNull()) {
        mLastExpression = mExpression;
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
    float t = (now - mExpressionStart) / (mExpressionEnd - mExpressionStart);
    return t < 1 ? t : 1;
}

FaceFxLipSyncServo::FaceFxLipSyncServo()
    : mRegisters(this), mFaceGraphLoader(nullptr), mSongLoader(nullptr), mActor(nullptr), mActorInst(nullptr),
      mEnabled(true) {}

FaceFxLipSyncServo::~FaceFxLipSyncServo() {
    delete mActorInst;
    delete mActor;
    delete mFaceGraphLoader;
    delete mSongLoader;
}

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

void FaceFxLipSyncServo::DoExpression(const char *name, float seconds) {
    mExpression.Start(OC3Ent::Face::FxName(name), seconds, TheTaskMgr.Seconds());
}

void FaceFxLipSyncServo::SetSong(const char *song, bool fromLoad) {
    mSong = song ? song : "";
    FilePath path;
    {
        FilePathRootScope root(MakeString("%s/songs", FileRoot()));
        path.Set(FilePath::sRoot.c_str(), MakeString("%s/%s.voc", mSong.c_str(), mSong.c_str()));
    }
    delete mSongLoader;
    mSongLoader = nullptr;
    // Opened only to see that it is there: a song without lip sync keeps what was playing.
    File *f = mSong.empty() ? nullptr : NewFile(path.c_str(), FILE_OPEN_READ);
    if (!f) return;
    delete f;
    mSongLoader = StartFileLoad(path);
}

void FaceFxLipSyncServo::SetFaceGraph(const FilePath &path, bool fromLoad) {
    mFaceGraph = path;
    delete mFaceGraphLoader;
    mFaceGraphLoader = nullptr;
    if (!mFaceGraph.empty()) mFaceGraphLoader = StartFileLoad(mFaceGraph);
}

void FaceFxLipSyncServo::Replace(Orv::Object *from, Orv::Object *to) {
    CharWeightable::Replace(from, to);
    // A map whose transformable goes, or becomes something that is none, goes with it.
    RndTransformable *t = to ? dynamic_cast<RndTransformable *>(to) : nullptr;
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
    mRegisters = f->mRegisters;
}

bool FaceFxLipSyncServo::ReadPath(BinStream &s, FilePath &path, const char *what) {
    int len = 0;
    s >> len;
    if (s.Fail()) return false;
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
        if (ReadPath(s, clips, "clip set")) mClipsPath = clips;
    }
    sRevs.push_back(rev);
    static Symbol change_song("change_song");
    Handle(Message(change_song), false);
}

void FaceFxLipSyncServo::PostLoad(BinStream &s) {
    int rev = 0;
    if (!sRevs.empty()) {
        rev = sRevs.back();
        sRevs.pop_back();
    }
    if (rev >= 3) s >> mRegisters;
}

void FaceFxLipSyncServo::Load(BinStream &s) {
    PreLoad(s);
    PostLoad(s);
}
