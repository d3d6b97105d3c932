#pragma once

// The synth's sounds that beat matching plays by name: a fill's solo notes (sound effects) and
// drum-fill sequences, with their play parameters at 0. The sound library sets the hooks; until
// it does (and when a run has no sounds) nothing is played and the matching goes on the same.
struct BeatMatchSoundHooks {
    // Starts the effect; a handle for stopSfx, null when the synth has no such effect.
    void *(*playSfx)(const char *name);
    void (*stopSfx)(void *handle);
    // Starts the sequence; false when the synth has no such sequence.
    bool (*playSequence)(const char *name);
};
extern BeatMatchSoundHooks gBeatMatchSoundHooks;

inline bool BeatMatchSoundsAvailable() {
    return gBeatMatchSoundHooks.playSfx && gBeatMatchSoundHooks.stopSfx && gBeatMatchSoundHooks.playSequence;
}
