#pragma once
#include <cstddef>

class CharBones;
class CharClip;
class ObjectDir;

// One clip in a clip driver's play list, linked from the newest entry to the oldest. When made
// it decides where and when its clip starts after the one playing; each poll it advances its
// time, fires its clip's frame events and blends in, and gives the combined weight of itself and
// every older entry.
class CharClipDriver {
public:
    // A start of 1e30 asks the older entry's transition nodes where and when to start.
    CharClipDriver(ObjectDir *character, CharClip *clip, int flags, CharClipDriver *older, float start, float delay);
    // The whole older chain is copied; no event runs.
    CharClipDriver(const CharClipDriver &from, ObjectDir *character);
    // Runs the clip's exit event, then destroys the older entries, newest first.
    ~CharClipDriver();
    CharClipDriver &operator=(const CharClipDriver &) = delete;

    // Destroys this entry alone and gives its older one.
    CharClipDriver *Destroy();
    float Evaluate(float beat, float dbeat, float dseconds);
    void ScaleAdd(CharBones &bones, float weight);
    // The correction that pulls the frame onto the song's beat phase, at most half a period.
    float AlignToFrame(float beat) const;
    void SetNextEvent();

    static void *operator new(size_t bytes);
    static void operator delete(void *mem);

    int mPlayFlags;
    float mBlendWidth;
    float mSpeed;
    float mDelay;
    float mFrame;
    float mDFrame;
    float mAppliedDFrame;
    float mBlendFrac;
    float mLastWeight;
    CharClip *mClip;
    CharClipDriver *mOlder;
    ObjectDir *mCharacter;
    float mNextEventFrame;
    int mNextEventIndex;

    static const float kNoStart;

private:
    // The blend fraction eased: 0 at 0, 1 at 1.
    float Ease() const;
    void DestroyOlder();
};
