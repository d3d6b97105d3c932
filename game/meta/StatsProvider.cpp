/*
 * Lists a song's sections with the percentage of notes hit, for one or two players. SetStats
 * stores pointers to the players' statistics and works out each player's best and worst section
 * once; Text then compares each section with those marks. The statistics are not copied, so they
 * have to outlive their use here, and SetStats must be called again to refresh the marks after
 * they change.
 */
#include "game/meta/StatsProvider.h"
#include "game/flow/GameConfig.h"
#include "game/flow/PlayerConfig.h"
#include "game/meta/LocalizedFormat.h"
#include "game/play/Player.h"
#include "game/play/Stats.h"
#include "obj/Data.h"
#include "obj/Locale.h"
#include "ui/UIResource.h"

StatsProvider::StatsProvider() : mStats{nullptr, nullptr}, mBest{0, 0}, mWorst{-1, -1}, mMultiplayer(false) {
    const Stats *stats[2] = {nullptr, nullptr};
    int players = TheGameConfig ? TheGameConfig->GetNumPlayers() : 0;
    for (int p = 0; p < players && p < 2; p++) {
        if (Player *player = TheGameConfig->GetPlayerConfig(p)->GetPlayer()) stats[p] = &player->GetStats();
    }
    SetStats(stats[0], stats[1], TheGameConfig && TheGameConfig->IsMultiplayer());
}

StatsProvider::~StatsProvider() {}

void StatsProvider::SetStats(const Stats *p0, const Stats *p1, bool multiplayer) {
    mStats[0] = p0;
    mStats[1] = p1;
    mMultiplayer = multiplayer;
    for (int p = 0; p < 2; p++) {
        mBest[p] = 0;
        mWorst[p] = -1;
        if (mStats[p]) GetBestWorstSection(*mStats[p], mBest[p], mWorst[p]);
    }
}

// Sections without notes are skipped, which also avoids dividing by zero. When all the others
// share one percentage, say 80, best and worst would coincide, so worst becomes -1 and matches
// nothing.
void StatsProvider::GetBestWorstSection(const Stats &stats, int &best, int &worst) {
    best = 0;
    worst = 100;
    for (const Stats::SectionStats &s : stats.mSectionStats) {
        if (s.mGems <= 0) continue;
        int p = s.mHits * 100 / s.mGems;
        if (p > best) best = p;
        if (p < worst) worst = p;
    }
    if (best == worst) worst = -1;
}

// Player 0's sections set the number of rows; Text checks the other player's count separately.
int StatsProvider::NumData() const { return mStats[0] ? (int)mStats[0]->mSectionStats.size() : 0; }

const char *StatsProvider::Text(int, int data, int slot) const {
    if (!mStats[0] || data < 0 || data >= NumData()) return "";
    if (slot == 0) return LocalizeToken(mStats[0]->mSectionStats[data].mName);
    int player;
    if (mMultiplayer) player = slot >= 4 ? 1 : 0;
    else if (slot <= 3) return "";
    else player = 0;
    const Stats *stats = mStats[player];
    if (!stats || data >= (int)stats->mSectionStats.size()) return "";
    const Stats::SectionStats &s = stats->mSectionStats[data];
    // Each player has three slots: ordinary, best and worst. A percentage appears in just one of
    // them: 45 hits of 50 gives 90, and if that is the best, a single player sees it in slot 5,
    // since (5 - 1) % 3 is 1.
    int kind = (slot - 1) % 3;
    if (s.mGems <= 0) return kind == 0 ? TheLocale.Localize(Symbol("stat_section_no_notes"), true) : "";
    int p = s.mHits * 100 / s.mGems;
    int own = p == mBest[player] ? 1 : p == mWorst[player] ? 2 : 0;
    if (own != kind) return "";
    // Kept in a member so that the returned pointer stays valid after the call; the next
    // percentage overwrites it.
    mText = FormatLocalized(TheLocale.Localize(Symbol("eg_percent_format"), true), {p});
    return mText.c_str();
}

DataNode StatsProvider::Handle(DataArray *msg, bool warn) {
    static Symbol num_data("num_data");
    if (msg->Sym(1) == num_data) return DataNode(NumData());
    return Orv::Object::Handle(msg, warn);
}
