#pragma once
#include "obj/Object.h"
#include "ui/ListProvider.h"
#include "utl/Symbol.h"
#include <vector>

class DataArray;
class RndDir;
class RndMat;

// The song list of the career, the store or quickplay: its rows, a header where each venue's
// (or the store's) songs begin, a blurb under the last career song and the columns of stars,
// high score, tick and gold. The rows are the configuration's song arrays. The script object
// "song_provider"; it serves the front end's list with the list provider's calls.
class SongProvider : public Orv::Object, public ListProvider {
    ORV_CLASSNAME(SongProvider)
public:
    struct SongHeader {
        // -1 while no row of the group is listed.
        int mFirstRow;
        // A venue, or "store".
        Symbol mGroup;
    };

    SongProvider();
    virtual ~SongProvider() {}
    virtual DataNode Handle(DataArray *msg, bool warn) override;

    // The list's calls.
    const char *Text(int row, int, int slot) const override;
    RndMat *Mat(int row, int, int slot) const override;
    Symbol DataSymbol(int row) const override { return GetSong(row); }
    int DataIndex(Symbol song) const override { return GetIndex(song); }
    int NumData() const override { return (int)mSongs.size(); }
    bool IsActive(int row) const override;
    void InitData(RndDir *dir) override;
    float GapSize(int row) const override;

    // The headers and the blurb of rows already in place: what InitData does after the rows.
    void SetRows(const std::vector<DataArray *> &songs);
    Symbol GetSong(int row) const;
    // Null, with a notice, past the last row.
    DataArray *GetSongData(int row) const;
    DataArray *GetSongData(Symbol song) const;
    int GetIndex(Symbol song) const;
    const char *GetSongName(int row) const;
    const char *GetHighScore(int row) const;
    const char *GetStars(int row) const;
    bool IsGold(int row) const;
    bool IsChecked(int row) const;
    int NumHeaders(int row) const;
    const char *GetHeader(int row) const;
    const char *GetBlurb(int row) const;
    int GetBlurbRow() const { return mBlurbRow; }
    const std::vector<SongHeader> &Headers() const { return mHeaders; }

    bool HasInstrument(Symbol song, Symbol instrument) const;
    int TrackNumOfInstrument(Symbol song, Symbol instrument) const;
    Symbol GetInstrument(Symbol song, int track) const;

    bool QuickplayMode() const { return mQuickplay; }
    void SetQuickplayMode(bool on) { mQuickplay = on; }
    void SetStoreMode(bool on) { mStoreMode = on; }

private:
    Symbol Group(int row) const;
    // Quickplay's columns stay empty outside co-op.
    bool ColumnsHidden() const;
    DataArray *Tracks(Symbol song) const;

    DataArray *mSongsConfig;
    bool mQuickplay;
    bool mStoreMode;
    std::vector<SongHeader> mHeaders;
    int mBlurbRow;
    std::vector<DataArray *> mSongs;
    RndDir *mDir;
};
