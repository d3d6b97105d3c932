#pragma once
#include "beatmatch/DataEventList.h"
#include "game/play/Difficulty.h"
#include "utl/Symbol.h"
#include <vector>

class DataArray;

// The career as the configuration describes it: the venues in order with their songs (the last
// one the encore), the store's songs, how many songs pass a venue and the cash awards. It holds
// no progress; the pointers borrow the configuration tree.
class CampaignData {
public:
    CampaignData();

    // Reports each venue without five songs; the career goes on with what it has.
    void VerifyData() const;

    SymbolVec GetAllVenues() const;
    // Easy leaves out the last venue.
    int GetNumVenues(Difficulty diff) const;
    // The number of venues for one the order lacks.
    int GetVenueIndex(Symbol venue) const;
    SymbolVec GetSongsForVenue(Symbol venue) const;
    // Every venue's songs in order, then the store's.
    SymbolVec GetAllSongs() const;
    SymbolVec GetCareerSongs(Difficulty diff) const;
    // The empty symbol after the difficulty's last venue.
    Symbol GetNextVenue(Symbol venue, Difficulty diff) const;
    SymbolVec GetStoreSongs() const;
    Symbol GetVenueForSong(Symbol song) const;
    bool IsStoreSong(Symbol song) const;
    int GetRequiredSongs(Difficulty diff, Symbol venue) const;
    int GetStartingCash() const;
    int GetStarAward(Difficulty diff, int stars) const;
    int GetStatusAward(Difficulty diff, int status) const;

private:
    DataArray *VenueArray(Symbol venue) const;

    DataArray *mCampaign;
    DataArray *mOrder;
    DataArray *mStoreSongs;
};
