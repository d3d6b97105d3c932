/*
 * Collects the faders of one sound and adds up their values. The link runs both ways, the group
 * listing the fader and the fader listing the group, so joining and leaving change both sides.
 */
#include "audio/FaderGroup.h"
#include "os/Debug.h"

FaderGroup::FaderGroup(Orv::Object *owner) : mFaders(owner), mDirty(true) {}

FaderGroup::~FaderGroup() {
    // The fader leaves the list before it may be deleted, so the list holds no reference to it by
    // then.
    while (!mFaders.empty()) {
        Fader *fader = mFaders.front();
        mFaders.erase(mFaders.begin());
        fader->RemoveClient(this);
        if (!fader->LocalName().Null()) delete fader;
    }
}

Fader *FaderGroup::AddLocal(Symbol name) {
    ORV_ASSERT(!name.Null());
    Fader *fader = FindLocal(name, false);
    if (fader) return fader;
    fader = new Fader;
    fader->SetLocalName(name);
    fader->AddClient(this);
    mFaders.push_back(fader);
    mDirty = true;
    return fader;
}

void FaderGroup::Add(Fader *fader) {
    if (mFaders.find(fader) != mFaders.end()) return;
    fader->AddClient(this);
    mFaders.push_back(fader);
    mDirty = true;
}

Fader *FaderGroup::FindLocal(Symbol name, bool fail) const {
    // Shared faders have a null name, so a search for null would otherwise find one of them.
    if (!name.Null()) {
        for (Fader *fader : mFaders) {
            if (fader->LocalName() == name) return fader;
        }
    }
    if (fail) ORV_FAIL("bad local fader: %s", name.Str());
    return nullptr;
}

float FaderGroup::GetVal() const {
    float sum = 0.0f;
    for (Fader *fader : mFaders) sum += fader->GetVal();
    return sum;
}
