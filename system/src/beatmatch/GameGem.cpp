/*
 * Packs a gem into a few small fields and answers questions about its slot and player masks. It
 * also has the helpers that read a number from text and sort instruments into track types.
 */
#include "beatmatch/GameGem.h"
#include "os/Debug.h"
#include <climits>

// Bits 0 to 7 hold the slots, 8 no_strum, 9 ignore_duration, and 16 up the players: slots 4,
// no_strum 1, players 1 gives 0x10104. Durations are cut to 16 bits, so they must stay below
// 65536.
GameGem::GameGem(const MultiGemInfo &info)
    : mMs(info.ms), mTick(info.tick), mDurationMs((unsigned short)(int)info.duration_ms),
      mDurationTicks((unsigned short)info.duration_ticks),
      mBits((info.slots & 0xFF) | ((info.no_strum & 1) << 8) | ((info.ignore_duration & 1) << 9) |
            ((uint32_t)info.players << 16)) {}

int GameGem::NumSlots() const {
    int slots = GetSlots();
    if (slots == 0) ORV_FAIL("Bad slots %d\n", slots);
    return GemNumSlots(slots);
}

bool GameGem::PlayableBy(int player) const { return GemPlayableBy(GetPlayers(), player); }

bool GemPlayableBy(int playerMask, int player) {
    // An empty mask means the gem is for everyone.
    return playerMask == 0 || (player >= 0 && player < 32 && (playerMask & (1 << player)) != 0);
}

int GemNumSlots(int slotMask) {
    static const int kBits[32] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,
                                  1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4, 3, 4, 4, 5};
    ORV_ASSERT_MSG(0 <= slotMask, "0 <= slot_bitfield");
    if (slotMask < 0) return 0;
    // The table covers masks of five slots; larger ones are counted bit by bit.
    if (slotMask < 32) return kBits[slotMask];
    int n = 0;
    for (; slotMask; slotMask >>= 1) n += slotMask & 1;
    return n;
}

// Leaves p at the first non-digit; with no digits it returns 0 and p stays put.
int ConsumeNumber(const char *&p) {
    int n = 0;
    while (*p >= '0' && *p <= '9') {
        // Long digit runs in a text event saturate rather than overflow.
        if (n <= (INT_MAX - 9) / 10) n = n * 10 + (*p - '0');
        p++;
    }
    return n;
}

BeatmatchTrackType InstrumentToTrackType(Symbol instrument) {
    static Symbol drum("drum"), guitar("guitar"), rhythm("rhythm"), vocals("vocals");
    if (instrument == drum) return kTrackDrum;
    // Rhythm counts as guitar; an instrument not named here becomes kTrackOther.
    if (instrument == guitar || instrument == rhythm) return kTrackGuitar;
    if (instrument == vocals) return kTrackVocals;
    return kTrackOther;
}
