/*
 * Plays one solo note at a time: a swing finds the fill's chord at its time, takes the note for
 * the swung slot and starts that note's cue. The handle is kept until the next swing, a stop or
 * destruction ends the sound.
 */
#include "beatmatch/MelodicTrackWatcherImpl.h"
#include "beatmatch/BeatMatchSounds.h"
#include "beatmatch/SongData.h"
#include "os/Debug.h"
#include "utl/Str.h"

MelodicTrackWatcherImpl::MelodicTrackWatcherImpl(int track, int player, SongData *data, GameGemList *gems,
                                                 GameGemInfoList *infos, TrackWatcherParent *parent, DataArray *cfg)
    : TrackWatcherImpl(track, player, data, gems, infos, parent, cfg), mSoloSlot(-1), mSoloSound(nullptr) {}

MelodicTrackWatcherImpl::~MelodicTrackWatcherImpl() { SoloStop(); }

void MelodicTrackWatcherImpl::SoloStop() {
    if (mSoloSound && gBeatMatchSoundHooks.stopSfx) gBeatMatchSoundHooks.stopSfx(mSoloSound);
    mSoloSound = nullptr;
    mSoloSlot = -1;
}

void MelodicTrackWatcherImpl::SoloSwing(float ms, int slot) {
    // Runs before the early returns, so a negative slot or a track without fills still silences
    // the previous note and leaves the slot at -1.
    SoloStop();
    if (slot < 0) return;
    MelodicSoloInfo *fills = mSongData ? mSongData->GetBassFillInfo(mTrack) : nullptr;
    if (!fills) return;
    const MelodicChord &chord = fills->ChordAt(TickAt(ms));
    // A chord has a note per slot it can sound; a slot beyond it sounds nothing.
    if (slot >= (int)chord.mNotes.size()) return;
    // Set before the sound checks, so SoloSlot gives the slot even with sound unavailable.
    mSoloSlot = slot;
    if (!BeatMatchSoundsAvailable()) return;
    int note = chord.mNotes[slot];
    String name(MakeString("bass_%d.cue", note));
    mSoloSound = gBeatMatchSoundHooks.playSfx(name.c_str());
    if (!mSoloSound) ORV_FAIL("Couldn't find bass_%d.cue", note);
}
