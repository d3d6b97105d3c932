#pragma once
#include "utl/Symbol.h"
#include <cstdint>

// The parser's description of one gem (a note or a chord of one track at one difficulty).
struct MultiGemInfo {
    MultiGemInfo()
        : track(-1), slots(0), ms(0), duration_ms(0), tick(0), duration_ticks(0), no_strum(false),
          ignore_duration(false), players(0) {}
    int track;
    int slots;
    float ms;
    float duration_ms;
    int tick;
    int duration_ticks;
    bool no_strum;
    bool ignore_duration;
    // Bit p: player p may play the gem; 0 for every player.
    unsigned char players;
};

// One gem as every player of the song sees it: 16 bytes, copied freely.
class GameGem {
public:
    enum { kNoStrumBit = 0x100, kIgnoreDurationBit = 0x200 };

    GameGem() : mMs(0), mTick(0), mDurationMs(0), mDurationTicks(0), mBits(0) {}
    explicit GameGem(const MultiGemInfo &info);

    float GetMs() const { return mMs; }
    int GetTick() const { return mTick; }
    unsigned short DurationMs() const { return mDurationMs; }
    unsigned short DurationTicks() const { return mDurationTicks; }
    // Bit s: the gem needs slot (fret or drum lane) s.
    int GetSlots() const { return mBits & 0xFF; }
    // Played by fretting alone: a hammer-on or pull-off.
    bool NoStrum() const { return (mBits & kNoStrumBit) != 0; }
    void SetNoStrum(bool b) { mBits = b ? (mBits | kNoStrumBit) : (mBits & ~kNoStrumBit); }
    // Played as a short note: no sustain, no held note, no release check.
    bool IgnoreDuration() const { return (mBits & kIgnoreDurationBit) != 0; }
    int GetPlayers() const { return (mBits >> 16) & 0xFF; }
    // An empty slot mask is a fatal error.
    int NumSlots() const;
    bool PlayableBy(int player) const;

private:
    float mMs;
    int mTick;
    unsigned short mDurationMs;
    unsigned short mDurationTicks;
    uint32_t mBits;
};

static_assert(sizeof(GameGem) == 16, "a gem is 16 bytes");

// The kind of a track.
enum BeatmatchTrackType {
    kTrackDrum = 0,
    kTrackGuitar = 1,
    kTrackVocals = 2,
    kTrackOther = 3,
};

// A player mask of 0 lets every player play.
bool GemPlayableBy(int playerMask, int player);
int GemNumSlots(int slotMask);
// Reads decimal digits at p and moves p past them; 0 when p starts with none.
int ConsumeNumber(const char *&p);
BeatmatchTrackType InstrumentToTrackType(Symbol instrument);
// The order of every binary search over gems: the gem starts before ms.
inline bool GameGemCmp(const GameGem &gem, float ms) { return gem.GetMs() < ms; }
