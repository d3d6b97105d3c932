/*
 * Answers questions about the career by reading configuration arrays afresh on each call; the
 * object keeps three borrowed pointers and no results. In the order array, element 0 is the tag
 * and each later element is a venue, itself holding its name at 0 and its songs from 1. Venue
 * indexes handed out are zero-based, so array access adds one. The difficulty matters mainly
 * through the venue count, from which the career songs, the next venue and the required songs
 * follow.
 */
#include "game/meta/CampaignData.h"
#include "obj/Data.h"
#include "obj/SystemConfig.h"
#include "os/Debug.h"
#include "utl/MakeString.h"

// The order is looked up through mCampaign, so that member has to stay declared before mOrder.
CampaignData::CampaignData()
    : mCampaign(SystemConfig(Symbol("campaign"))), mOrder(mCampaign->FindArray("order")),
      mStoreSongs(SystemConfig(Symbol("store"), Symbol("song"))) {
    VerifyData();
}

void CampaignData::VerifyData() const {
    for (int i = 1; i < mOrder->Size(); i++) {
        DataArray *venue = mOrder->Array(i);
        int songs = venue->Size() - 1;
        if (songs != 5) ORV_NOTIFY("campaign.dta error:\nVenue %s needs 5 songs: has %d\n", venue->Sym(0), songs);
    }
}

SymbolVec CampaignData::GetAllVenues() const {
    SymbolVec venues;
    for (int i = 1; i < mOrder->Size(); i++) venues.push_back(mOrder->Array(i)->Sym(0));
    return venues;
}

// With eight venues configured, easy counts seven and the other difficulties eight.
int CampaignData::GetNumVenues(Difficulty diff) const {
    int all = mOrder->Size() - 1;
    return diff == kDifficultyEasy ? all - 1 : all;
}

int CampaignData::GetVenueIndex(Symbol venue) const {
    int count = mOrder->Size() - 1;
    for (int i = 0; i < count; i++) {
        if (mOrder->Array(i + 1)->Sym(0) == venue) return i;
    }
    return count;
}

DataArray *CampaignData::VenueArray(Symbol venue) const { return mOrder->FindArray(venue); }

SymbolVec CampaignData::GetSongsForVenue(Symbol venue) const {
    DataArray *arr = VenueArray(venue);
    SymbolVec songs;
    for (int i = 1; i < arr->Size(); i++) songs.push_back(arr->Sym(i));
    return songs;
}

SymbolVec CampaignData::GetAllSongs() const {
    SymbolVec songs;
    for (int i = 1; i < mOrder->Size(); i++) {
        DataArray *venue = mOrder->Array(i);
        for (int j = 1; j < venue->Size(); j++) songs.push_back(venue->Sym(j));
    }
    // Nothing removes duplicates: a song listed both in a venue and in the store comes back twice.
    SymbolVec store = GetStoreSongs();
    songs.insert(songs.end(), store.begin(), store.end());
    return songs;
}

SymbolVec CampaignData::GetCareerSongs(Difficulty diff) const {
    SymbolVec songs;
    int venues = GetNumVenues(diff);
    for (int i = 1; i <= venues && i < mOrder->Size(); i++) {
        DataArray *venue = mOrder->Array(i);
        for (int j = 1; j < venue->Size(); j++) songs.push_back(venue->Sym(j));
    }
    return songs;
}

Symbol CampaignData::GetNextVenue(Symbol venue, Difficulty diff) const {
    int index = GetVenueIndex(venue);
    // An unknown venue has to be caught first, since its index also satisfies the next test and
    // would pass for the last venue.
    if (index == mOrder->Size() - 1) {
        ORV_FAIL("Venue not found: %s\n", venue);
        return Symbol();
    }
    if (index >= GetNumVenues(diff) - 1) return Symbol();
    // One step skips the tag and one moves on: index 0 gives element 2, the second venue.
    return mOrder->Array(index + 2)->Sym(0);
}

SymbolVec CampaignData::GetStoreSongs() const {
    SymbolVec songs;
    for (int i = 1; i < mStoreSongs->Size(); i++) songs.push_back(mStoreSongs->Array(i)->Sym(0));
    return songs;
}

// Searches the venues alone, so a store song that no venue lists ends in the failure; IsStoreSong
// can be asked beforehand.
Symbol CampaignData::GetVenueForSong(Symbol song) const {
    for (int i = 1; i < mOrder->Size(); i++) {
        DataArray *venue = mOrder->Array(i);
        for (int j = 1; j < venue->Size(); j++) {
            if (venue->Sym(j) == song) return venue->Sym(0);
        }
    }
    ORV_FAIL("Song not found: %s\n", song);
    return Symbol();
}

bool CampaignData::IsStoreSong(Symbol song) const {
    for (int i = 1; i < mStoreSongs->Size(); i++) {
        if (mStoreSongs->Array(i)->Sym(0) == song) return true;
    }
    return false;
}

int CampaignData::GetRequiredSongs(Difficulty diff, Symbol venue) const {
    DataArray *entry = mCampaign->FindArray("required_songs")->FindArray((int)diff);
    // Element 0 is the difficulty key, 1 the count for ordinary venues and 2 the count for the
    // difficulty's last one. With eight venues, index 6 reads element 2 on easy but element 1
    // elsewhere.
    return entry->Int(GetVenueIndex(venue) < GetNumVenues(diff) - 1 ? 1 : 2);
}

int CampaignData::GetStartingCash() const { return mCampaign->FindArray("cash")->FindArray("starting")->Int(1); }

int CampaignData::GetStarAward(Difficulty diff, int stars) const {
    if (stars < 3) return 0;
    // Stars come from play and records: outside the table is no award in any build.
    if (!ORV_CHECK_MSG(3 <= stars && stars <= 5, "( 3) <= (numStars) && (numStars) <= ( 5)")) return 0;
    DataArray *awards = mCampaign->FindArray("cash")->FindArray("star_awards")->FindArray((int)diff);
    if (!ORV_CHECK_MSG(awards->Size() == 4, "awards->Size() == 4")) return 0;
    // The row is the difficulty key and three awards, so three stars read element 1 and five stars
    // element 3.
    return awards->Int(stars - 2);
}

int CampaignData::GetStatusAward(Difficulty diff, int status) const {
    DataArray *awards = mCampaign->FindArray("cash")->FindArray("status_awards")->FindArray((int)diff);
    // Status counts from 1 because element 0 holds the difficulty key; the row's length sets the
    // highest status.
    if (!ORV_CHECK_MSG(1 <= status && status < awards->Size(), "( 1) <= (status) && (status) < ( awards->Size())"))
        return 0;
    return awards->Int(status);
}
