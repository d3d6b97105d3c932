#pragma once
#include "math/Mtx.h"
#include "obj/ObjRef_p.h"
#include "render/Draw.h"
#include "utl/PoolReclaimableAlloc.h"
#include "utl/StlAlloc.h"
#include <list>

class RndMesh;

// The shared pool of instance-list nodes: every multi-mesh's nodes come from it, and its chunks
// go back to the heap when the last node is freed.
ReclaimableAlloc &TransListAlloc();

// The allocator of instance lists: nodes from TransListAlloc, anything larger from the heap.
template <class T> class TransListNodeAlloc {
public:
    typedef T value_type;
    static const int kNodeBytes = 80;

    TransListNodeAlloc() noexcept {}
    template <class U> TransListNodeAlloc(const TransListNodeAlloc<U> &) noexcept {}

    T *allocate(size_t n) {
        int bytes = (int)(n * sizeof(T));
        void *mem = bytes <= kNodeBytes ? TransListAlloc().CustAlloc(bytes) : MemOrPoolAlloc(bytes, "TransListNode");
        if (!mem) throw std::bad_alloc();
        return (T *)mem;
    }
    void deallocate(T *mem, size_t n) noexcept {
        int bytes = (int)(n * sizeof(T));
        if (bytes <= kNodeBytes) {
            TransListAlloc().CustFree(mem);
        } else {
            MemOrPoolFree(bytes, mem);
        }
    }
    template <class U> bool operator==(const TransListNodeAlloc<U> &) const { return true; }
    template <class U> bool operator!=(const TransListNodeAlloc<U> &) const { return false; }
};

// One mesh drawn at many places: a list of instance transforms in world space, drawn in order.
// Edits of the list go between LockTransforms and UnlockTransforms (or through a Locker), so a
// back end that keeps the instances in its own form hears of each change.
class RndMultiMesh : public RndDrawable {
    ORV_CLASSNAME(MultiMesh)
    ORV_SETTYPE(MultiMesh)
    ORV_NEWOBJECT(RndMultiMesh)
public:
    typedef std::list<Transform, TransListNodeAlloc<Transform>> InstanceList;
    static const int MMESH_REV = 1;

    class Locker {
    public:
        explicit Locker(RndMultiMesh *mm) : mMultiMesh(mm), mInstances(mm->LockTransforms()) {}
        ~Locker() { mMultiMesh->UnlockTransforms(); }
        Locker(const Locker &) = delete;
        Locker &operator=(const Locker &) = delete;
        InstanceList &Instances() { return mInstances; }

    private:
        RndMultiMesh *mMultiMesh;
        InstanceList &mInstances;
    };

    RndMultiMesh();
    virtual ~RndMultiMesh();

    // After every edit of the instances that ends in UnlockTransforms, and after loading.
    virtual void TransformsInvalidated() {}

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    void UpdateSphere() override;
    bool MakeWorldSphere(Sphere &s, bool exact) override;
    RndMat *Mat() const override;
    void DrawShowing(DrawType type) override;
    void ListDrawChildren(std::list<RndDrawable *> &children) override;
    void CollideList(const Segment &seg, std::list<Collision> &hits) override;

    void SetMesh(RndMesh *mesh);
    RndMesh *Mesh() const { return mMesh; }
    InstanceList &LockTransforms() { return mInstances; }
    void UnlockTransforms();
    const InstanceList &Instances() const { return mInstances; }

    // The renderer's shutdown: frees what the instance collisions kept.
    static void Terminate();

protected:
    // The instance at index, or null (after a notice naming the message) when there is none.
    Transform *Instance(int index, const char *message);

    ObjPtr<RndMesh> mMesh;
    InstanceList mInstances;
};
