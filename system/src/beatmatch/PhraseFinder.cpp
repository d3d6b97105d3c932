/*
 * Finds the next run of bars to follow as a phrase, searching forward from the bar that holds a
 * given gem. The result depends on what has been played so far.
 */
#include "beatmatch/PhraseFinder.h"
#include "beatmatch/BarFinder.h"
#include "beatmatch/GameGemInfo.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include <algorithm>

BarPhraseFinder::BarPhraseFinder(GameGemInfoList *infos, BarFinder *bars, int length)
    : mGemInfos(infos), mBars(bars), mLength(length < 1 ? 1 : length) {}

bool BarPhraseFinder::PhraseAtOrAfter(int gem, PhraseInfo &info) const {
    info.SetNull();
    if (!mBars || !mGemInfos) return false;
    int b = mBars->GetBarIndexWithGem(gem);
    if (b == -1) return false;
    int n = mBars->NumBars();
    int k = b;
    for (; k < n; k++) {
        const BarInfo &bar = mBars->mBars[k];
        // The bar must start at or after the gem, so one already under way is passed over. The
        // test for gems is needed because HasOnlyUnplayedGems is also true for an empty bar.
        if (bar.mFirstGem >= gem && bar.mFirstGem != bar.mEndGem && bar.HasOnlyUnplayedGems(*mGemInfos)) break;
    }
    if (k == n) return false;
    // Trailing bars without gems are dropped, so the phrase ends on a gem. With k 2, length 4 and
    // 5 bars, last starts at 4; if bar 4 is empty it becomes 3.
    int last = std::min(k + mLength - 1, n - 1);
    while (last > k && mBars->mBars[last].mFirstGem == mBars->mBars[last].mEndGem) last--;
    const BarInfo &first = mBars->mBars[k];
    const BarInfo &end = mBars->mBars[last];
    info = PhraseInfo(first.mFirstGem, end.mEndGem, first.mStartMs, end.mEndMs, k, last + 1);
    return true;
}

PhraseFinder *NewPhraseFinder(DataArray *cfg, GameGemInfoList *infos, BarFinder *bars) {
    static Symbol finder("finder"), bar("bar");
    ORV_ASSERT_MSG(cfg->Sym(0) == finder, "cfg->Sym( 0 ) == finder");
    DataArray *kind = cfg->Array(1);
    if (kind->Sym(0) == bar) return new BarPhraseFinder(infos, bars, kind->Int(1));
    ORV_FAIL("Bad PhraseFinderType '%s'\n", kind->Sym(0).Str());
    return nullptr;
}
