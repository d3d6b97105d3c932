#pragma once
#include "obj/Object.h"
#include "render/Rnd.h"

// A lens flare, so far only what the renderer's point tests reach of it: the visibility answer
// of its last test.
class RndFlare : public virtual Orv::Object {
    ORV_CLASSNAME(Flare)
    ORV_SETTYPE(Flare)
public:
    RndFlare() : mVisible(false) {}
    // A queued test must not outlive its flare.
    virtual ~RndFlare() {
        if (TheRnd) TheRnd->RemovePointTest(this);
    }
    bool Visible() const { return mVisible; }
    void SetVisible(bool b) { mVisible = b; }

private:
    bool mVisible;
};
