#pragma once
#include "obj/Object.h"
#include <set>

class FaderGroup;
class FaderTask;

// A named volume control in dB that sound objects share. Every group holding it adds its value
// to theirs and notices a change through its dirty flag; a timed fade moves it once per frame.
class Fader : public virtual Orv::Object {
public:
    Fader();
    virtual ~Fader();
    virtual Symbol ClassName() const override { return StaticClassName(); }
    virtual void SetType(Symbol type) override;
    virtual DataNode Handle(DataArray *msg, bool warn) override;

    static Symbol StaticClassName();
    static Orv::Object *NewObject() { return new Fader; }

    // Stops a running fade and jumps there.
    void SetVal(float db);
    // A linear fade from the current value over `duration` ms; the value moves from the next
    // poll of the fade tasks on.
    void DoFade(float target, float duration);
    // The value stays where the fade left it.
    void CancelFade();
    // Stores the value and marks every group that holds the fader.
    void UpdateValue(float db);

    void AddClient(FaderGroup *group) { mClients.insert(group); }
    void RemoveClient(FaderGroup *group) { mClients.erase(group); }

    float GetVal() const { return mVal; }
    bool Fading() const { return mFadeTask != nullptr; }
    Symbol LocalName() const { return mLocalName; }
    void SetLocalName(Symbol name) { mLocalName = name; }
    const std::set<FaderGroup *> &Clients() const { return mClients; }

private:
    float mVal;
    // Owned by the task list.
    FaderTask *mFadeTask;
    // Empty for a shared fader; the name of a fader its group made and owns.
    Symbol mLocalName;
    std::set<FaderGroup *> mClients;
};
