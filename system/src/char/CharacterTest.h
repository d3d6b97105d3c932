#pragma once
// The animators' bench every character carries in the debug configuration: one or two clips of
// a driver's set played on the character, looped or through their transition nodes in turn, on
// the character's timeline or a beat clock of its own with a metronome, with the driver display,
// a distance map, a beat editor and the load pose. Reached through the character's
// "CharacterTesting" property and the messages the character leaves unhandled.
#ifdef ORV_DEBUG
#include "math/Mtx.h"
#include "obj/Object.h"
#include "obj/ObjPtrList.h"
#include "obj/ObjRef_p.h"
#include "utl/Symbol.h"
#include <vector>

class Character;
class CharClip;
class CharClipSet;
class CharDriver;
class ClipDistMap;
class DataArray;
class DataNode;
class RndGraph;
class RndTransformable;
class Waypoint;

// Shifts and stretches clip 1 against the beat; the playing place keeps its share of the clip.
class BeatEditor {
public:
    BeatEditor(CharClip *clip);
    void SaveFrame(CharDriver *driver);
    void RestoreFrame(CharDriver *driver);

    CharClip *mClip;
    float mAnchor;
    float mCurrent;
    bool mModified;
    float mStart;
    float mEnd;
    float mFps;
    float mSaved;
};

class CharacterTest {
public:
    struct BoneXfm {
        explicit BoneXfm(Orv::Object *owner) : mBone(owner) {}
        ObjPtr<RndTransformable> mBone;
        Transform mXfm;
    };

    explicit CharacterTest(Character *c);
    virtual DataNode Handle(DataArray *msg, bool warn);
    virtual ~CharacterTest();
    CharacterTest(const CharacterTest &) = delete;
    CharacterTest &operator=(const CharacterTest &) = delete;

    void Poll(float &beat, float &beat2, float &deltaBeat, float &deltaSeconds);
    void Draw();
    void GrabLoadPose();
    void SetLoadPose();
    // The property path continues at index.
    bool PropSync(DataNode &val, DataArray *path, int index, PropOp op);

    void Sync();
    void PlayNew();
    void SyncBeatTrack();
    void SetClip1(CharClip *clip);
    void SetDistMap(Symbol mode);
    void Walk();
    void TeleportTo(Waypoint *w);
    Waypoint *GetTeleportTo() const { return mTeleportTo; }
    void Recenter();
    void SetGameTime(bool on) { mGameTime = on; }
    void SetEditBeat(bool on);
    BeatEditor *GetBeatEditor();
    void SaveCharClipset();
    void SetMoveSelf(bool on);
    bool MovingSelf();
    void ReloadClips();
    void AddDefaults();
    void ShowExtents(RndGraph *graph);
    CharClipSet *Clips();
    DataNode OnTestClips();
    int Draw(int y);
    static int DebugDraw(int y);

    float BeatTrackStart() const { return mStartFrame; }
    float BeatTrackEnd() const { return mEndFrame; }
    float BeatTrackRate() const { return mRate; }
    int Transition() const { return mTransition; }
    CharDriver *Driver() const { return mDriver; }
    CharClip *Clip1() const { return mClip1; }
    CharClip *Clip2() const { return mClip2; }
    ClipDistMap *DistMap() const { return mDistMap; }
    float OwnBeat() const { return mBeat; }
    float Bpm() const { return mBpm; }
    const std::vector<BoneXfm> &LoadPose() const { return mLoadPose; }
    bool ForcingLod() const { return mForceLod; }
    int ForcedLod() const { return mLod; }

    static CharacterTest *sDebugTest;
    static bool sEnablePose;
    // Metronome clicks sent since start-up: what a run without sound can see of them.
    static int sClicks;

private:
    void SendToEditor(const char *message);
    void Move(int n);
    void Shift(float d);
    void Stretch(int n);
    void Restore();

    Character *mChar;
    std::vector<BoneXfm> mLoadPose;
    ObjPtr<CharDriver> mDriver;
    ObjPtr<CharClip> mClip1;
    ObjPtr<CharClip> mClip2;
    bool mClip2RealTime;
    ObjPtr<Waypoint> mTeleportTo;
    ObjPtrList<Waypoint> mWalkPath;
    float mBpm;
    int mLod;
    bool mGameTime;
    Symbol mDistMapMode;
    int mTransition;
    bool mCycleTransitions;
    bool mMetronome;
    bool mCamFollow;
    bool mForceLod;
    bool mShowScreenSize;
    bool mShowShadow;
    bool mShowSphere;
    Symbol mShowFootsteps;
    bool mShowFootExtents;
    float mRate;
    float mLastFrame;
    int mCounter;
    float mBeat;
    BeatEditor *mBeatEditor;
    ClipDistMap *mDistMap;
    float mStartFrame;
    float mEndFrame;
};
// Clip's footsteps as feet in the graph, green and red by turn; from its end, placed so that
// the pose at the end frame stands at the origin. Gives the number of steps drawn.
int DrawClipFeet(CharClip *clip, RndGraph *graph, float brightness, bool fromEnd);
#endif
