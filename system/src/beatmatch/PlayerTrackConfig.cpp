/*
 * Matches players to song tracks by instrument, in the order the players were added. Reset and
 * AddConfig come before Process, which runs once and builds the per-track difficulty and source
 * lists; the lookups then go from a track or instrument back to a player.
 */
#include "beatmatch/PlayerTrackConfig.h"
#include "os/Debug.h"

void PlayerTrackConfigList::Reset() {
    mTrackDifficulty.clear();
    mTrackSource.clear();
    mConfigs.clear();
    mDefaultDifficulty = 0;
    mProcessed = false;
}

void PlayerTrackConfigList::AddConfig(int configTrack, Symbol instrument, int difficulty) {
    mConfigs.push_back(PlayerTrackConfig(configTrack, instrument, difficulty));
}

void PlayerTrackConfigList::Process(std::vector<Symbol> &trackInstruments) {
    ORV_ASSERT(!mProcessed);
    if (mProcessed) return;
    int numTracks = (int)trackInstruments.size();
    std::vector<bool> taken(numTracks, false);
    for (int i = 0; i < numTracks; i++) {
        // A song track is its own source and keeps the default difficulty unless a player takes
        // it.
        mTrackDifficulty.push_back(mDefaultDifficulty);
        mTrackSource.push_back(i);
    }
    for (int p = 0; p < (int)mConfigs.size(); p++) {
        PlayerTrackConfig &c = mConfigs[p];
        int first = -1;
        // Takes the first free track of the instrument, and remembers the first one of all as the
        // source for a copy.
        for (int t = 0; t < numTracks; t++) {
            if (trackInstruments[t] != c.mInstrument) continue;
            if (first == -1) first = t;
            if (!taken[t]) {
                c.mTrack = t;
                taken[t] = true;
                mTrackDifficulty[t] = c.mDifficulty;
                break;
            }
        }
        if (c.mTrack != -1) continue;
        // A copy of a track that does not exist would be read by every user of the list.
        if (first == -1) {
            ORV_FAIL("Player %d plays %s, which the song has no track for", p, c.mInstrument);
            continue;
        }
        // The copy's number is the list's size before the append. With tracks guitar, bass, drum
        // and two guitar players, the first gets track 0 and the second gets track 3 with source
        // 0.
        c.mTrack = (int)mTrackDifficulty.size();
        mTrackDifficulty.push_back(c.mDifficulty);
        mTrackSource.push_back(first);
    }
    mProcessed = true;
}

int PlayerTrackConfigList::TrackPlayer(int track) const {
    for (int p = 0; p < (int)mConfigs.size(); p++) {
        const PlayerTrackConfig &c = mConfigs[p];
        int t = c.mTrack != -1 ? c.mTrack : c.mConfigTrack;
        if (t == track) return p;
    }
    return -1;
}

int PlayerTrackConfigList::InstrumentPlayer(Symbol instrument, int n) const {
    for (int p = 0; p < (int)mConfigs.size(); p++) {
        // n counts from 0 and drops only on a matching instrument, so n 1 finds the second such
        // player.
        if (mConfigs[p].mInstrument == instrument && n-- == 0) return p;
    }
    return -1;
}
