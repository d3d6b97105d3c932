/*
 * Makes one entry of a multi-mesh's transform list behave as an object of its own. SetMultiMesh
 * copies the entry into the local transform and remembers its iterator, its address and its
 * contents. World transform updates are then written back into the entry, and drawing puts the
 * shared mesh there. Both go through Entry, which checks the binding first and drops it when it no
 * longer holds.
 */
#include "render/MultiMeshProxy.h"
#include "os/Debug.h"
#include "render/Mesh.h"
#include "render/Utl.h"

namespace {
// Exact comparison: mLast is a copy of the entry, so an untouched entry matches. A NaN component
// equals nothing, itself included, so it unbinds the proxy.
bool Same(const Vector3 &a, const Vector3 &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool Same(const Transform &a, const Transform &b) {
    return Same(a.m.x, b.m.x) && Same(a.m.y, b.m.y) && Same(a.m.z, b.m.z) && Same(a.v, b.v);
}
}

RndMultiMeshProxy::RndMultiMeshProxy() : mMultiMesh(this) {}

RndMultiMeshProxy::~RndMultiMeshProxy() {}

void RndMultiMeshProxy::SetMultiMesh(RndMultiMesh *mm, Instance &it) {
    // Unbound before the local transform is set, so an UpdatedWorldXfm call made meanwhile returns
    // at once instead of writing into the old entry.
    mMultiMesh = nullptr;
    mEntry = nullptr;
    if (mm) SetLocalXfm(*it);
    mMultiMesh = mm;
    mInstance = mm ? it : Instance();
    mEntry = mm ? &*it : nullptr;
    if (mm) mLast = *it;
}

Transform *RndMultiMeshProxy::Entry() {
    RndMultiMesh *mm = mMultiMesh;
    if (!mm) return nullptr;
    // The list may have been edited behind the proxy's back: only an entry still in it and
    // still holding what the proxy last saw is used (a node freed and taken again holds another).
    for (const Transform &t : mm->Instances()) {
        if (&t == mEntry) {
            if (!Same(t, mLast)) break;
            return &*mInstance;
        }
    }
    mMultiMesh = nullptr;
    mInstance = Instance();
    mEntry = nullptr;
    return nullptr;
}

void RndMultiMeshProxy::UpdatedWorldXfm() {
    if (!mMultiMesh) return;
    // mLast must change together with the entry, or the next Entry call would take the proxy's own
    // write for a foreign edit and unbind.
    if (Transform *entry = Entry()) *entry = mLast = WorldXfm();
}

void RndMultiMeshProxy::DrawShowing(DrawType type) {
    RndMultiMesh *mm = mMultiMesh;
    if (!mm) return;
    RndMesh *mesh = mm->Mesh();
    if (!mesh) return;
    Transform *entry = Entry();
    if (!entry) return;
    mesh->SetWorldXfm(*entry);
    mesh->Draw(type);
}

void RndMultiMeshProxy::Highlight() { RndDrawable::Draw(kDrawHighlight); }

DataNode RndMultiMeshProxy::Handle(DataArray *msg, bool warn) { return UnhandledMsg(msg, warn); }

bool RndMultiMeshProxy::SyncProperty(DataArray *, DataNode &, PropOp) { return false; }

void RndMultiMeshProxy::Save(BinStream &) { TheDebug.Fail("Attempting to save a MultiMesh proxy"); }

void RndMultiMeshProxy::Load(BinStream &) { TheDebug.Fail("Attempting to load a MultiMesh proxy"); }

void RndMultiMeshProxy::Copy(const Orv::Object *, Orv::CopyType) { TheDebug.Fail("Attempting to copy a MultiMesh proxy"); }
