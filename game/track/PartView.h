#pragma once
#include "render/Utl.h"
#include <list>

class RndAnimatable;
class RndGroup;

// A private copy of one of the track directory's views (a group of meshes, particles and
// animations) for an effect of one track: put into a group and taken out again as the effect
// comes and goes, its animations found by a name tag.
class PartView {
public:
    explicit PartView(const char *name);
    ~PartView();
    PartView(const PartView &) = delete;
    PartView &operator=(const PartView &) = delete;

    void AddTo(RndGroup *group);
    // Out of that group; with null, out of every group and off its parent.
    void Remove(RndGroup *group);
    // The copy of the first animation whose template's name holds the tag.
    RndAnimatable *GetAnim(const char *tag);
    RndGroup *Group() const { return mGroup; }

private:
    RndGroup *mGroup;
    std::list<ObjPair> mCopies;
};
