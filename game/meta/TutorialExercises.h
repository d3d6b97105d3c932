#pragma once
#include "obj/Object.h"
#include "utl/Timer.h"
#include <vector>

class ObjectDir;
class RndGroup;
class RndMatAnim;
class Sfx;
class VoiceMgr;
struct JoypadData;

// The lessons' two exercises that read the guitar every frame: tuning (three strums on each of
// the five frets, one fret at a time) and hammer-on/pull-off runs. Both show the held frets on
// the lesson's fret views, play their sounds from the tutorial bank and tell an optional
// listener about every note and every completed run.

const int kNumFrets = 5;
const int kNumTuning = 3;

// The pad's strum bar: Up or Down.
bool StrumBarPressed(const JoypadData *pad);
// Whether the fret (0..4) is held in the pad's button word.
bool FretHeld(const JoypadData *pad, int fret);

class TutorialGuitarTune : public Orv::Object {
public:
    TutorialGuitarTune();
    virtual ~TutorialGuitarTune() {}

    // Binds to the lesson's scene in the tutorial panel's data directory (or `dir`) and clears
    // the counts.
    void Enter();
    void Enter(ObjectDir *dir);
    // A new run: a strum bar already down does not count. The counts stay.
    void Init();
    void AnimateFrets(const JoypadData *pad, int &lastHeld, int &numHeld);
    void PlayFretSfx(int fret);
    void StringTuned(int fret, VoiceMgr *voice);
    void TuneGuitar(const JoypadData *pad, VoiceMgr *voice, bool &done);

    void SetListener(Orv::Object *listener) { mListener = listener; }
    int TunedCount(int fret) const { return mTuned[fret]; }
    Sfx *LastPlayed() const { return mLastPlayed; }

private:
    int mStrumHeld;
    RndGroup *mFretViews[kNumFrets];
    RndGroup *mFretChecks[kNumFrets];
    int mTuned[kNumFrets];
    std::vector<Sfx *> mSounds;
    Orv::Object *mListener;
    Sfx *mLastPlayed;
};

enum HopoTutorialType { kNoHopoTutorial = 0, kHammerOnTutorial = 1, kPullOffTutorial = 2 };

class TutorialHopoTrain : public Orv::Object {
public:
    TutorialHopoTrain();
    virtual ~TutorialHopoTrain() {}

    void Enter();
    void Enter(ObjectDir *dir);
    // False (with a notice) for kNoHopoTutorial: no run is prepared.
    bool Init(HopoTutorialType type);
    void StopNotes();
    void AnimateFrets(const JoypadData *pad);
    void PlayFret(int fret);
    void AddCheck(int fret);
    void RemoveChecks();
    void FadeChecks();
    void UpdateHopoFret(int fret);
    void InvalidateHopo();
    void HopoHit(VoiceMgr *voice);
    // True while the exercise goes on; false once three runs are complete.
    bool TrainHopos(const JoypadData *pad, VoiceMgr *voice);

    void SetListener(Orv::Object *listener) { mListener = listener; }
    int Hits() const { return mHits; }
    int Step() const { return mStep; }
    bool Valid() const { return mValid; }
    bool Timing() const { return mTiming; }
    bool Fading(int fret) const { return mFading[fret]; }
    Sfx *LastPlayed() const { return mLastPlayed; }
    const std::vector<int> &Run() const { return mRun; }

private:
    RndGroup *mFretViews[kNumFrets];
    RndGroup *mFretChecks[kNumFrets];
    RndMatAnim *mCheckAnims[kNumFrets];
    int mStrumHeld;
    int mTiming;
    int mValid;
    int mLastFret;
    int mStep;
    int mHits;
    Timer mGapClock;
    int mHeld[kNumFrets];
    int mFading[kNumFrets];
    HopoTutorialType mType;
    std::vector<int> mRun;
    std::vector<Sfx *> mSounds;
    Orv::Object *mListener;
    Sfx *mLastPlayed;
};
