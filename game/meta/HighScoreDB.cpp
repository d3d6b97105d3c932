/*
 * Ranks quickplay scores by song and difficulty and moves them to and from a binary record. Script
 * messages enter at Handle, which works on the list that CurrentList picks from the game
 * configuration's song and player 0's difficulty; a new score then goes through HighScoreList,
 * which finds its rank and shifts the lower ones down. The constructor sets up the songs and fills
 * their lists with placeholder scores, so it has to run before LoadRecord, which fills in songs
 * already in the table.
 */
#include "game/meta/HighScoreDB.h"
#include "game/flow/GameConfig.h"
#include "game/meta/RecordIO.h"
#include "obj/Data.h"
#include "obj/Locale.h"
#include "os/Debug.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include "utl/TextStream.h"
#include <cstring>

void HighScoreEntry::Set(const char *name, int score) {
    strncpy(mName, name ? name : "", 20);
    // strncpy writes no terminator when the name has 20 characters or more, so the last byte is
    // set by hand.
    mName[20] = 0;
    mScore = score;
}

TextStream &operator<<(TextStream &t, const HighScoreEntry &e) {
    t << MakeString("%s %d", e.mName, e.mScore);
    return t;
}

int HighScoreList::CheckHighScore(int score) const {
    for (int i = 0; i < kNumScores; i++) {
        // The comparison is strict, so a tie ranks below the score already there: with 50000,
        // 40000, 30000, 20000, 10000, a score of 40000 gets index 2 and 10000 gets -1.
        if (mEntries[i].mScore < score) return i;
    }
    return -1;
}

void HighScoreList::AddEntry(const char *name, int score) {
    int at = CheckHighScore(score);
    if (at < 0) {
        ORV_NOTIFY("Score %d is too low for list", score);
        return;
    }
    // Runs from the bottom up so that an entry is copied before it is overwritten; the lowest one
    // drops out.
    for (int i = kNumScores - 1; i > at; i--) mEntries[i] = mEntries[i - 1];
    mEntries[at].Set(name, score);
}

const HighScoreEntry &HighScoreList::GetEntry(int index) const {
    if (!ORV_CHECK_MSG(0 <= index && index < kNumScores, "( 0) <= (index) && (index) < ( kNumScores)"))
        return mEntries[0];
    return mEntries[index];
}

TextStream &operator<<(TextStream &t, const HighScoreList &l) {
    for (int i = 0; i < HighScoreList::kNumScores; i++) t << l.mEntries[i] << "\n";
    return t;
}

SongHighScores::SongHighScores(Symbol song) : mSong(song) {
    // A new list holds zeros, so the descending placeholders 50000, 40000 down to 10000 land at
    // indexes 0 to 4.
    for (HighScoreList &list : mLists) {
        for (int i = 0; i < HighScoreList::kNumScores; i++)
            list.AddEntry(TheLocale.Localize(Symbol(MakeString("highscore_dummy_%d", i)), true), 50000 - i * 10000);
    }
}

HighScoreList &SongHighScores::GetList(Difficulty diff) {
    if (!ORV_CHECK_MSG(0 <= (int)diff && (int)diff < kNumDifficulties, "( 0) <= (diff) && (diff) < ( kNumDifficulties)"))
        return mLists[0];
    return mLists[diff];
}

HighScoreDB::HighScoreDB(const SymbolVec &songs) : mNeedsSave(false) {
    for (Symbol song : songs) {
        // A song named twice is reported and keeps its first table.
        if (!ORV_CHECK_MSG(!Find(song), "!VectorFind(mSongs, songs[i])")) continue;
        mSongs.push_back(SongHighScores(song));
    }
}

// The result points into mSongs, so don't hold it across TakeScores, which swaps that vector.
SongHighScores *HighScoreDB::Find(Symbol song) {
    for (SongHighScores &s : mSongs) {
        if (s.mSong == song) return &s;
    }
    return nullptr;
}

HighScoreList *HighScoreDB::CurrentList() {
    if (!TheGameConfig) return nullptr;
    SongHighScores *song = Find(TheGameConfig->GetSong());
    return song ? &song->GetList(TheGameConfig->GetDifficulty(0)) : nullptr;
}

int HighScoreDB::CheckHighScore(int score) {
    HighScoreList *list = CurrentList();
    if (!list) return -1;
    int at = list->CheckHighScore(score);
    TheDebug << MakeString("Check: %d\n", score) << *list << MakeString("Index: %d\n", at);
    return at;
}

void HighScoreDB::AddHighScore(const char *name, int score) {
    if (HighScoreList *list = CurrentList()) list->AddEntry(name, score);
    mNeedsSave = true;
}

DataNode HighScoreDB::Handle(DataArray *msg, bool warn) {
    static Symbol check_highscore("check_highscore"), get_highscore("get_highscore"), add("add"),
        set_default_name("set_default_name"), get_default_name("get_default_name");
    Symbol m = msg->Sym(1);
    if (m == check_highscore) return DataNode(CheckHighScore(msg->Int(2)));
    if (m == get_highscore) {
        // Arguments 3 and 4 are script variables that receive the name and the score; without a
        // current list they stay as they were.
        if (HighScoreList *list = CurrentList()) {
            const HighScoreEntry &e = list->GetEntry(msg->Int(2));
            *msg->Node(3).Var(msg) = DataNode(e.mName);
            *msg->Node(4).Var(msg) = DataNode(e.mScore);
        }
        return DataNode(0);
    }
    if (m == add) {
        AddHighScore(msg->Str(2), msg->Int(3));
        return DataNode(0);
    }
    if (m == set_default_name) {
        mDefaultName = msg->Str(2);
        return DataNode(0);
    }
    if (m == get_default_name) return DataNode(mDefaultName.c_str());
    if (warn) ORV_NOTIFY("Unhandled msg: %s", m);
    return DataNode(kDataUnhandled, 0);
}

void HighScoreDB::Save(BinStream &s) {
    s << sSaveVersion << (int)mSongs.size();
    for (const SongHighScores &song : mSongs) {
        s << song.mSong;
        for (const HighScoreList &list : song.mLists) {
            for (const HighScoreEntry &e : list.mEntries) {
                // The zeroed buffer keeps leftover bytes behind a short name's terminator out of
                // the record.
                char name[20] = {};
                // A fixed field, zero-padded; a name of all 20 has no terminator.
                memcpy(name, e.mName, strnlen(e.mName, sizeof(name)));
                s.Write(name, 20);
                s << e.mScore;
            }
        }
    }
    s << mDefaultName;
}

void HighScoreDB::Load(BinStream &s) { LoadRecord(s); }

void HighScoreDB::TakeScores(HighScoreDB &from) {
    mSongs.swap(from.mSongs);
    mDefaultName = from.mDefaultName;
}

bool HighScoreDB::LoadRecord(BinStream &s) {
    int version = 0, count = 0;
    s >> version >> count;
    if (s.Fail()) return false;
    if (version < 1 || version > sSaveVersion) {
        ORV_NOTIFY("Bad high-score version %d\n", version);
        return false;
    }
    // Names took 8 bytes before version 3 and take 20 since; the terminator below goes to index 8
    // or 20, within the 21-byte array.
    int nameBytes = version < 3 ? 8 : 20;
    for (int i = 0; i < count; i++) {
        Symbol song;
        if (!ReadRecordSymbol(s, song)) return false;
        // Read into local lists first, so a record that breaks off inside a song leaves that
        // song's scores untouched.
        HighScoreList lists[kNumDifficulties];
        for (HighScoreList &list : lists) {
            for (HighScoreEntry &e : list.mEntries) {
                s.Read(e.mName, nameBytes);
                e.mName[nameBytes] = 0;
                s >> e.mScore;
            }
        }
        if (s.Fail()) return false;
        // A song the table lacks is still read in full, which keeps the stream in step for the
        // next one, and then dropped.
        if (SongHighScores *held = Find(song)) {
            for (int d = 0; d < kNumDifficulties; d++) held->mLists[d] = lists[d];
        }
    }
    // Version 1 records end after the songs, so the present default name stays.
    if (version >= 2) {
        String name;
        if (!ReadRecordString(s, name)) return false;
        mDefaultName = name;
    }
    return true;
}
