#pragma once
#include "game/play/PracticeSection.h"
#include <vector>

// The practice sections of the configured song, as the statistics and the game configuration
// read them: the front end's section list, which also serves them to its menus.
class PracticeSectionProvider {
public:
    PracticeSectionProvider();

    // The song's sections and its length, which the full-song section spans.
    void SetSections(const std::vector<PracticeSection> &sections, int songTicks, float songMs);
    void Clear();
    // The full-song section for an index below 0.
    const PracticeSection &GetSection(int index) const;
    // The index of the first section holding the tick; -1 for none (never the full song).
    int GetSectionAtTick(int tick) const;
    int NumSections() const { return (int)mSections.size(); }

private:
    std::vector<PracticeSection> mSections;
    PracticeSection mFullSong;
};
