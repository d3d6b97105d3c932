#include "beatmatch/SoloInfo.h"
#include "os/Debug.h"
#include <algorithm>

void SoloInfo::AddSolo(int tick, int duration) {
    // Fills in time order; one may start where the last ended.
    ORV_ASSERT(mSolos.empty() || mSolos.back().end <= tick);
    mSolos.push_back(SoloExtent{tick, tick + duration});
}

bool SoloInfo::SoloAt(int tick) const {
    auto it = std::lower_bound(mSolos.begin(), mSolos.end(), tick, SoloExtentCmp);
    // The extent whose end is not below the tick; its end itself is outside.
    for (; it != mSolos.end() && it->end <= tick; ++it) {}
    return it != mSolos.end() && it->start <= tick && tick < it->end;
}

void MelodicSoloInfo::AddChord(int tick, const std::vector<int> &notes) {
    ORV_ASSERT(mChords.empty() || mChords.back().tick < tick);
    TickedChord c;
    c.tick = tick;
    c.chord.mNotes = notes;
    std::sort(c.chord.mNotes.begin(), c.chord.mNotes.end());
    c.chord.mPitchClasses = 0;
    for (int n : c.chord.mNotes) c.chord.mPitchClasses |= 1 << (((n % 12) + 12) % 12);
    mChords.push_back(c);
}

const MelodicChord &MelodicSoloInfo::ChordAt(int tick) const {
    static const MelodicChord kNone{{}, 0};
    auto it = std::upper_bound(mChords.begin(), mChords.end(), tick, TickedChordCmp2);
    if (it == mChords.begin()) {
        ORV_FAIL("No chord information available at tick %d, fix MIDI file", tick);
        return kNone;
    }
    return (it - 1)->chord;
}
