#pragma once
#include "game/meta/CampaignData.h"
#include "obj/Object.h"
#include "utl/Str.h"

class TextStream;

struct HighScoreEntry {
    HighScoreEntry() : mScore(0) { mName[0] = 0; }
    // At most 20 characters of the name.
    void Set(const char *name, int score);
    int mScore;
    char mName[21];
};
TextStream &operator<<(TextStream &t, const HighScoreEntry &e);

// Five best scores, best first.
class HighScoreList {
public:
    static const int kNumScores = 5;
    // Where the score enters, in front of the first lower one; -1 when none is lower.
    int CheckHighScore(int score) const;
    void AddEntry(const char *name, int score);
    const HighScoreEntry &GetEntry(int index) const;
    HighScoreEntry mEntries[kNumScores];
};
TextStream &operator<<(TextStream &t, const HighScoreList &l);

struct SongHighScores {
    explicit SongHighScores(Symbol song);
    HighScoreList &GetList(Difficulty diff);
    Symbol mSong;
    HighScoreList mLists[kNumDifficulties];
};

// The quickplay high scores of every song and difficulty, with the name last typed; the
// script object "highscores".
class HighScoreDB : public Orv::Object {
    ORV_CLASSNAME(HighScoreDB)
public:
    static const int sSaveVersion = 3;
    explicit HighScoreDB(const SymbolVec &songs);
    virtual ~HighScoreDB() {}
    virtual DataNode Handle(DataArray *msg, bool warn) override;
    virtual void Save(BinStream &s) override;
    virtual void Load(BinStream &s) override;
    // False for a damaged record (a notice); the lists read whole before it are kept.
    bool LoadRecord(BinStream &s);

    // Takes the other table's lists and default name (a table read in full elsewhere).
    void TakeScores(HighScoreDB &from);

    // The current song's list at player 0's difficulty; null for a song the table lacks.
    HighScoreList *CurrentList();
    int CheckHighScore(int score);
    void AddHighScore(const char *name, int score);
    SongHighScores *Find(Symbol song);
    const String &GetDefaultName() const { return mDefaultName; }

    // Set by every added score; the career saves and clears it.
    bool NeedsSave() const { return mNeedsSave; }
    void ClearNeedsSave() { mNeedsSave = false; }

private:
    std::vector<SongHighScores> mSongs;
    String mDefaultName;
    bool mNeedsSave;
};
