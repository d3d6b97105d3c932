#pragma once
#include "char/CharPollable.h"
#include <vector>

class Waypoint;

// A character's walker between waypoints. This form plans nothing and plays no clips: a walk
// started is walking until Finish, which the characters' own walker drives from its clips.
class CharWalk : public CharPollable {
    ORV_DECLARE_OBJECT(CharWalk)
public:
    enum State { kIdle = 0, kWalking = 1, kFinishing = 2 };

    CharWalk() : mState(kIdle) {}
    virtual ~CharWalk() {}
    void PollDeps(std::list<Orv::Object *> &, std::list<Orv::Object *> &) override {}

    State GetState() const { return mState; }
    void Enter() override {
        mState = kIdle;
        mPath.clear();
        CharPollable::Enter();
    }
    // A planned walk along a path, with the clip-choice flags of its start, walk, turn and stop.
    virtual void Start(const std::vector<Waypoint *> &path, int startFlags, int walkFlags, int turnFlags,
                       int stopFlags);
    void Finish() { mState = mState == kWalking ? kFinishing : kIdle; }
    virtual bool ActuallyWalking() const { return mState == kWalking; }
    // A fixed walk time in seconds; perUnit gets the seconds a path unit takes.
    virtual float Estimator(float &perUnit);
    const std::vector<Waypoint *> &Path() const { return mPath; }

private:
    State mState;
    std::vector<Waypoint *> mPath;
};
