#pragma once
#include "beatmatch/TickedInfo.h"
#include <vector>

// A fill: the ticks from its start up to (not including) its end.
struct SoloExtent {
    int start;
    int end;
};

inline bool SoloExtentCmp(const SoloExtent &e, int tick) { return e.end < tick; }

// The fills of a song and the lanes they use.
class SoloInfo {
public:
    virtual ~SoloInfo() {}
    // After the end of the last fill.
    void AddSolo(int tick, int duration);
    bool SoloAt(int tick) const;
    void AddLanes(int tick, int lanes) { mLanes.AddInfo(tick, lanes); }
    // The lanes of the last fill at or before the tick.
    int LanesAt(int tick) const { return mLanes.ValueAt(tick); }
    int NumSolos() const { return (int)mSolos.size(); }

    TickedInfoCollection<int> mLanes;
    std::vector<SoloExtent> mSolos;
};

class DrumSoloInfo : public SoloInfo {};

// A melodic fill's chord: its notes in ascending order and their pitch classes.
struct MelodicChord {
    std::vector<int> mNotes;
    // Bit (note mod 12) for every note.
    int mPitchClasses;
};

struct TickedChord {
    int tick;
    MelodicChord chord;
};

inline bool TickedChordCmp2(int tick, const TickedChord &c) { return tick < c.tick; }

class MelodicSoloInfo : public SoloInfo {
public:
    // In strictly increasing ticks.
    void AddChord(int tick, const std::vector<int> &notes);
    // The chord of the last fill at or before the tick; none is a fatal error.
    const MelodicChord &ChordAt(int tick) const;

    std::vector<TickedChord> mChords;
};
