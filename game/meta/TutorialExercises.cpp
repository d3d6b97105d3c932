/*
 * Turns the pad's button word into two guitar exercises, each advanced by one call per frame. Both
 * act when the strum bar goes down, not while it stays down, by comparing it with the state kept
 * from the previous call. Enter must come first, as it binds the scene objects and sounds; Init
 * then takes the current strum state before the frame calls begin. Tuning counts strums per fret,
 * while the other exercise follows a strummed note through a fixed order of frets against a clock.
 * Notes and completed runs are reported to the listener as messages.
 */
#include "game/meta/TutorialExercises.h"
#include "audio/Sequence.h"
#include "audio/Sfx.h"
#include "audio/Synth.h"
#include "game/meta/TutorialPanel.h"
#include "game/meta/VoiceMgr.h"
#include "obj/Msg.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "os/Joypad.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/MatAnim.h"

namespace {

// The fret buttons' bits in fret order: R2, Circle, Triangle, Cross, Square.
const int kFretBits[kNumFrets] = {1, 5, 4, 6, 7};
const int kStrumUpBit = 12;
const int kStrumDownBit = 14;
// The longest wait between two notes of a run; the clock restarts at every note, so a whole run
// may take longer.
const float kHopoGapMs = 1000.0f;
// Frames added per call, not per unit of time. A fade from 0 shows 4, 8 and so on up to 100 in 25
// calls; the 26th would give 104, which is past the end, and hides the check instead.
const float kCheckFadeStep = 4.0f;
const float kCheckFadeEnd = 100.0f;

// Returns null if execution goes on after the failure report, which is why users of the bound
// objects test them first.
template <class T> T *FindScene(ObjectDir *dir, const char *name) {
    T *obj = dir ? dir->Find<T>(name) : nullptr;
    if (!obj) ORV_FAIL("Could not find %s", name);
    return obj;
}

Sfx *FindSound(const char *name) {
    Sfx *s = TheSynth ? TheSynth->Find<Sfx>(name, true) : nullptr;
    if (!s) ORV_FAIL("no such synth object: %s", name);
    return s;
}

void ShowPressed(RndGroup *view, bool pressed) {
    if (view) view->SetFrame(pressed ? 1.0f : 0.0f, 1.0f);
}

ObjectDir *TutorialDir() { return TheTutorialPanel ? TheTutorialPanel->DataDir() : nullptr; }

void Tell(Orv::Object *listener, const Message &msg) {
    if (listener) listener->Handle(msg, true);
}

} // namespace

bool StrumBarPressed(const JoypadData *pad) {
    return pad && (pad->mButtons & ((1u << kStrumUpBit) | (1u << kStrumDownBit)));
}

bool FretHeld(const JoypadData *pad, int fret) { return pad && (pad->mButtons & (1u << kFretBits[fret])); }

TutorialGuitarTune::TutorialGuitarTune() : mStrumHeld(false), mListener(nullptr), mLastPlayed(nullptr) {
    for (int i = 0; i < kNumFrets; i++) {
        mFretViews[i] = mFretChecks[i] = nullptr;
        mTuned[i] = 0;
    }
    if (ObjectDir::sMainDir) SetName("tut_tune", ObjectDir::sMainDir);
}

void TutorialGuitarTune::Enter() { Enter(TutorialDir()); }

void TutorialGuitarTune::Enter(ObjectDir *dir) {
    for (int i = 0; i < kNumFrets; i++) {
        // Scene names count frets from 1, the code from 0: fret 0 is "t1_fret1.view".
        mFretViews[i] = FindScene<RndGroup>(dir, MakeString("t1_fret%1.1i.view", i + 1));
        mFretChecks[i] = FindScene<RndGroup>(dir, MakeString("t1_fretcheck%1.1i.view", i + 1));
        mTuned[i] = 0;
        if (mFretChecks[i]) mFretChecks[i]->SetShowing(false);
    }
    mSounds.clear();
    // Fifteen sounds, s10101 to s10115, in groups of three per fret; PlayFretSfx depends on this
    // order.
    for (int i = 1; i <= kNumFrets * kNumTuning; i++) mSounds.push_back(FindSound(MakeString("s101%02d", i)));
    mLastPlayed = nullptr;
}

void TutorialGuitarTune::Init() { mStrumHeld = StrumBarPressed(JoypadGetData(0)); }

// Adds to numHeld and leaves lastHeld alone when no fret is down, so the caller must pass in 0 and
// -1. With several frets held, lastHeld ends as the highest.
void TutorialGuitarTune::AnimateFrets(const JoypadData *pad, int &lastHeld, int &numHeld) {
    for (int i = 0; i < kNumFrets; i++) {
        bool held = FretHeld(pad, i);
        ShowPressed(mFretViews[i], held);
        if (held) {
            lastHeld = i;
            numHeld++;
        }
    }
}

void TutorialGuitarTune::PlayFretSfx(int fret) {
    // The count must already include the current strum. The second strum on fret 2 gives 2 * 3 + 2
    // - 1 = 7, the sound s10108; a count above three repeats the fret's third sound.
    int step = mTuned[fret] < kNumTuning ? mTuned[fret] : kNumTuning;
    int index = fret * kNumTuning + step - 1;
    if (index < 0 || index >= (int)mSounds.size()) return;
    for (int k = 0; k < kNumTuning; k++) {
        Sfx *s = mSounds[fret * kNumTuning + k];
        if (s && s->IsPlaying()) s->Stop();
    }
    if (Sfx *s = mSounds[index]) {
        s->Play(0, 0, 0);
        mLastPlayed = s;
    }
}

void TutorialGuitarTune::StringTuned(int fret, VoiceMgr *voice) {
    static Symbol fret_played("fret_played"), tuning_hit_vo("tuning_hit_vo");
    mTuned[fret]++;
    PlayFretSfx(fret);
    Tell(mListener, Message(fret_played, DataNode(fret + 1)));
    // Equality makes the check mark and the voice line come once. A fourth strum raises the count
    // to 4, misses this test and is cut back to 3 below.
    if (mTuned[fret] == kNumTuning) {
        if (mFretChecks[fret]) mFretChecks[fret]->SetShowing(true);
        if (voice) voice->Play(tuning_hit_vo);
    }
    if (mTuned[fret] > kNumTuning) mTuned[fret] = kNumTuning;
}

// Without a pad, done is left as the caller set it.
void TutorialGuitarTune::TuneGuitar(const JoypadData *pad, VoiceMgr *voice, bool &done) {
    if (!pad) return;
    int lastHeld = -1, numHeld = 0;
    AnimateFrets(pad, lastHeld, numHeld);
    bool strum = StrumBarPressed(pad);
    if (!mStrumHeld && strum) {
        // A strum counts only with exactly one fret held. Several frets play the miss sound, and
        // an open strum does nothing.
        if (numHeld == 1) {
            StringTuned(lastHeld, voice);
        } else if (numHeld > 1) {
            Sequence *miss = TheSynth ? TheSynth->Find<Sequence>("miss_gtr", true) : nullptr;
            if (miss) miss->Play(0, 0, 0);
        }
    }
    mStrumHeld = strum;
    done = true;
    for (int i = 0; i < kNumFrets; i++)
        if (mTuned[i] < kNumTuning) done = false;
    // The exercise gets no further calls once done, so the fret views are released here rather
    // than left looking pressed.
    if (done)
        for (int i = 0; i < kNumFrets; i++) ShowPressed(mFretViews[i], false);
}

TutorialHopoTrain::TutorialHopoTrain()
    : mStrumHeld(false), mTiming(false), mValid(false), mLastFret(-1), mStep(0), mHits(0), mType(kNoHopoTutorial),
      mListener(nullptr), mLastPlayed(nullptr) {
    for (int i = 0; i < kNumFrets; i++) {
        mFretViews[i] = mFretChecks[i] = nullptr;
        mCheckAnims[i] = nullptr;
        mHeld[i] = mFading[i] = false;
    }
    if (ObjectDir::sMainDir) SetName("tut_hopo", ObjectDir::sMainDir);
}

void TutorialHopoTrain::Enter() { Enter(TutorialDir()); }

void TutorialHopoTrain::Enter(ObjectDir *dir) {
    for (int i = 0; i < kNumFrets; i++) {
        mFretViews[i] = FindScene<RndGroup>(dir, MakeString("t1_fret%d.view", i + 1));
        mFretChecks[i] = FindScene<RndGroup>(dir, MakeString("t1_fretcheck%d.view", i + 1));
        if (mFretChecks[i]) mFretChecks[i]->SetShowing(false);
        mCheckAnims[i] = FindScene<RndMatAnim>(dir, MakeString("t1_fret_check%d.mnm", i + 1));
        mFading[i] = false;
    }
    mHits = 0;
    mSounds.clear();
    for (int i = 1; i <= kNumFrets; i++) mSounds.push_back(FindSound(MakeString("s206%02d", i)));
    mLastPlayed = nullptr;
}

bool TutorialHopoTrain::Init(HopoTutorialType type) {
    mHits = 0;
    mType = type;
    mRun.clear();
    mTiming = false;
    mValid = false;
    // Without a type there is no run to train: refused in every build.
    if (type == kNoHopoTutorial) {
        ORV_NOTIFY("TutorialHopoTrain: no tutorial type (%d)", (int)type);
        return false;
    }
    if (type == kHammerOnTutorial) {
        // The frets in the order they must sound: upwards for hammer-ons, downwards for pull-offs.
        // The length, 3, also serves as the number of completed runs that ends the exercise.
        mRun = {0, 1, 2};
    } else {
        mRun = {2, 1, 0};
    }
    mStrumHeld = StrumBarPressed(JoypadGetData(0));
    return true;
}

void TutorialHopoTrain::StopNotes() {
    for (Sfx *s : mSounds)
        if (s) s->Stop();
}

void TutorialHopoTrain::AnimateFrets(const JoypadData *pad) {
    for (int i = 0; i < kNumFrets; i++) {
        bool held = FretHeld(pad, i);
        ShowPressed(mFretViews[i], held);
        mHeld[i] = held;
    }
}

void TutorialHopoTrain::PlayFret(int fret) {
    static Symbol fret_played("fret_played");
    Tell(mListener, Message(fret_played, DataNode(fret + 1)));
    // All the sounds are stopped first, so a new note cuts off the one before it.
    for (Sfx *s : mSounds)
        if (s && s->IsPlaying()) s->Stop();
    if (fret >= 0 && fret < (int)mSounds.size() && mSounds[fret]) {
        mSounds[fret]->Play(0, 0, 0);
        mLastPlayed = mSounds[fret];
    }
}

void TutorialHopoTrain::AddCheck(int fret) {
    // Rewinds the animation and cancels a fade in progress, so a fret played again shows its check
    // at full strength.
    if (mCheckAnims[fret]) mCheckAnims[fret]->SetFrame(0, 1);
    if (mFretChecks[fret]) mFretChecks[fret]->SetShowing(true);
    mFading[fret] = false;
}

void TutorialHopoTrain::RemoveChecks() {
    // Only marks the visible checks; FadeChecks does the fading over later calls.
    for (int i = 0; i < kNumFrets; i++)
        if (mFretChecks[i] && mFretChecks[i]->Showing()) mFading[i] = true;
}

void TutorialHopoTrain::FadeChecks() {
    for (int i = 0; i < kNumFrets; i++) {
        if (!mFading[i] || !mCheckAnims[i]) continue;
        float f = mCheckAnims[i]->Frame() + kCheckFadeStep;
        if (f > kCheckFadeEnd) {
            mFading[i] = false;
            if (mFretChecks[i]) mFretChecks[i]->SetShowing(false);
            mCheckAnims[i]->SetFrame(0, 1);
        } else {
            mCheckAnims[i]->SetFrame(f, 1);
        }
    }
}

// Takes any new note, right or wrong. Both are played, become the last fret and restart the gap
// clock, but only the fret due at mStep moves the run on. Going from fret 0 straight to 2 in a
// hammer-on run breaks it, because 1 was due.
void TutorialHopoTrain::UpdateHopoFret(int fret) {
    mLastFret = fret;
    PlayFret(fret);
    mGapClock.Reset();
    mGapClock.Start();
    if (mValid && mStep < (int)mRun.size() && fret == mRun[mStep]) {
        AddCheck(fret);
        mStep++;
    } else {
        InvalidateHopo();
    }
}

void TutorialHopoTrain::InvalidateHopo() {
    mValid = false;
    RemoveChecks();
}

void TutorialHopoTrain::HopoHit(VoiceMgr *) { RemoveChecks(); }

// For hammer-ons, strumming fret 0 sets mStep to 1, then adding frets 1 and 2 without strumming
// brings it to 3 and completes the run. Only the highest held fret counts, as on a guitar string,
// so lower fingers may stay down.
bool TutorialHopoTrain::TrainHopos(const JoypadData *pad, VoiceMgr *voice) {
    static Symbol hopo_hit("hopo_hit");
    if (!pad) return true;
    AnimateFrets(pad);
    float gap = mGapClock.SplitMs();
    int highest = -1;
    for (int i = 0; i < kNumFrets; i++)
        if (mHeld[i]) highest = i;
    bool strum = StrumBarPressed(pad);
    if (!mStrumHeld && strum) {
        // Has to precede UpdateHopoFret, whose AddCheck takes the strummed fret back out of the
        // fade.
        if (mValid) RemoveChecks();
        if (highest >= 0) {
            mStep = 0;
            mValid = true;
            mTiming = true;
            UpdateHopoFret(highest);
        } else {
            mTiming = false;
            mValid = false;
        }
        mGapClock.Reset();
        mGapClock.Start();
    } else if (mTiming) {
        // A gap of exactly 1000 ms still passes. After a timeout, only a new strum starts another
        // attempt.
        if (gap > kHopoGapMs) {
            mTiming = false;
            InvalidateHopo();
        } else if (mType == kHammerOnTutorial) {
            // Lifting a finger is ignored here; only a fret above the last one makes a note.
            if (highest > mLastFret) UpdateHopoFret(highest);
        } else if (highest >= 0 && highest < mLastFret) {
            // Letting go of every fret gives -1, which is not a note; the attempt then waits for
            // the gap to run out.
            UpdateHopoFret(highest);
        } else if (highest > mLastFret) {
            // Pressing a higher fret during a pull-off run ends the attempt without a note.
            mTiming = false;
            InvalidateHopo();
        }
    }
    FadeChecks();
    mStrumHeld = strum;
    if (mValid && !mRun.empty() && mStep == (int)mRun.size()) {
        mHits++;
        HopoHit(voice);
        // Cleared so that the same run is not counted again on the next call.
        mValid = false;
        Tell(mListener, Message(hopo_hit));
    }
    if (mHits != (int)mRun.size()) return true;
    for (int i = 0; i < kNumFrets; i++) ShowPressed(mFretViews[i], false);
    return false;
}
