/*
 * Converts song times into slip offsets against the stream's clock and gives every listed channel
 * the same offset. PlayChunk also sets a stop time, which takes effect only if Poll is called
 * regularly.
 */
#include "audio/SlipTrack.h"
#include "obj/Data.h"
#include "os/System.h"
#include "audio/Stream.h"

SlipTrack::SlipTrack(Stream *stream, int channel)
    : mStream(nullptr), mStopTime(0), mMaxSlip(0), mOn(false) {
    // Listed before Init, which enables slipping on the listed channels.
    mChannels.push_back(channel);
    Init(stream);
}

void SlipTrack::Init(Stream *stream) {
    mStream = stream;
    mStopTime = 0;
    mOn = false;
    static Symbol synth("synth"), iop("iop"), max_slip("max_slip");
    DataArray *cfg = SystemConfig(synth, iop);
    if (cfg) cfg->FindData(max_slip, mMaxSlip, true);
    for (int channel : mChannels) mStream->EnableSlipStreaming(channel);
}

void SlipTrack::PlayChunk(float startMs, float endMs) {
    float now = mStream->GetTime();
    // Chunk 10000 to 12000 started at stream time 50000 stops at 52000; VolumeOn sets offset
    // -40000.
    mStopTime = endMs + (now - startMs);
    VolumeOn(startMs);
}

void SlipTrack::ForceOn() {
    // Drops a stop time left by PlayChunk, which Poll would otherwise still act on.
    mStopTime = 0;
    VolumeOn(mStream->GetTime());
}

void SlipTrack::Poll() {
    if (mStopTime != 0 && mStream->GetTime() > mStopTime) {
        VolumeOff();
        mStopTime = 0;
    }
}

void SlipTrack::VolumeOn(float songMs) {
    SetOffset(songMs - mStream->GetTime());
    mOn = true;
}

void SlipTrack::VolumeOff() {
    mOn = false;
    for (int channel : mChannels) mStream->SlipStop(channel);
}

void SlipTrack::SetSpeed(float speed) {
    for (int channel : mChannels) mStream->SetSlipSpeed(channel, speed);
}

void SlipTrack::SetOffset(float ms) {
    for (int channel : mChannels) mStream->SetSlipOffset(channel, ms);
}

float SlipTrack::GetCurrentOffset() const { return mStream->GetSlipOffset(mChannels.front()); }
