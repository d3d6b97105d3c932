/*
 * Supplies the song's practice sections to a list and to scripts. InitData loads the chart into a
 * short-lived song database, copies the sections out and marks those that hold gems. Two
 * numberings meet here: list rows count the full song as row 0, while section indices start at the
 * first real section, so row 3 is section 2 and index -1 is the full song.
 */
#include "game/meta/PracticeSectionProvider.h"
#include "beatmatch/GameGem.h"
#include "beatmatch/MidiParserMgr.h"
#include "game/flow/GameConfig.h"
#include "game/meta/ProviderUtl.h"
#include "game/play/SongDB.h"
#include "obj/Data.h"
#include "os/Debug.h"

PracticeSectionProvider::PracticeSectionProvider() : mStartSection(0) {
    mSections.reserve(100);
    Clear();
}

void PracticeSectionProvider::Clear() {
    mSections.clear();
    mFullSong = PracticeSection{Symbol("full_song"), 0, 0, 0, 0, 0};
}

void PracticeSectionProvider::SetSections(const std::vector<PracticeSection> &sections, int songTicks,
                                          float songMs) {
    mSections = sections;
    mFullSong = PracticeSection{Symbol("full_song"), 0, songTicks, 0, songMs, 0};
}

// The reference points into the provider, so it must not be kept across a call that replaces or
// clears the sections.
const PracticeSection &PracticeSectionProvider::GetSection(int index) const {
    if (index < 0) return mFullSong;
    // Section indices come from scripts too.
    if (!ORV_CHECK(index < NumSections())) return mFullSong;
    return mSections[index];
}

int PracticeSectionProvider::GetSectionAtTick(int tick) const {
    for (int i = 0; i < NumSections(); i++) {
        // The end tick is outside the section: with sections 0 to 480 and 480 to 960, tick 480
        // belongs to the second.
        if (mSections[i].mStartTick <= tick && tick < mSections[i].mEndTick) return i;
    }
    return -1;
}

void PracticeSectionProvider::InitFromDB(SongDB &db) {
    SetSections(db.GetPracticeSections(), db.GetSongDurationTick(), db.GetSongDurationMs());
    if (mSections.empty() || !TheGameConfig || TheGameConfig->GetNumPlayers() > 1) return;
    int track = TheGameConfig->GetTrackNum(0);
    if (track < 0) return;
    // Gems and sections are walked together in one pass, which relies on both being in tick order.
    // A gem in a gap between sections marks neither, and a section that no gem reaches keeps the
    // mEmpty it came with.
    size_t at = 0;
    for (const GameGem &gem : db.GetGems(track)) {
        while (at < mSections.size() && mSections[at].mEndTick <= gem.GetTick()) at++;
        if (at == mSections.size()) break;
        if (mSections[at].mStartTick <= gem.GetTick()) mSections[at].mEmpty = 0;
    }
}

void PracticeSectionProvider::InitData(RndDir *) {
    mSections.clear();
    mStartSection = 0;
    ORV_ASSERT_MSG(!TheMidiParserMgr, "!TheMidiParserMgr");
    MidiParserMgr *held = TheMidiParserMgr;
    TheMidiParserMgr = new MidiParserMgr;
    TheGameConfig->AssignTracks();
    {
        // The inner block destroys the database before the parser manager set up for it is
        // deleted.
        SongDB db(TheGameConfig->GetNumPlayers());
        db.Load(TheGameConfig->GetSongAudioData(), 4, TheGameConfig->GetTrackConfigList());
        InitFromDB(db);
    }
    delete TheMidiParserMgr;
    TheMidiParserMgr = held;
}

const char *PracticeSectionProvider::Text(int row, int, int slot) const {
    ORV_ASSERT_MSG(slot == 0, "slot == 0");
    return LocalizeText(DataSymbol(row));
}

RndMat *PracticeSectionProvider::Mat(int, int, int) const {
    ORV_ASSERT_MSG(false, "false");
    return nullptr;
}

int PracticeSectionProvider::DataIndex(Symbol name) const {
    for (int row = 0; row < NumData(); row++) {
        if (DataSymbol(row) == name) return row;
    }
    return -1;
}

bool PracticeSectionProvider::IsActive(int row) const {
    // mStartSection is a row, so any value above 0 also turns off the full song in row 0.
    if (row < mStartSection) return false;
    if (row == 0) return true;
    return row - 1 < NumSections() && !mSections[row - 1].mEmpty;
}

Symbol PracticeSectionProvider::SectionAfterLast() const {
    DataArray *chosen = TheGameConfig->Property(Symbol("practice_sections"))->Array();
    int last = chosen->Int(1);
    // -1 stands for the full song, which nothing follows. With 8 sections, a last choice of 3
    // gives section 4, and 7 gives none, since 7 + 1 reaches the count.
    if (last == -1 || last + 1 >= NumSections()) return Symbol();
    return mSections[last + 1].mName;
}

DataNode PracticeSectionProvider::Handle(DataArray *msg, bool warn) {
    static Symbol section_after_last("section_after_last"), set_start_section("set_start_section");
    Symbol m = msg->Sym(1);
    if (m == section_after_last) return DataNode(SectionAfterLast());
    if (m == set_start_section) {
        // The script sends a section index: 2 becomes row 3, and -1 becomes row 0, which lets
        // every row through the start test.
        mStartSection = msg->Int(2) + 1;
        return DataNode(0);
    }
    return Orv::Object::Handle(msg, warn);
}
