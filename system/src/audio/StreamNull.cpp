/*
 * Keeps a settable clock and real fader groups, so callers can mix and time a song that makes no
 * sound.
 */
#include "audio/StreamNull.h"
#include "os/Debug.h"
#include "audio/FaderGroup.h"

StreamNull::StreamNull(float startMs) {
    mTimer.Reset(startMs);
    AddVirtualChannels(kNumChannelFaders);
}

StreamNull::~StreamNull() {
    for (FaderGroup *group : mChannelFaders) delete group;
}

void StreamNull::Resync(float ms) {
    // Stopped first, so the clock rests at the new position until Play.
    mTimer.Stop();
    mTimer.Reset(ms);
}

FaderGroup *StreamNull::ChannelFaders(int channel) {
    if (channel < 0 || channel >= (int)mChannelFaders.size()) {
        ORV_FAIL("StreamNull: no channel %d (the stream has %d)", channel, (int)mChannelFaders.size());
        return nullptr;
    }
    return mChannelFaders[channel];
}

void StreamNull::AddVirtualChannels(int n) {
    // Groups are appended, so existing channel numbers stay valid.
    for (int i = 0; i < n; i++) mChannelFaders.push_back(new FaderGroup(nullptr));
}
