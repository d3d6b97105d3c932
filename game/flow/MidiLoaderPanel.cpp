#include "game/flow/MidiLoaderPanel.h"
#include "os/Debug.h"

MidiLoaderPanel *TheMidiLoader = nullptr;

MidiLoaderPanel::MidiLoaderPanel() : mHasBuffer(false) {
    ORV_ASSERT(!TheMidiLoader);
    TheMidiLoader = this;
}

MidiLoaderPanel::~MidiLoaderPanel() {
    if (TheMidiLoader == this) TheMidiLoader = nullptr;
}

void MidiLoaderPanel::GetBuffer(void *&buffer, int &size) {
    ORV_ASSERT(mHasBuffer);
    buffer = mHasBuffer ? &mBuffer[0] : nullptr;
    size = mHasBuffer ? (int)mBuffer.size() : 0;
}

void MidiLoaderPanel::FreeBuffer() {
    std::string().swap(mBuffer);
    mHasBuffer = false;
}
