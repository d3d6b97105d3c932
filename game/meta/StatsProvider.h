#pragma once
#include "obj/Object.h"
#include "ui/ListProvider.h"
#include "utl/Str.h"

class Stats;

// The end-of-song statistics list: a row per section of the song with its name and, per
// player, the share of its notes hit in one of three columns (plain, best, worst) so that the
// list can colour a player's best and worst sections. Slot 0 the section, slots 1 to 3 the
// first player's columns in a two-player game, slots 4 to 6 the last player's.
class StatsProvider : public ListProvider, public Orv::Object {
    ORV_DECLARE_OBJECT(StatsProvider)
public:
    StatsProvider();
    virtual ~StatsProvider();
    virtual const char *Text(int showing, int data, int slot) const override;
    virtual RndMat *Mat(int showing, int data, int slot) const override { return nullptr; }
    virtual int NumData() const override;
    virtual DataNode Handle(DataArray *msg, bool warn) override;

    // Taken from the players' statistics at construction; tests set their own.
    void SetStats(const Stats *p0, const Stats *p1, bool multiplayer);
    // Best starts at 0 and worst at 100 over the sections with notes; worst is -1 when equal.
    static void GetBestWorstSection(const Stats &stats, int &best, int &worst);

private:
    const Stats *mStats[2];
    int mBest[2];
    int mWorst[2];
    bool mMultiplayer;
    mutable String mText;
};
