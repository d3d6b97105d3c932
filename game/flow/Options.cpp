#include "game/flow/Options.h"
#include "os/Debug.h"

Options *TheOptions = nullptr;

Options::Options() : mBandVolume(0), mGuitarVolume(0), mStereo(true), mSyncOffset(0) {
    ORV_ASSERT(!TheOptions);
    TheOptions = this;
}

Options::~Options() {
    if (TheOptions == this) TheOptions = nullptr;
}

void OptionsInit() {}

Orv::Object *OptionsHandler() { return nullptr; }
