/*
 * Judges drum strikes against the group of gems nearest in time. The constructor links each gem to
 * the next on its pad; Swing finds the group, and RelevantGem picks the gem in it that takes the
 * hit or miss.
 */
#include "beatmatch/DrumTrackWatcherImpl.h"
#include "beatmatch/GameGemList.h"
#include "os/Debug.h"
#include <cstdlib>

DrumTrackWatcherImpl::DrumTrackWatcherImpl(int track, int player, SongData *data, GameGemList *gems,
                                           GameGemInfoList *infos, TrackWatcherParent *parent, DataArray *cfg)
    : TrackWatcherImpl(track, player, data, gems, infos, parent, cfg) {
    int n = NumGems();
    mNextOnPad.assign(n, -1);
    int last[8];
    for (int &l : last) l = -1;
    // Runs backwards so that last[] holds the following gem of each pad: pads 0, 1, 0 give 2, -1,
    // -1.
    for (int g = n - 1; g >= 0; g--) {
        int pad = LowestSlot(g);
        mNextOnPad[g] = last[pad];
        last[pad] = g;
    }
}

int DrumTrackWatcherImpl::NextGemAfter(int gem) {
    if (!ORV_CHECK(0 <= gem && gem < (int)mNextOnPad.size())) return -1;
    return mNextOnPad[gem];
}

// A gem on the struck pad wins even if played. Otherwise the nearest pad does, unplayed gems
// first: for pads 1 and 4, a strike on 2 picks 1, or 4 once 1 is played. Ties go to the earlier
// gem.
int DrumTrackWatcherImpl::RelevantGem(int first, int last, int slot) const {
    for (int g = first; g <= last; g++) {
        if (LowestSlot(g) == slot) return g;
    }
    bool anyUnplayed = false;
    for (int g = first; g <= last; g++) anyUnplayed = anyUnplayed || !Played(g);
    int closest = -1;
    int best = 0;
    for (int g = first; g <= last; g++) {
        if (anyUnplayed && Played(g)) continue;
        int d = std::abs(LowestSlot(g) - slot);
        if (closest == -1 || d < best) {
            closest = g;
            best = d;
        }
    }
    ORV_ASSERT(closest != -1);
    return closest == -1 ? first : closest;
}

void DrumTrackWatcherImpl::Swing(int slot, bool strum) {
    if (mSustainedGem != -1) KillSustain(mSustainedGem);
    float now = Now();
    if (NumGems() == 0) {
        OnMiss(now, slot, -1);
        return;
    }
    int c = mGemList->ClosestMarkerIdx(now + mSyncOffset);
    float t = Gem(c).GetMs();
    bool window = InSlopWindow(t, now);
    int first = c, last = c;
    while (first > 0 && Gem(first - 1).GetMs() == t) first--;
    while (last + 1 < NumGems() && Gem(last + 1).GetMs() == t) last++;
    // A group wholly before mAutoCaptureExtent swallows the strike, with neither hit nor miss.
    if (last < mAutoCaptureExtent) return;
    int g = RelevantGem(first, last, slot);
    if (!window || Played(g) || !Playable(g)) {
        OnMiss(now, slot, g);
        return;
    }
    ORV_ASSERT(Gem(g).NumSlots() == 1);
    if (LowestSlot(g) == slot) {
        OnHit(now, slot, g, false);
    } else {
        OnMiss(now, slot, g);
    }
}
