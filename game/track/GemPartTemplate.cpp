#include "game/track/GemPartTemplate.h"
#include "render/Mesh.h"
#include "render/MultiMesh.h"
#include "utl/Fail.h"

GemPartTemplate::GemPartTemplate(RndMesh *mesh, bool instanced) : mMesh(mesh), mMultiMesh(nullptr) {
    if (instanced) {
        mMultiMesh = Orv::Object::New<RndMultiMesh>();
        mMultiMesh->SetMesh(mesh);
    }
}

GemPartTemplate::~GemPartTemplate() {
    ORV_ASSERT_MSG(mInstances.Empty(), "mInstances.empty()");
    // Parts still listed would point at a freed template.
    while (GemRep::Part *p = mInstances.First()) p->SetShowing(false);
    delete mMultiMesh;
}

void GemPartTemplate::DrawAllParts() {
    if (!mMultiMesh) {
        for (GemRep::Part *p = mInstances.First(); p; p = p->Next()) p->Draw();
        return;
    }
    // Nodes carry over between frames: appended only past last frame's count, freed below it.
    RndMultiMesh::InstanceList &xfms = mMultiMesh->LockTransforms();
    auto it = xfms.begin();
    for (GemRep::Part *p = mInstances.First(); p; p = p->Next()) {
        if (it == xfms.end()) it = xfms.insert(it, Transform());
        p->FillXfm(*it);
        ++it;
    }
    xfms.erase(it, xfms.end());
    // Unlocked first, so a back end that keeps the instances its own way draws this frame's.
    mMultiMesh->UnlockTransforms();
    mMultiMesh->DrawShowing(RndDrawable::kDrawNormal);
}
