/*
 * Follows one player through a track's gems and tells the sinks, and for hits, misses and passes
 * the phrase catcher, what became of each. Poll drives it: it ends a finished sustain, autoplays
 * when cheating, passes gems whose time is over, reports gems seen and bends the sustained note.
 * Hits and misses come in through OnHit and OnMiss, which turn to solo handling while the parent
 * reports a solo. mLastPassedGem, mLastSeenGem and mNextAutoplayGem move forward through the gem
 * list during play, and Jump sets all three again.
 */
#include "beatmatch/TrackWatcherImpl.h"
#include "beatmatch/BeatMatchOutput.h"
#include "beatmatch/GameGemInfo.h"
#include "beatmatch/GameGemList.h"
#include "beatmatch/PhraseCatcher.h"
#include "beatmatch/SongData.h"
#include "beatmatch/TrackWatcherParent.h"
#include "midi/TempoMap.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include <cstdlib>

namespace {

// A miss this close after the last reported one counts as the same miss.
const float kMissMergeMs = 50.0f;
// Far enough before the song's start that the first miss is not merged away.
const float kNoMissMs = -10000.0f;

// What a watcher of a track without gems (or of a player without play state) reads.
GameGemList gNoGems(-1, 0);
GameGemInfoList gNoGemInfos(-1);

// Each watcher draws its own sequence: the same configuration plays the same way every run.
int CheatSeed(const DataArray *cfg, int player, int track) {
    int seed = 0;
    if (cfg) cfg->FindData(Symbol("cheat_seed"), seed, false);
    // With cheat_seed 5, player 1 on track 3 gets 1008.
    return seed + player * 1000 + track;
}

} // namespace

// The gem list and the play state are used together or not at all, since both are read by the same
// gem index. Without a configuration the defaults stand: 100 ms of slop, no cheat error, and a
// bend range of 1 reached over 1000 ms.
TrackWatcherImpl::TrackWatcherImpl(int track, int player, SongData *data, GameGemList *gems, GameGemInfoList *infos,
                                   TrackWatcherParent *parent, DataArray *cfg)
    : mPlayer(player), mGemList(gems && infos ? gems : &gNoGems), mGemInfoList(gems && infos ? infos : &gNoGemInfos),
      mParent(parent), mSongData(data), mSlop(100.0f), mLastHitGem(-1), mAutoCaptureExtent(-1),
      mIsCurrentTrack(false), mSustainedGem(-1), mSustainEndMs(0), mSustainStartMs(0), mSyncOffset(0),
      mCatcher(nullptr), mTrack(track), mEnabled(true), mLastPassedGem(-1), mLastSeenGem(-1),
      mLastMissMs(kNoMissMs), mCheating(false), mCheatError(0), mCheatJitter(0), mNextAutoplayGem(0),
      mWhammyRest(false), mPitchBendRange(1), mPitchBendMsToFull(1000), mCheatRand(CheatSeed(cfg, player, track)) {
    if (cfg) {
        cfg->FindData(Symbol("cheat_error"), mCheatError, false);
        cfg->FindData(Symbol("slop"), mSlop, false);
        cfg->FindData(Symbol("pitch_bend_range"), mPitchBendRange, false);
        cfg->FindData(Symbol("ms_to_full_pitch_bend"), mPitchBendMsToFull, false);
    }
    ORV_ASSERT(mPitchBendMsToFull > 0);
    // A bad value would divide by zero in the bend: the bend then comes in at once.
    if (mPitchBendMsToFull <= 0) mPitchBendMsToFull = 1;
    // NewCheatJitter draws between minus and plus this value, so it must not be negative and must
    // be fixed before the first draw.
    mCheatError = std::abs(mCheatError);
    NewCheatJitter();
    EndSustainedNote();
}

// Deleting a watcher in the middle of a sustain still makes the parent reset its pitch bend.
TrackWatcherImpl::~TrackWatcherImpl() { EndSustainedNote(); }

int TrackWatcherImpl::NumGems() const { return mGemList->NumGems(); }

const GameGem &TrackWatcherImpl::Gem(int gem) const { return mGemList->GetGem(gem); }

bool TrackWatcherImpl::Played(int gem) const { return mGemInfoList->GetPlayed(gem); }

void TrackWatcherImpl::SetPlayed(int gem, bool played) { mGemInfoList->SetPlayed(gem, played); }

// Mask 6 (slots 1 and 2) gives 1. A gem must have at least one slot; an empty mask fails and
// answers 0.
int TrackWatcherImpl::LowestSlot(int gem) const {
    int slots = Gem(gem).GetSlots();
    for (int s = 0; s < 8; s++) {
        if (slots & (1 << s)) return s;
    }
    ORV_FAIL("Bad slots %d\n", slots);
    return 0;
}

float TrackWatcherImpl::Now() const { return mParent->GetNow(); }

int TrackWatcherImpl::TickAt(float ms) const {
    TempoMap *tempo = mSongData ? mSongData->GetTempoMap() : nullptr;
    // The fraction of the tick is dropped; without a tempo map the answer is tick 0.
    return tempo ? (int)tempo->TimeToTick(ms) : 0;
}

void TrackWatcherImpl::NewCheatJitter() { mCheatJitter = mCheatError > 0 ? mCheatRand.Int(-mCheatError, mCheatError) : 0; }

void TrackWatcherImpl::SetCatcher(PhraseCatcher *catcher) {
    // A catcher can be set once. LoadState copies the field directly and so does not meet this
    // check.
    ORV_ASSERT(!mCatcher);
    mCatcher = catcher;
}

void TrackWatcherImpl::SetCheating(bool cheating) {
    mCheating = cheating;
    // Autoplay takes over after the last gem seen, so gems already gone by are not played late.
    if (cheating) mNextAutoplayGem = mLastSeenGem + 1;
}

// Both edges count. With slop 100 and offset 20, a gem at 1000 accepts input from 880 to 1080.
bool TrackWatcherImpl::InSlopWindow(float gemMs, float ms) const {
    float d = ms + mSyncOffset - gemMs;
    return -mSlop <= d && d <= mSlop;
}

bool TrackWatcherImpl::Playable(int gem) const { return Gem(gem).PlayableBy(mPlayer); }

int TrackWatcherImpl::NextGemAfter(int gem) { return gem + 1 < NumGems() ? gem + 1 : -1; }

// The late edge of InSlopWindow, measured from the gem on the unshifted clock: slop 100 and offset
// 20 give 80.
float TrackWatcherImpl::Slop(int gem) { return mSlop - mSyncOffset; }

// The order matters: autoplay runs before CheckForPasses, so a gem it hits is already marked
// played and is not passed as well.
void TrackWatcherImpl::Poll(float ms) {
    if (mSustainedGem != -1 && mSustainEndMs < ms) EndSustainedNote();
    if (mCheating && mIsCurrentTrack) {
        // A gem already gone by is never hit, and none goes by unplayed: one whose pass comes
        // in this poll is hit now, however late its jitter would play it.
        if (mNextAutoplayGem <= mLastPassedGem) mNextAutoplayGem = mLastPassedGem + 1;
        // A positive jitter plays early and a negative one late: with 20, a gem at 1000 is hit by
        // the first poll after 980. HitGem draws a new jitter for the next gem.
        while (mNextAutoplayGem < NumGems() &&
               (Gem(mNextAutoplayGem).GetMs() < ms + mCheatJitter ||
                (GemCanBePassed(mNextAutoplayGem) && PassTime(mNextAutoplayGem) < ms))) {
            int g = mNextAutoplayGem;
            if (Playable(g)) {
                HitGem(ms, g, Gem(g).GetSlots() != 0);
            } else {
                SendIgnore(ms, g);
            }
            mNextAutoplayGem++;
        }
    }
    CheckForPasses(ms);
    // Gems the player cannot play still move the counter on but are not reported.
    while (mLastSeenGem + 1 < NumGems() && Gem(mLastSeenGem + 1).GetMs() < ms) {
        mLastSeenGem++;
        if (Playable(mLastSeenGem)) SendSeen(ms, mLastSeenGem);
    }
    CheckForPitchBend(ms);
    PollHook(ms);
}

// The time after which a gem can no longer be hit. A gem of another player, or one inside the
// captured range, gets no late window.
float TrackWatcherImpl::PassTime(int g) {
    float gemMs = Gem(g).GetMs();
    if (!Playable(g)) return gemMs;
    float pass = g < mAutoCaptureExtent ? gemMs : gemMs + Slop(g);
    int next = NextGemAfter(g);
    if (next != -1) {
        // Halfway to the next gem, input belongs to that one. With slop 100 and no offset, a gem
        // at 1000 lasts until 1100, but only until 1060 if the next is at 1120.
        float mid = (gemMs + Gem(next).GetMs()) / 2 - mSyncOffset;
        if (mid < pass) pass = mid;
    }
    return pass;
}

void TrackWatcherImpl::CheckForPasses(float ms) {
    // The next index is read from mLastPassedGem each time, so a callback that moves it is
    // followed.
    for (int g = mLastPassedGem + 1; g < NumGems(); g = mLastPassedGem + 1) {
        // Passes go out in gem order, so a gem that must wait also holds back those behind it.
        if (!GemCanBePassed(g)) return;
        bool captured = g < mAutoCaptureExtent;
        bool playable = Playable(g);
        float pass = PassTime(g);
        if (!(pass < ms)) return;
        mLastPassedGem = g;
        if (!Played(g)) {
            if (!playable) {
                if (mIsCurrentTrack) SendIgnore(ms, g);
            } else if (!mEnabled) {
                SendIgnore(ms, g);
            } else if (captured) {
                SendPlay(ms, g);
            } else {
                OnPass(ms, g);
            }
        }
        // The extent is exclusive: the capture is over when the first gem after it goes by.
        if (g == mAutoCaptureExtent) SendCapturing(false);
    }
}

void TrackWatcherImpl::CheckForPitchBend(float ms) {
    float w = mParent->GetWhammyBar();
    // A hit clears mWhammyRest through EndSustainedNote, so a bar already held when the note
    // starts does nothing until it has read zero once.
    if (w == 0.0f) mWhammyRest = true;
    if (mSustainedGem == -1) {
        SendWhammy(0);
        mParent->SetPitchBend(mTrack, 0);
    } else if (!mWhammyRest) {
        SendWhammy(0);
    } else {
        SendWhammy(w);
        // The bend grows with the time since the hit: 250 ms into a note with 1000 ms to full, a
        // bar at 0.8 and range 1 bends by 0.2.
        float f = (ms - mSustainStartMs) / (float)mPitchBendMsToFull;
        f = f < 0 ? 0 : (f > 1 ? 1 : f);
        mParent->SetPitchBend(mTrack, w * f * (float)mPitchBendRange);
    }
}

void TrackWatcherImpl::Jump(float ms) {
    mGemInfoList->Reset();
    EndSustainedNote();
    mAutoCaptureExtent = -1;
    // The gem list is not searched when it is empty.
    int g = NumGems() > 0 ? mGemList->ClosestMarkerIdxAtOrAfter(ms + mSyncOffset) : 0;
    mNextAutoplayGem = g;
    mLastHitGem = -1;
    mLastMissMs = kNoMissMs;
    // If the jump lands on gem 12, gem 11 becomes the last one passed and seen, so the skipped
    // gems are not reported.
    mLastPassedGem = g - 1;
    mLastSeenGem = g - 1;
    JumpHook(ms);
}

// The gem is marked played before the sinks hear of the hit. The previous sustain must end before
// the new one is stored, because EndSustainedNote clears the same fields.
void TrackWatcherImpl::HitGem(float ms, int gem, bool hopo) {
    SetPlayed(gem, true);
    SendHit(ms, gem, hopo);
    mLastHitGem = gem;
    if (mCheating) NewCheatJitter();
    EndSustainedNote();
    const GameGem &g = Gem(gem);
    if (g.DurationMs() != 0) {
        mSustainedGem = gem;
        // The end counts from the gem's own time and the bend from the hit: a 500 ms gem at 1000
        // hit at 1040 ends at 1500, with its bend growing from 1040.
        mSustainEndMs = g.GetMs() + g.DurationMs();
        mSustainStartMs = ms;
    }
    HitGemHook(ms, gem, hopo);
}

// During a solo the gem is not marked played; the strike goes to SoloSwing alone. Past that check
// the gem's tick is known to be outside the solo, so finding the tick before it inside means the
// solo ended right at this gem.
void TrackWatcherImpl::OnHit(float ms, int slot, int gem, bool hopo) {
    int t = Gem(gem).GetTick();
    if (mParent->InSolo(t)) {
        SoloSwing(ms, slot);
        return;
    }
    SoloStop();
    HitGem(ms, gem, hopo);
    // The first gem after a fill, struck on its highest slot, completes the fill.
    if (IsHighestSlot(gem, slot) && mParent->InSolo(t - 1)) RegisterFill();
}

void TrackWatcherImpl::OnMiss(float ms, int slot, int gem) {
    // A miss may have no gem, so the solo is looked up at the time of the input; OnPass uses the
    // gem's tick.
    if (mParent->InSolo(TickAt(ms))) {
        SoloSwing(ms, slot);
        return;
    }
    SendMiss(ms, slot, gem);
    ResetFill();
}

void TrackWatcherImpl::OnPass(float ms, int gem) {
    if (mParent->InSolo(Gem(gem).GetTick())) {
        // A gem that goes by during a solo is ignored and does not reset the fill.
        SendIgnore(ms, gem);
        return;
    }
    SendPass(ms, gem);
    ResetFill();
}

// Looks one gem ahead at most and does not check that one: if gem 7 is closest but played, the
// answer is 8 even if 8 is played too. At the end of the list it returns the closest gem itself.
int TrackWatcherImpl::ClosestUnplayedGem(float ms) {
    int g = mGemList->ClosestMarkerIdx(ms + mSyncOffset);
    if (Playable(g) && !Played(g)) return g;
    return g + 1 < NumGems() ? g + 1 : g;
}

// Tells which gem, if any, a press on the slot ends. A single note held on slot 2 ends on a press
// of slot 3 but goes on for slots 1 and 2.
int TrackWatcherImpl::SustainedGemToKill(int slot) const {
    if (mSustainedGem == -1) return -1;
    int slots = Gem(mSustainedGem).GetSlots();
    int h = 7;
    while (h >= 0 && !(slots & (1 << h))) h--;
    if (h < 0) return -1;
    if (h < slot) return mSustainedGem;
    // A chord ends on any press.
    if (slots & ((1 << h) - 1)) return mSustainedGem;
    return -1;
}

void TrackWatcherImpl::KillSustain(int gem) {
    float now = Now();
    const GameGem &g = Gem(gem);
    // The last value is the time left to the gem's end: 500 ms from 1000, released at 1200, leaves
    // 300.
    SendReleaseGem(now, gem, g.GetMs() + g.DurationMs() - now);
    EndSustainedNote();
}

void TrackWatcherImpl::EndSustainedNote() {
    // The constructor and destructor come through here too, and a null parent is accepted; Now and
    // CheckForPitchBend need a real one.
    if (mParent) mParent->ResetPitchBend();
    mSustainEndMs = 0;
    mSustainedGem = -1;
    mWhammyRest = false;
}

// Gems must be sorted by tick, so those struck together are neighbours. If gems 4, 5 and 6 share a
// tick on slots 0, 2 and 3, only slot 3 answers true, whichever of them is asked about.
bool TrackWatcherImpl::IsHighestSlot(int gem, int slot) const {
    int tick = Gem(gem).GetTick();
    int first = gem, last = gem;
    while (first > 0 && Gem(first - 1).GetTick() == tick) first--;
    while (last + 1 < NumGems() && Gem(last + 1).GetTick() == tick) last++;
    int highest = -1;
    for (int g = first; g <= last; g++) {
        int s = LowestSlot(g);
        if (s > highest) highest = s;
    }
    return slot == highest;
}

// The end gem is exclusive. The gems not yet passed are marked played, so CheckForPasses moves
// over them without reporting a pass. A phrase already behind the player leaves the extent as it
// was.
void TrackWatcherImpl::AutoCapture(const PhraseInfo &phrase, bool flag) {
    if (mLastPassedGem < phrase.mEndGem) mAutoCaptureExtent = phrase.mEndGem;
    SetGemsPlayedUntil(phrase.mEndGem);
    SendCapture(phrase, flag);
    SendCapturing(true);
    AutoCaptureHook();
}

void TrackWatcherImpl::SetGemsPlayedUntil(int gem) {
    int end = gem < NumGems() ? gem : NumGems();
    for (int g = mLastPassedGem + 1; g < end; g++) SetPlayed(g, true);
}

void TrackWatcherImpl::SetGemsUnplayed(int from, int to) {
    if (from < 0) from = 0;
    if (to > NumGems()) to = NumGems();
    for (int g = from; g < to; g++) SetPlayed(g, false);
}

// Moving the extent from 20 back to 12 makes gems 12 to 19 unplayed again; moving it forward marks
// gems played from the one after the last passed.
void TrackWatcherImpl::SetAutoCaptureExtent(int gem) {
    if (mAutoCaptureExtent <= gem) {
        SetGemsPlayedUntil(gem);
    } else {
        SetGemsUnplayed(gem, mAutoCaptureExtent);
    }
    if (mLastPassedGem < gem) SendCapturing(true);
    mAutoCaptureExtent = gem;
}

void TrackWatcherImpl::SendHit(float ms, int gem, bool hopo) {
    if (mTrack == 0 && TheBeatMatchOutput.Active())
        TheBeatMatchOutput << MakeString("[] HIT %4d %1d       %8.1f\n", gem, hopo ? 1 : 0, ms);
    for (BeatMatchSink *s : mSinks) s->Hit(mTrack, ms, gem, hopo);
    if (mCatcher) mCatcher->Hit(mTrack, ms, gem, hopo);
}

// The sustain ends even when the miss itself is merged away. A merged miss does not restart the
// window: after one at 1000, a miss at 1040 is dropped and one at 1051 counts.
void TrackWatcherImpl::SendMiss(float ms, int slot, int gem) {
    EndSustainedNote();
    if (ms <= mLastMissMs + kMissMergeMs) return;
    mLastMissMs = ms;
    if (mTrack == 0 && TheBeatMatchOutput.Active())
        TheBeatMatchOutput << MakeString("[] MISS %4d        %8.1f\n", gem, ms);
    int counted = gem;
    // A gem already passed has had its report, so the miss is charged to the next one. With no gem
    // given, or none following, it goes to the last gem of the track, which is -1 when there are
    // no gems.
    if (gem != -1 && gem == mLastPassedGem) counted = NextGemAfter(gem);
    if (counted == -1 || gem == -1) counted = NumGems() - 1;
    for (BeatMatchSink *s : mSinks) s->Miss(mTrack, slot, ms, counted);
    if (mCatcher) mCatcher->Miss(mTrack, slot, ms, counted);
}

void TrackWatcherImpl::SendPass(float ms, int gem) {
    EndSustainedNote();
    if (mTrack == 0 && TheBeatMatchOutput.Active())
        TheBeatMatchOutput << MakeString("[] PASS %4d        %8.1f\n", gem, ms);
    for (BeatMatchSink *s : mSinks) s->Pass(mTrack, ms, gem, mIsCurrentTrack);
    if (mCatcher) mCatcher->Pass(mTrack, ms, gem, mIsCurrentTrack);
}

void TrackWatcherImpl::SendSeen(float ms, int gem) {
    if (mTrack == 0 && TheBeatMatchOutput.Active())
        TheBeatMatchOutput << MakeString("[] GEM %4d %2d      %8.1f\n", gem, Gem(gem).GetSlots(), ms);
    for (BeatMatchSink *s : mSinks) s->SeeGem(mTrack, ms, gem);
}

void TrackWatcherImpl::SendIgnore(float ms, int gem) {
    for (BeatMatchSink *s : mSinks) s->Ignore(mTrack, ms, gem);
}

void TrackWatcherImpl::SendPlay(float ms, int gem) {
    for (BeatMatchSink *s : mSinks) s->PlayGem(mTrack, ms, gem);
}

void TrackWatcherImpl::SendHopo(float ms, int gem) {
    for (BeatMatchSink *s : mSinks) s->Hopo(mTrack, ms, gem);
}

void TrackWatcherImpl::SendSwingAtHopo(float ms, int gem) {
    for (BeatMatchSink *s : mSinks) s->SwingAtHopo(mTrack, ms, gem);
}

void TrackWatcherImpl::SendReleaseGem(float ms, int gem, float left) {
    for (BeatMatchSink *s : mSinks) s->ReleaseGem(mTrack, ms, gem, left);
}

void TrackWatcherImpl::SendCapture(const PhraseInfo &phrase, bool flag) {
    for (BeatMatchSink *s : mSinks) s->Capture(mTrack, phrase, flag);
}

void TrackWatcherImpl::SendCapturing(bool on) {
    for (BeatMatchSink *s : mSinks) s->Capturing(mTrack, on);
}

void TrackWatcherImpl::SendWhammy(float value) {
    // Several watchers can share one player's bar; the current track's watcher alone reports it.
    if (!mIsCurrentTrack) return;
    for (BeatMatchSink *s : mSinks) s->FilteredWhammyBar(value);
}

// SaveState and LoadState must list the same fields. The gem lists, parent, slop and sinks are
// left out, because the new watcher gets them from its constructor and AddSink.
void TrackWatcherImpl::SaveState(TrackWatcherState &s) const {
    s.mLastHitGem = mLastHitGem;
    s.mAutoCaptureExtent = mAutoCaptureExtent;
    s.mIsCurrentTrack = mIsCurrentTrack;
    s.mSustainedGem = mSustainedGem;
    s.mSustainEndMs = mSustainEndMs;
    s.mSyncOffset = mSyncOffset;
    s.mCatcher = mCatcher;
    s.mTrack = mTrack;
    s.mEnabled = mEnabled;
    s.mLastPassedGem = mLastPassedGem;
    s.mLastSeenGem = mLastSeenGem;
    s.mLastMissMs = mLastMissMs;
    s.mCheating = mCheating;
    s.mCheatError = mCheatError;
    s.mCheatJitter = mCheatJitter;
    s.mNextAutoplayGem = mNextAutoplayGem;
    s.mWhammyRest = mWhammyRest;
    s.mPitchBendRange = mPitchBendRange;
    s.mPitchBendMsToFull = mPitchBendMsToFull;
    s.mSustainStartMs = mSustainStartMs;
    // Carrying the generator over continues its sequence; a new watcher would otherwise start
    // again from the seed.
    s.mCheatRand = mCheatRand;
}

void TrackWatcherImpl::LoadState(const TrackWatcherState &s) {
    mLastHitGem = s.mLastHitGem;
    mAutoCaptureExtent = s.mAutoCaptureExtent;
    mIsCurrentTrack = s.mIsCurrentTrack;
    mSustainedGem = s.mSustainedGem;
    mSustainEndMs = s.mSustainEndMs;
    mSyncOffset = s.mSyncOffset;
    mCatcher = s.mCatcher;
    mTrack = s.mTrack;
    mEnabled = s.mEnabled;
    mLastPassedGem = s.mLastPassedGem;
    mLastSeenGem = s.mLastSeenGem;
    mLastMissMs = s.mLastMissMs;
    mCheating = s.mCheating;
    mCheatError = s.mCheatError;
    mCheatJitter = s.mCheatJitter;
    mNextAutoplayGem = s.mNextAutoplayGem;
    mWhammyRest = s.mWhammyRest;
    mPitchBendRange = s.mPitchBendRange;
    mPitchBendMsToFull = s.mPitchBendMsToFull;
    mSustainStartMs = s.mSustainStartMs;
    mCheatRand = s.mCheatRand;
}
