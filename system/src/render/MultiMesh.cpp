// The multi-mesh: its record, copying, drawing, sphere and script messages.
#include "render/MultiMesh.h"
#include "math/Rot.h"
#include "obj/ObjStream.h"
#include "os/Debug.h"
#include "render/Mesh.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include "utl/MakeString.h"
#include <cstdint>
#include <iterator>

namespace {
const float kRadToDeg = 57.295776f;
// A transform's bytes in a record: three rows and the position.
const int kXfmBytes = 12 * 4;
}

// Made on the first call, so a list built while other files' statics are still being constructed
// finds it ready. All callers share this one pool, whose blocks are the size of one list node of a
// transform.
ReclaimableAlloc &TransListAlloc() {
    static ReclaimableAlloc sAlloc(TransListNodeAlloc<Transform>::kNodeBytes, "TransListNode");
    return sAlloc;
}

RndMultiMesh::RndMultiMesh() : mMesh(this) {}

RndMultiMesh::~RndMultiMesh() {
    mInstances.clear();
    mMesh = nullptr;
}

void RndMultiMesh::Terminate() {}

void RndMultiMesh::SetMesh(RndMesh *mesh) { mMesh = mesh; }

RndMat *RndMultiMesh::Mat() const {
    RndMesh *mesh = mMesh;
    return mesh ? mesh->Mat() : nullptr;
}

void RndMultiMesh::ListDrawChildren(std::list<RndDrawable *> &children) {
    RndMesh *mesh = mMesh;
    if (mesh) children.push_back(mesh);
}

void RndMultiMesh::UnlockTransforms() { TransformsInvalidated(); }

// Moves the one mesh to each instance in turn and draws it there, so afterwards it is left
// standing at the last instance. Its world transform therefore says nothing lasting about where it
// belongs.
void RndMultiMesh::DrawShowing(DrawType type) {
    RndMesh *mesh = mMesh;
    if (!mesh) return;
    for (const Transform &t : mInstances) {
        mesh->SetWorldXfm(t);
        mesh->DrawShowing(type);
    }
}

// Without exact it only hands back the stored sphere, which UpdateSphere refreshes, and a radius
// of 0 counts as having none. With exact it works the bound out afresh from the mesh and the
// instances, and answers true with a zeroed sphere when no mesh is set.
bool RndMultiMesh::MakeWorldSphere(Sphere &s, bool exact) {
    if (!exact) {
        if (mSphere.radius == 0) return false;
        s = mSphere;
        return true;
    }
    s.Zero();
    RndMesh *mesh = mMesh;
    if (!mesh) return true;
    Sphere m;
    mesh->MakeWorldSphere(m, true);
    Transform inv;
    FastInvert(mesh->WorldXfm(), inv);
    Vector3 local;
    // The mesh's sphere is in world space, wherever the mesh now stands, so its centre is taken
    // back to the mesh's own space before the instances place it. With no rotation, a mesh at
    // (5,0,0) and a centre of (6,0,0) give (1,0,0), and an instance at (0,10,0) puts that at
    // (1,10,0).
    Multiply(m.center, inv, local);
    for (const Transform &t : mInstances) {
        Sphere one;
        Multiply(local, t, one.center);
        one.radius = m.radius;
        s.GrowToContain(one);
    }
    return true;
}

void RndMultiMesh::UpdateSphere() { MakeWorldSphere(mSphere, true); }

void RndMultiMesh::CollideList(const Segment &seg, std::list<Collision> &hits) {
    // Instances are hit only in edit mode, through proxy objects standing for each; without
    // those nothing is reported.
}

bool RndMultiMesh::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    return RndDrawable::SyncProperty(path, val, op);
}

void RndMultiMesh::Save(BinStream &s) {
    s << MMESH_REV;
    Orv::Object::Save(s);
    RndDrawable::Save(s);
    s << mMesh;
    s << (int)mInstances.size();
    for (const Transform &t : mInstances) s << t;
}

void RndMultiMesh::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > MMESH_REV) {
        TheDebug.Notify(MakeString("Can't load new MultiMesh"));
        return;
    }
    if (rev > 0) Orv::Object::Load(s);
    RndDrawable::Load(s);
    s >> mMesh;
    int n = 0;
    s >> n;
    int limit = StreamReadLimit(s);
    mInstances.clear();
    // At 48 bytes each, 100 bytes left admit 2 instances but not 3. The product is taken in 64
    // bits because a count of 44739243 would already overflow an int. The list was emptied above,
    // so a refused record leaves no instances.
    if (s.Fail() || n < 0 || (int64_t)n * kXfmBytes > limit) {
        DebugFail(MakeString("%s: %d instances do not fit in the record (%d bytes left)", s.Name(), n, limit));
    } else {
        for (int i = 0; i < n; i++) {
            mInstances.push_back(Transform());
            s >> mInstances.back();
        }
    }
    TransformsInvalidated();
}

void RndMultiMesh::Copy(const Orv::Object *from, Orv::CopyType type) {
    const RndMultiMesh *mm = dynamic_cast<const RndMultiMesh *>(from);
    ORV_ASSERT(mm);
    Orv::Object::Copy(from, type);
    RndDrawable::Copy(from, type);
    if (!mm) return;
    // A merge keeps this object's own mesh, yet its instance list is still replaced whole.
    if (type != Orv::kCopyMerge) mMesh = mm->mMesh.Ptr();
    mInstances = mm->mInstances;
}

// Gives null after a notice when the index is out of range, so callers need only skip their work;
// message is the action named in that notice. The pointer leads into the list itself, so a write
// through it changes the instance.
Transform *RndMultiMesh::Instance(int index, const char *message) {
    if (index < 0 || index >= (int)mInstances.size()) {
        TheDebug.Notify(MakeString("%s: %s of instance %d, which is not one of its %d", PathName(this), message, index,
                                   (int)mInstances.size()));
        return nullptr;
    }
    auto it = mInstances.begin();
    std::advance(it, index);
    return &*it;
}

namespace {

Vector3 VectorArgs(DataArray *msg, int first) {
    return Vector3(msg->Float(first), msg->Float(first + 1), msg->Float(first + 2));
}

// Writes the three parts into the variables at nodes first to first + 2 of the message. A node
// that yields no variable is skipped and the others are still set.
void SetVars(DataArray *msg, int first, const Vector3 &v) {
    for (int i = 0; i < 3; i++) {
        DataNode *var = msg->Node(first + i).Var(msg);
        if (var) *var = DataNode(v[i]);
    }
}

}

DataNode RndMultiMesh::Handle(DataArray *msg, bool warn) {
    static Symbol move_xfms("move_xfms"), scale_xfms("scale_xfms"), sort_xfms("sort_xfms"),
        random_xfms("random_xfms"), scramble_xfms("scramble_xfms"), distribute("distribute"), get_pos("get_pos"),
        set_pos("set_pos"), get_rot("get_rot"), mesh("mesh"), add_xfm("add_xfm"), add_xfms("add_xfms"),
        remove_xfm("remove_xfm"), num_xfms("num_xfms"), set_mesh("set_mesh");
    Symbol m = msg->Sym(1);
    if (m == move_xfms) {
        MoveXfms(this, VectorArgs(msg, 2));
        return DataNode(0);
    }
    if (m == scale_xfms) {
        ScaleXfms(this, VectorArgs(msg, 2));
        return DataNode(0);
    }
    if (m == sort_xfms) {
        SortXfms(this, VectorArgs(msg, 2));
        return DataNode(0);
    }
    if (m == random_xfms) {
        RandomXfms(this);
        return DataNode(0);
    }
    if (m == scramble_xfms) {
        ScrambleXfms(this);
        return DataNode(0);
    }
    if (m == distribute) {
        int columns = msg->Int(2);
        if (columns == 0) {
            TheDebug.Notify(MakeString("%s: distribute needs at least one column", PathName(this)));
            return DataNode(0);
        }
        DistributeXfms(this, columns, msg->Float(3));
        return DataNode(0);
    }
    if (m == get_pos) {
        Transform *t = Instance(msg->Int(2), "get_pos");
        if (t) SetVars(msg, 3, t->v);
        return DataNode(0);
    }
    if (m == set_pos) {
        Transform *t = Instance(msg->Int(2), "set_pos");
        if (t) {
            t->v = VectorArgs(msg, 3);
            // The position was written straight into the list, so the change has to be announced
            // here.
            UnlockTransforms();
        }
        return DataNode(0);
    }
    if (m == get_rot) {
        Transform *t = Instance(msg->Int(2), "get_rot");
        if (t) {
            Vector3 euler;
            MakeEuler(t->m, euler);
            // Scripts get degrees: a quarter turn, 1.5708, comes out as about 90.
            SetVars(msg, 3, euler * kRadToDeg);
        }
        return DataNode(0);
    }
    if (m == mesh) return DataNode((Orv::Object *)mMesh.Ptr());
    if (m == add_xfm) {
        RndMultiMesh *other = dynamic_cast<RndMultiMesh *>(msg->GetObj(2));
        if (!other) {
            TheDebug.Notify(MakeString("%s: add_xfm needs a multi-mesh", PathName(this)));
            return DataNode(0);
        }
        Transform *t = other->Instance(msg->Int(3), "add_xfm");
        if (t) {
            // Copied first: the source may be this list.
            Transform copy = *t;
            mInstances.push_back(copy);
        }
        return DataNode(0);
    }
    if (m == add_xfms) {
        int n = msg->Int(2);
        Transform identity;
        identity.Reset();
        // A count of zero or less adds nothing.
        for (int i = 0; i < n; i++) mInstances.push_back(identity);
        return DataNode(0);
    }
    if (m == remove_xfm) {
        int index = msg->Int(2);
        // Called only for its range check and notice. Erasing needs an iterator, not a pointer, so
        // the walk is made again through the lock.
        if (Instance(index, "remove_xfm")) {
            Locker lock(this);
            auto it = lock.Instances().begin();
            std::advance(it, index);
            lock.Instances().erase(it);
        }
        return DataNode(0);
    }
    if (m == num_xfms) return DataNode((int)mInstances.size());
    if (m == set_mesh) {
        SetMesh(dynamic_cast<RndMesh *>(msg->GetObj(2)));
        return DataNode(0);
    }
    // Both bases are asked with the warning off, so a message RndDrawable does not know can still
    // be taken by Orv::Object before UnhandledMsg is given the caller's warn.
    DataNode r = RndDrawable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}
