/*
 * Adds up the highest base score each player can reach and derives from it the factor that evens
 * out two players' scores. Configure sizes the totals, AddMultiGem fills them gem by gem, and
 * GetNormalizationFactor is meaningful only after the last gem. ScoreMultiplierForFactor turns
 * that factor into a scale for one player.
 */
#include "game/play/MultiplayerAnalyzer.h"
#include "beatmatch/GameGem.h"
#include "beatmatch/PlayerTrackConfig.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "os/System.h"

MultiplayerAnalyzer::MultiplayerAnalyzer() : mHeadPoints(0), mTailPoints(0), mConfig(nullptr), mNumConfigs(0) {
    DataArray *points = SystemConfig(Symbol("scoring"), Symbol("points"));
    points->FindData(Symbol("head"), mHeadPoints);
    points->FindData(Symbol("tail"), mTailPoints);
}

void MultiplayerAnalyzer::Configure(PlayerTrackConfigList *config) {
    ORV_ASSERT(mConfig == NULL);
    mConfig = config;
    mNumConfigs = config ? config->NumPlayers() : 0;
    mMaxScores.assign(mNumConfigs, 0);
}

void MultiplayerAnalyzer::AddMultiGem(int track, const GameGem &gem) {
    for (int i = 0; i < mNumConfigs; i++) {
        const PlayerTrackConfig &c = mConfig->mConfigs[i];
        // A track of -1 means none is set, so the configured track stands in.
        int playerTrack = c.mTrack != -1 ? c.mTrack : c.mConfigTrack;
        if (playerTrack != track || !gem.PlayableBy(i)) continue;
        int perSlot = mHeadPoints;
        // Multiplying before dividing keeps the part below 480 ticks: with 12 tail points, 240
        // ticks give 6, not 0.
        if (!gem.IgnoreDuration()) perSlot += mTailPoints * gem.DurationTicks() / 480;
        mMaxScores[i] += perSlot * gem.NumSlots();
    }
}

float MultiplayerAnalyzer::GetNormalizationFactor() const {
    if (mNumConfigs < 2) return 1.0f;
    ORV_ASSERT(mMaxScores[1] != 0);
    // Player 1 with nothing to score leaves the scores as they are.
    if (mMaxScores[1] == 0) return 1.0f;
    return (float)mMaxScores[0] / (float)mMaxScores[1];
}

int MultiplayerAnalyzer::GetMaxPoints(int player) const {
    if (player < 0 || player >= (int)mMaxScores.size()) return 0;
    return mMaxScores[player];
}

// Both players' maxima meet at their mean. With maxima of 50000 and 100000 the factor is 0.5, the
// scales are 1.5 and 0.75, and each can reach 75000.
float ScoreMultiplierForFactor(float factor, int player) {
    if (player == 0) return factor != 0 ? (1.0f / factor + 1.0f) * 0.5f : 0.0f;
    return (factor + 1.0f) * 0.5f;
}
