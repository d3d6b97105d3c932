/*
 * Cuts one track's gems into consecutive bars, each holding a half-open run of gem indices and the
 * time span of one measure. Init walks measures and gems forward together in a single pass, and
 * the lookups only read what it left, so they find no bars until it has run.
 */
#include "beatmatch/BarFinder.h"
#include "beatmatch/GameGemList.h"
#include "beatmatch/SongData.h"
#include "midi/MidiCheck.h"
#include "midi/TempoMap.h"
#include "os/Debug.h"
#include "utl/MeasureMap.h"
#include <algorithm>

namespace {
// A song of absurd tempo could otherwise ask for millions of bars: the last one takes the rest.
const int kMaxBars = 1 << 16;
}

BarFinder::BarFinder(SongData *data, int track, int roundTicks) : mSongData(data), mTrack(track), mRoundTicks(roundTicks) {}

void BarFinder::Init() {
    mBars.clear();
    if (!mSongData) return;
    TempoMap *tempo = mSongData->GetTempoMap();
    MeasureMap *measures = mSongData->GetMeasureMap();
    if (!ORV_CHECK(tempo) || !ORV_CHECK(measures)) return;
    GameGemList *gems = mSongData->GetGemList(mTrack);
    int n = gems ? gems->NumGems() : 0;
    float songEnd = mSongData->SongEndMs();
    if (n == 0 && !(songEnd > 0)) return;
    int next = 0;
    float prevEnd = 0;
    for (int m = 1;; m++) {
        int t = measures->MeasureBeatTickToTick(m, 0, 0);
        float end = tempo->TickToTime((float)t);
        // With 30 round ticks and a bar line at tick 1920, a gem at tick 1889 stays in this bar
        // and one at 1890 opens the next.
        float cut = tempo->TickToTime((float)(t - mRoundTicks));
        int first = next;
        bool last = m >= kMaxBars;
        while (next < n && (last || gems->GetGem(next).GetMs() < cut)) next++;
        mBars.push_back(BarInfo(first, next, prevEnd, end));
        prevEnd = end;
        if (last || (next >= n && end >= songEnd)) break;
    }
}

int BarFinder::GetBarIndexWithGem(int gem) const {
    // End gems never decrease, as the search needs; with ends 4, 4 and 9, gem 4 lands in bar 2,
    // past the empty bar 1.
    auto it = std::lower_bound(mBars.begin(), mBars.end(), gem, BarInfoCmp);
    return it == mBars.end() ? -1 : (int)(it - mBars.begin());
}

const BarInfo &BarFinder::Bar(int bar) const {
    static const BarInfo kNone(0, 0, 0, 0);
    if (!ORV_CHECK_TEXT(0 <= bar && bar < (int)mBars.size(), "0 <= bar && bar < mBars.size()")) return kNone;
    return mBars[bar];
}
