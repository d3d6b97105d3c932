/*
 * Passes one player's gem events on to the shared mixer, adding the player's number and turning a
 * gem index into a slot through the song's gem list. The mixer is called only when there is one.
 * The current track is remembered from ChangeTrack, because effects and slip resets come without a
 * track.
 */
#include "beatmatch/BeatMatchAudio.h"
#include "beatmatch/BeatMaster.h"
#include "beatmatch/GameGemList.h"
#include "beatmatch/MasterAudio.h"
#include "beatmatch/SongData.h"
#include "midi/MidiCheck.h"
#include "obj/Data.h"

// The mixer pointer is read once, here, so one given to the master later never reaches this
// object.
BeatMatchAudio::BeatMatchAudio(BeatMaster *master, int player)
    : mAudio(master ? master->GetAudio() : nullptr), mSongData(nullptr), mTrack(0), mPlayer(player) {}

BeatMatchAudio *NewBeatMatchAudio(DataArray *audioConfig, BeatMaster *master, int player) {
    BeatMatchAudio *audio = new BeatMatchAudio(master, player);
    audio->SetLevels(audioConfig ? audioConfig->FindArray("levels", false) : nullptr);
    return audio;
}

// Without song data or a gem list the answer is a quiet -1; an index out of range, or a mask with
// none of bits 0 to 7 set, also fails a check. A mask of 20 (bits 2 and 4) gives slot 2.
int BeatMatchAudio::GemSlot(int track, int gem) const {
    if (gem == -1) return -1;
    GameGemList *gems = mSongData ? mSongData->GetGemList(track) : nullptr;
    if (!gems || !ORV_CHECK_TEXT(0 <= gem && gem < gems->NumGems(), "0 <= id && id < NumGems()")) return -1;
    int slots = gems->GetGem(gem).GetSlots();
    for (int s = 0; s < 8; s++) {
        if (slots & (1 << s)) return s;
    }
    ORV_FAIL("Bad slots %d\n", slots);
    return -1;
}

void BeatMatchAudio::SeeGem(int track, float ms, int gem) {
    if (mAudio) mAudio->SeeGem(track, mPlayer, GemSlot(track, gem));
}

void BeatMatchAudio::Hit(int track, float ms, int gem, bool hopo) {
    if (mAudio) mAudio->Hit(track, mPlayer, gem, GemSlot(track, gem));
}

void BeatMatchAudio::Miss(int track, int slot, float ms, int gem) {
    if (mAudio) mAudio->Miss(track, mPlayer, GemSlot(track, gem));
}

void BeatMatchAudio::Pass(int track, float ms, int gem, bool current) {
    if (!mAudio) return;
    // A pass reaches the mixer as a miss on the player's current track and as an ignored gem on
    // another.
    if (current) {
        mAudio->Miss(track, mPlayer, GemSlot(track, gem));
    } else {
        mAudio->Ignore(track, mPlayer, GemSlot(track, gem));
    }
}

void BeatMatchAudio::Ignore(int track, float ms, int gem) {
    if (mAudio) mAudio->Ignore(track, mPlayer, GemSlot(track, gem));
}

void BeatMatchAudio::ReleaseGem(int track, float ms, int gem, float left) {
    if (mAudio) mAudio->ReleaseGem(track, mPlayer, gem, left);
}

void BeatMatchAudio::Capturing(int track, bool on) {
    if (mAudio) mAudio->Capturing(track, mPlayer, on);
}

void BeatMatchAudio::ChangeTrack(int track) {
    // The mixer is told the track being left, so this comes before mTrack is overwritten.
    if (mAudio) mAudio->ChangeTrack(mPlayer, mTrack, track);
    mTrack = track;
}

bool BeatMatchAudio::IsReady() { return !mAudio || mAudio->IsReady(); }

void BeatMatchAudio::Play() {
    if (mAudio) mAudio->Play();
}

void BeatMatchAudio::SetFocusVolume(int track, float db) {
    if (mAudio) mAudio->SetTrackFader(track, mPlayer, -1, Symbol("focus"), db, 0);
}

void BeatMatchAudio::EnableFocusVolumes(bool enable) {
    // No player or track goes with this: it acts on the mixer that the players share.
    if (mAudio) mAudio->EnableFocusVolumes(enable);
}

void BeatMatchAudio::SetSpeed(int track, float speed) {
    if (mAudio) mAudio->SetSpeed(track, mPlayer, speed);
}

void BeatMatchAudio::ResetSlipTrack() {
    if (mAudio) mAudio->ResetSlipTrack(mTrack, mPlayer);
}

void BeatMatchAudio::SetFX(FXCore core, bool on) {
    if (mAudio) mAudio->SetFX(mTrack, core, on);
}

void BeatMatchAudio::SetLevels(DataArray *levels) {
    if (mAudio) mAudio->SetLevels(levels);
}

float BeatMatchAudio::GetTime() { return mAudio ? mAudio->GetTime() : 0.0f; }

Stream *BeatMatchAudio::GetStream() const { return mAudio ? mAudio->GetStream() : nullptr; }
