#pragma once
#include "game/play/PracticeSection.h"
#include "obj/Object.h"
#include "ui/ListProvider.h"
#include <vector>

class RndDir;
class RndMat;
class SongDB;

// The practice sections of the configured song: row 0 the full song, then the song's sections,
// those holding none of player 0's gems inactive, as are the rows before the start section.
// The statistics and the game configuration read the sections; the front end's section list
// and its scripts ("section_provider") choose among them.
class PracticeSectionProvider : public Orv::Object, public ListProvider {
    ORV_CLASSNAME(PracticeSectionProvider)
public:
    PracticeSectionProvider();
    virtual ~PracticeSectionProvider() {}
    virtual DataNode Handle(DataArray *msg, bool warn) override;

    // The list's calls.
    const char *Text(int row, int, int slot) const override;
    RndMat *Mat(int, int, int) const override;
    Symbol DataSymbol(int row) const override { return GetSection(row - 1).mName; }
    int DataIndex(Symbol name) const override;
    int NumData() const override { return NumSections() + 1; }
    bool IsActive(int row) const override;
    // The configured song's sections, read from its chart.
    void InitData(RndDir *dir) override;

    // The song database's sections, marked by player 0's gems when one player plays.
    void InitFromDB(SongDB &db);
    // The song's sections and its length, which the full-song section spans.
    void SetSections(const std::vector<PracticeSection> &sections, int songTicks, float songMs);
    void Clear();
    // The full-song section for an index below 0 or past the last section.
    const PracticeSection &GetSection(int index) const;
    // The index of the first section holding the tick; -1 for none (never the full song).
    int GetSectionAtTick(int tick) const;
    int NumSections() const { return (int)mSections.size(); }
    // The section after the last one chosen; the empty symbol when that is the song's last.
    Symbol SectionAfterLast() const;
    void SetStartSection(int row) { mStartSection = row; }

private:
    std::vector<PracticeSection> mSections;
    PracticeSection mFullSong;
    int mStartSection;
};
