#pragma once
#include "game/track/GemRep.h"

class RndMesh;
class RndMultiMesh;

// One head mesh of the gems and the representation parts now showing it, drawn together: as
// one multi-mesh draw when instanced, else once per part.
class GemPartTemplate {
public:
    GemPartTemplate(RndMesh *mesh, bool instanced);
    ~GemPartTemplate();
    GemPartTemplate(const GemPartTemplate &) = delete;
    GemPartTemplate &operator=(const GemPartTemplate &) = delete;

    void DrawAllParts();
    RndMesh *Mesh() const { return mMesh; }
    RndMultiMesh *MultiMesh() const { return mMultiMesh; }
    GemRep::PartList &Instances() { return mInstances; }

private:
    RndMesh *mMesh;
    RndMultiMesh *mMultiMesh;
    GemRep::PartList mInstances;
};
