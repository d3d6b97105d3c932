#pragma once
#include "obj/ObjPtrList.h"
#include "audio/Fader.h"

// The faders whose dB values add up to one sound's volume. The group only marks itself dirty;
// its user applies GetVal when it is dirty and clears the mark.
class FaderGroup {
public:
    // `owner` holds the list's references (null allowed).
    explicit FaderGroup(Orv::Object *owner);
    // Local faders go with the group; shared ones lose a client.
    ~FaderGroup();
    FaderGroup(const FaderGroup &) = delete;
    FaderGroup &operator=(const FaderGroup &) = delete;

    // The group's own fader of that name, made on first use.
    Fader *AddLocal(Symbol name);
    // A fader already in the group is not added again.
    void Add(Fader *fader);
    // Null when absent, or with `fail` the failure "bad local fader: %s".
    Fader *FindLocal(Symbol name, bool fail) const;
    // The sum in dB; 0 for an empty group.
    float GetVal() const;

    bool Dirty() const { return mDirty; }
    void SetDirty() { mDirty = true; }
    void ClearDirty() { mDirty = false; }
    const ObjPtrList<Fader> &Faders() const { return mFaders; }

private:
    ObjPtrList<Fader> mFaders;
    bool mDirty;
};
