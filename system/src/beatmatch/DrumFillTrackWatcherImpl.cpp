/*
 * Counts strikes on the lanes of a drum fill and keeps the sinks told. SoloSwing raises the count
 * and plays the lane's sequence; RegisterFill reports the total and ends the fill; ResetFill drops
 * the count unreported.
 */
#include "beatmatch/DrumFillTrackWatcherImpl.h"
#include "beatmatch/BeatMatchSounds.h"
#include "beatmatch/SongData.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "utl/Str.h"

DrumFillTrackWatcherImpl::DrumFillTrackWatcherImpl(int track, int player, SongData *data, GameGemList *gems,
                                                   GameGemInfoList *infos, TrackWatcherParent *parent,
                                                   DataArray *cfg, DataArray *songAudioCfg)
    : DrumTrackWatcherImpl(track, player, data, gems, infos, parent, cfg),
      mDrumSoloCfg(songAudioCfg ? songAudioCfg->FindArray("drum_solo", false) : nullptr),
      mDrumFills(data ? data->GetDrumFillInfo(track) : nullptr), mFillCount(0) {}

void DrumFillTrackWatcherImpl::SoloSwing(float ms, int slot) {
    if (!mDrumFills || mDrumFills->NumSolos() == 0 || slot < 0 || slot > 7) return;
    int lanes = mDrumFills->LanesAt(TickAt(ms));
    // One bit per lane: a mask of 5 accepts slots 0 and 2 and turns slot 1 away.
    if (!(lanes & (1 << slot))) return;
    // Without sounds (a headless run) the fill is counted all the same.
    String seq;
    if (BeatMatchSoundsAvailable()) {
        DataArray *seqs = mDrumSoloCfg ? mDrumSoloCfg->FindArray("seqs", false) : nullptr;
        if (!seqs) {
            ORV_FAIL("Drum fill on track %d: the song's audio has no (drum_solo (seqs ...))", mTrack);
            return;
        }
        // Element 0 is the key, so lane 3 needs element 4 and a size of at least 5.
        if (slot + 1 >= seqs->Size()) {
            ORV_FAIL("Drum fill on track %d: no sequence for lane %d in drum_solo seqs", mTrack, slot);
            return;
        }
        seq = seqs->Str(slot + 1);
    }
    mFillCount++;
    for (BeatMatchSink *s : mSinks) s->FillInProgress(mFillCount);
    // Without sounds seq is still empty, and the length test keeps the null hook from being
    // called.
    if (seq.length() > 0 && !gBeatMatchSoundHooks.playSequence(seq.c_str())) ORV_FAIL("no such synth object: %s", seq.c_str());
}

void DrumFillTrackWatcherImpl::ResetFill() {
    // Spares the sinks a repeated 0 when no fill is under way.
    if (mFillCount == 0) return;
    for (BeatMatchSink *s : mSinks) s->FillInProgress(0);
    mFillCount = 0;
}

void DrumFillTrackWatcherImpl::RegisterFill() {
    for (BeatMatchSink *s : mSinks) s->FillComplete(mFillCount);
    ResetFill();
}
