#include "game/meta/PracticeSectionProvider.h"
#include "os/Debug.h"

PracticeSectionProvider::PracticeSectionProvider() { Clear(); }

void PracticeSectionProvider::Clear() {
    mSections.clear();
    mFullSong = PracticeSection{Symbol("full_song"), 0, 0, 0, 0, 0};
}

void PracticeSectionProvider::SetSections(const std::vector<PracticeSection> &sections, int songTicks,
                                          float songMs) {
    mSections = sections;
    mFullSong = PracticeSection{Symbol("full_song"), 0, songTicks, 0, songMs, 0};
}

const PracticeSection &PracticeSectionProvider::GetSection(int index) const {
    if (index < 0) return mFullSong;
    // Section indices come from scripts too.
    if (!ORV_CHECK(index < NumSections())) return mFullSong;
    return mSections[index];
}

int PracticeSectionProvider::GetSectionAtTick(int tick) const {
    for (int i = 0; i < NumSections(); i++) {
        if (mSections[i].mStartTick <= tick && tick < mSections[i].mEndTick) return i;
    }
    return -1;
}
