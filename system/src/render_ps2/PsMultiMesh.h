#pragma once
#include "render/MultiMesh.h"

// The PS2 multi-mesh, made under the generic name "MultiMesh": the mesh's patch goes to VU1
// once a material pass, and MMESH draws it at each instance transform, the transforms streamed
// in batches that fit one input buffer beside the patch. A mesh of several patches, which MMESH
// cannot read, is drawn instance by instance as a mesh.
class PsMultiMesh : public RndMultiMesh {
    ORV_NEWOBJECT(PsMultiMesh)
public:
    void DrawShowing(DrawType type) override;
    // Transforms a batch takes beside a patch ending at `patchSize`: 0 when fewer than two fit.
    static int BatchLimit(int patchSize);
    static void Init();
};
