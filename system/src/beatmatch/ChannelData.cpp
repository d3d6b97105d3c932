/*
 * Sets up a stream channel's fader, pan and effect core, and steers its slip track's speed. Calls
 * for the slip track do nothing until SetPlayable makes one. The speed sent is the slip speed
 * times the pitch shift, and mSlipChanged remembers that there is something for ResetSlipTrack to
 * undo.
 */
#include "beatmatch/ChannelData.h"
#include "audio/FaderGroup.h"
#include "audio/SlipTrack.h"
#include "audio/Stream.h"
#include <cmath>

ChannelData::ChannelData(Stream *stream, int channel, float volumeDb, float pan, FXCore core)
    : mStream(stream), mChannel(channel), mBaseFader(nullptr), mPan(pan), mConfigPan(pan), mCore(core),
      mSlipTrack(nullptr), mPitchShift(1.0f), mSlipSpeed(1.0f), mSlipChanged(false) {
    FaderGroup *group = mStream->ChannelFaders(channel);
    if (group) {
        mBaseFader = group->AddLocal(Symbol("base"));
        mBaseFader->SetVal(volumeDb);
    }
    mStream->SetPan(channel, pan);
    mStream->SetFXCore(channel, core);
}

ChannelData::~ChannelData() { delete mSlipTrack; }

void ChannelData::SetPlayable(bool playable) {
    if (playable) {
        // A second call keeps the slip track already there, with its offset and speed.
        if (!mSlipTrack) mSlipTrack = new SlipTrack(mStream, mChannel);
    } else {
        delete mSlipTrack;
        mSlipTrack = nullptr;
    }
}

void ChannelData::ForceOn() {
    if (mSlipTrack) mSlipTrack->ForceOn();
}

void ChannelData::Poll() {
    if (mSlipTrack) mSlipTrack->Poll();
}

void ChannelData::PlayChunk(float startMs, float endMs) {
    if (mSlipTrack) mSlipTrack->PlayChunk(startMs, endMs);
}

void ChannelData::SetPitchShift(float shift) {
    if (shift == mPitchShift) return;
    mPitchShift = shift;
    mSlipChanged = true;
}

void ChannelData::SetSlipTrackSpeed(float speed) {
    if (!mSlipTrack) return;
    // Far out of sync: back to normal speed until the stream catches up.
    if (std::fabs(mSlipTrack->GetCurrentOffset()) > 0.9f * mSlipTrack->MaxSlip()) speed = 1.0f;
    if (speed == mSlipSpeed && mPitchShift == 1.0f) return;
    // A speed of 0.5 with a shift of 1.5 sends 0.75, while mSlipSpeed keeps the unshifted 0.5 for
    // the next comparison.
    mSlipTrack->SetSpeed(speed * mPitchShift);
    mSlipSpeed = speed;
    mSlipChanged = true;
}

void ChannelData::ResetSlipTrack() {
    if (!mSlipTrack) return;
    if (mPitchShift == 1.0f && !mSlipChanged) return;
    mSlipTrack->SetOffset(0);
    SetSlipTrackSpeed(1.0f);
    // Cleared last, because SetSlipTrackSpeed may have just set it.
    mSlipChanged = false;
}
