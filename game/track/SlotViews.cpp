/*
 * Keeps a fixed placement per slot and, while an effect runs there, a borrowed pointer to the
 * group to draw. StartInstance fills a slot, Poll advances and expires it, and DrawShowing moves
 * the group to each busy slot in turn. The groups belong to the caller; only the placements are
 * deleted here.
 */
#include "game/track/SlotViews.h"
#include "game/track/TrackConfig.h"
#include "math/Trig.h"
#include "render/Group.h"
#include <algorithm>

SlotViews::SlotViews(RndGroup *nowBarGroup, const TrackConfig &config, float angle)
    : mPlacements(kNumSlots, nullptr), mInstances(kNumSlots, nullptr), mStartTimes(kNumSlots, 0.0f),
      mGemTimes(kNumSlots, 0.0f), mEndFrames(kNumSlots, 0.0f) {
    for (int s = 0; s < kNumSlots; s++) {
        RndGroup *g = Orv::Object::New<RndGroup>();
        // The middle slot stays upright and the others lean by their distance from it: slot 4 gets
        // twice the angle, slot 0 minus twice.
        float a = (s - 2) * angle;
        if (config.IsLefty()) a = -a;
        float c = Cosine(a), sn = Sine(a);
        Transform &x = g->LocalXfm();
        x.m = Orv::Matrix3(c, 0, -sn, 0, 1, 0, sn, 0, c);
        x.v.Set(config.GetSlotCenter(s), 0, 0);
        g->SetTransParent(nowBarGroup, false);
        g->SetDirty();
        mPlacements[s] = g;
    }
    if (nowBarGroup) nowBarGroup->AddObject(this, nullptr);
}

SlotViews::~SlotViews() {
    for (int s = 0; s < kNumSlots; s++) Reset(s);
    for (RndGroup *g : mPlacements) delete g;
}

void SlotViews::StartInstance(int slot, RndGroup *group, float ms, float gemMs, float endFrame) {
    if (mGemTimes[slot] == gemMs) return;
    mInstances[slot] = group;
    mStartTimes[slot] = ms;
    mGemTimes[slot] = gemMs;
    mEndFrames[slot] = endFrame;
}

void SlotViews::Reset(int slot, float gemMs) {
    if (mGemTimes[slot] == gemMs) return;
    Reset(slot);
}

void SlotViews::Reset(int slot) { mInstances[slot] = nullptr; }

void SlotViews::Poll(float ms) {
    float latest = *std::max_element(mStartTimes.begin(), mStartTimes.end());
    // Starts at 1000 and 1500 ms polled at 1600 both use 100 ms, so a later start also prolongs
    // earlier instances.
    float frame = (ms - latest) * kMsToFPS;
    for (int s = 0; s < kNumSlots; s++) {
        if (!mInstances[s]) continue;
        mInstances[s]->SetFrame(frame, 1.0f);
        // An end frame of 0 means no automatic end.
        if (mEndFrames[s] != 0 && mEndFrames[s] < frame) Reset(s);
    }
}

void SlotViews::DrawShowing(DrawType type) {
    for (int s = kNumSlots - 1; s >= 0; s--) {
        RndGroup *g = mInstances[s];
        if (!g) continue;
        const Transform &place = mPlacements[s]->WorldXfm();
        Transform world;
        Multiply(g->LocalXfm().m, place.m, world.m);
        // The group's own offset is dropped; only its rotation and scale are kept.
        world.v = place.v;
        g->SetWorldXfm(world);
        g->DrawShowing(kDrawNormal);
    }
}
