#pragma once
#include "obj/ObjRef_p.h"
#include "render/Draw.h"
#include "render/MultiMesh.h"
#include "render/Trans.h"

// One instance of a multi-mesh as an object of its own: bound to an entry of the multi-mesh's
// transform list, it writes its world transform into the entry and draws the multi-mesh's mesh
// there. It lives only at run time: it is never saved, loaded or copied, answers no message and
// no property. The entry must stay in the list while it is bound; one that went or moved
// without the proxy being unbound is found and the proxy unbinds itself instead of writing
// through it: an entry is the proxy's while it is in the list and holds what the proxy last
// read or wrote there.
class RndMultiMeshProxy : public RndTransformable, public RndDrawable {
    ORV_CLASSNAME(RndMultiMeshProxy)
    ORV_SETTYPE(RndMultiMeshProxy)
    ORV_NEWOBJECT(RndMultiMeshProxy)
public:
    typedef RndMultiMesh::InstanceList::iterator Instance;

    RndMultiMeshProxy();
    virtual ~RndMultiMeshProxy();

    // Binds to the instance at `it` (its transform becomes the local one), or unbinds with a
    // null multi-mesh.
    void SetMultiMesh(RndMultiMesh *mm, Instance &it);
    RndMultiMesh *MultiMesh() const { return mMultiMesh; }
    // The bound entry, or null when unbound (or no longer in the list).
    Transform *Entry();

    void UpdatedWorldXfm() override;
    void DrawShowing(DrawType type) override;
    void Highlight() override;

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

private:
    ObjPtr<RndMultiMesh> mMultiMesh;
    Instance mInstance;
    // The entry's address while bound, to find it in the list.
    const Transform *mEntry = nullptr;
    // What the entry held when last read or written.
    Transform mLast;
};
