/*
 * Turns the last gem of a caught phrase into the stretch of bars that the catch captures.
 * ComputeCapturedPhrase finds the gem's bar, asks the subclass's LastCapturedBar how far to go and
 * starts the stretch at the next bar. One kind adds a fixed count; the other reads the play state
 * of the matcher's other tracks, so its answer depends on when it is asked.
 */
#include "beatmatch/PhraseCapturer.h"
#include "beatmatch/BarFinder.h"
#include "beatmatch/BeatMatcher.h"
#include "beatmatch/GameGemInfo.h"
#include "beatmatch/SongData.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "utl/Str.h"
#include <algorithm>
#include <vector>

void BarPhraseCapturer::ComputeCapturedPhrase(int gem, PhraseInfo &info) {
    info.SetNull();
    if (!mBars) return;
    int b = mBars->GetBarIndexWithGem(gem);
    ORV_ASSERT_MSG(b != -1, "caught_bar != -1");
    if (b == -1) return;
    int n = mBars->NumBars();
    const BarInfo &caught = mBars->Bar(b);
    // No bar follows the last one, so Bar(b + 1) below would not exist; the result is an empty
    // range at the caught bar's end.
    if (b == n - 1) {
        info = PhraseInfo(caught.mEndGem, caught.mEndGem, caught.mEndMs, caught.mEndMs, b, b + 1);
        return;
    }
    int e = LastCapturedBar(b, n);
    // Holds any subclass's answer within the track's bars. With e equal to b the bar range is
    // empty, b + 1 up to b + 1.
    e = std::max(b, std::min(e, n - 1));
    const BarInfo &first = mBars->Bar(b + 1);
    const BarInfo &last = mBars->Bar(e);
    info = PhraseInfo(first.mFirstGem, last.mEndGem, first.mStartMs, last.mEndMs, b + 1, e + 1);
}

// With 10 bars and mNumBars 4, bar 3 gives 7, while bar 8 gives 9, the last bar, instead of 12.
int StandardBarPhraseCapturer::LastCapturedBar(int bar, int numBars) const {
    return std::min(bar + mNumBars, numBars - 1);
}

RangeBarPhraseCapturer::RangeBarPhraseCapturer(SongData *data, BarFinder *bars, BeatMatcher *matcher, int track,
                                               int minBars, int maxBars, bool debug)
    : BarPhraseCapturer(data, bars), mMatcher(matcher), mTrack(track), mMinBars(minBars), mMaxBars(maxBars),
      mDebug(debug) {}

// The bar index counts in the given track's own bar finder, so bars must line up across tracks.
// mMatcher is not tested: without one, LastCapturedBar counts no tracks and never calls this.
bool RangeBarPhraseCapturer::HasPlayableGems(int track, int bar) const {
    BarFinder *bars = mMatcher->GetBarFinder(track);
    if (!bars || bar < 0 || bar >= bars->NumBars()) return false;
    GameGemInfoList *infos = mSongData ? mSongData->GetGemInfoList(0, track) : nullptr;
    if (!infos) return false;
    const BarInfo &b = bars->mBars[bar];
    for (int g = b.mFirstGem; g < b.mEndGem; g++) {
        if (!infos->GetPlayed(g)) return true;
    }
    return false;
}

int RangeBarPhraseCapturer::LastCapturedBar(int b, int n) const {
    int hi = std::min(b + mMaxBars, n - 1);
    int lo = std::min(b + mMinBars, hi);
    int numTracks = mMatcher ? mMatcher->NumTracks() : 0;
    std::vector<int> since(numTracks, -1);
    // Gives at most one track to each bar: the first one whose run of playable bars ends at k. -1
    // marks a track without a bar yet.
    for (int k = b + 1; k <= hi; k++) {
        bool set = false;
        for (int t = 0; t < numTracks && !set; t++) {
            if (t == mTrack || since[t] != -1) continue;
            if (HasPlayableGems(t, k) && (k == n - 1 || !HasPlayableGems(t, k + 1))) {
                since[t] = k;
                set = true;
            }
        }
        if (set) continue;
        // No run ends at k, so the first track playable here is marked from k + 1, and that bar is
        // used up too. The bar exists, since a track playable in bar n - 1 is taken by the search
        // above, but it may be hi + 1.
        for (int t = 0; t < numTracks; t++) {
            if (t == mTrack || since[t] != -1) continue;
            if (HasPlayableGems(t, k)) {
                k++;
                since[t] = k;
                break;
            }
        }
    }
    if (mDebug) {
        TheDebug << MakeString("CAPTURE on track %i at bar %i\n", mTrack, b);
        for (int t = 0; t < numTracks; t++) {
            if (t != mTrack) TheDebug << MakeString("track %i captured since %i\n", t, since[t]);
        }
    }
    // Extends past the minimum while fewer tracks are captured than had gems to play since the
    // catch. Example: b 3, minimum 1, maximum 4, 10 bars; track A is playable in bar 4, track B in
    // 4 to 6. Then since is 4 for A and 6 for B; bars 5 and 6 count 1 captured of 2, bar 7 counts
    // 2 of 2 and stops, so the result is 6.
    int result = lo;
    for (int k = lo + 1; k <= hi; k++) {
        int playable = 0, captured = 0;
        for (int t = 0; t < numTracks; t++) {
            if (t == mTrack) continue;
            for (int j = b + 1; j <= k; j++) {
                if (HasPlayableGems(t, j)) {
                    playable++;
                    break;
                }
            }
            if (since[t] != -1 && since[t] < k) captured++;
        }
        bool more = captured < playable;
        if (mDebug) TheDebug << MakeString("bar %i: %i playable, %i captured - %s", k, playable, captured,
                                           more ? "CAPTURE!\n" : "STOP!\n");
        if (!more) break;
        result = k;
    }
    if (mDebug) {
        // A row per bar: x where a track still has gems to play, . where not, * on the own track.
        for (int k = b + 1; k <= hi; k++) {
            String row(MakeString("%4i ", k));
            for (int t = 0; t < numTracks; t++) row += t == mTrack ? "*" : (HasPlayableGems(t, k) ? "x" : ".");
            row += k <= result ? " captured\n" : "\n";
            TheDebug << row.c_str();
        }
        TheDebug << MakeString("%i bars captured (last bar= %i)\n", result - b, result);
    }
    return result;
}

PhraseCapturer *NewPhraseCapturer(DataArray *cfg, SongData *data, BeatMatcher *matcher, int track) {
    static Symbol capturer("capturer"), bar("bar"), range("range"), debug("debug");
    ORV_ASSERT_MSG(cfg->Sym(0) == capturer, "cfg->Sym( 0 ) == capturer");
    DataArray *kind = cfg->Array(1);
    // Without a matcher the capturer has no bars and its ComputeCapturedPhrase gives the null
    // phrase. The caller owns the object returned.
    BarFinder *bars = matcher ? matcher->GetBarFinder(track) : nullptr;
    if (kind->Sym(0) == bar) return new StandardBarPhraseCapturer(data, bars, kind->Int(1));
    if (kind->Sym(0) == range) {
        bool dbg = kind->FindArray(debug, true)->Int(1) != 0;
        return new RangeBarPhraseCapturer(data, bars, matcher, track, kind->Int(1), kind->Int(2), dbg);
    }
    ORV_FAIL("Bad PhraseCapturerType '%s'\n", kind->Sym(0).Str());
    return nullptr;
}
