#pragma once
// Shared by the character tests: the renderer's rig with the character library started, a
// character whose poll list a test may set, and pollables that declare what they read and write.
#include "char/CharDebug.h"
#include "char/CharClipDriver.h"
#include "char/CharDriver.h"
#include "char/CharInit.h"
#include "char/CharPollable.h"
#include "char/Character.h"
#include "platform/facekit/FaceFxControl.h"
#include "render/Group.h"
#include "render/Mesh.h"
#include "render/RndTestSupport.h"
#include "support/Failure.h"
#include <string>
#include <vector>

// A pollable that declares fixed reads and writes and logs its polls.
class DepPoll : public CharPollable {
    ORV_DECLARE_OBJECT(DepPoll)
public:
    void PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) override {
        for (Orv::Object *o : mReads) changedBy.push_back(o);
        for (Orv::Object *o : mWrites) change.push_back(o);
    }
    void Poll() override { Log().push_back(mLabel.empty() ? Name() : mLabel); }
    static std::vector<std::string> &Log() {
        static std::vector<std::string> sLog;
        return sLog;
    }

    std::string mLabel;
    std::vector<Orv::Object *> mReads;
    std::vector<Orv::Object *> mWrites;
};

// A character whose poll list the sort tests lay out themselves.
class SortCharacter : public Character {
public:
    RndMembers<RndPollable> &PollList() { return mPolls; }
};

class CharTest : public RndTest {
protected:
    void SetUp() override {
        RndTest::SetUp();
        FaceFxReset();
        CharInit();
        Orv::Object::RegisterFactory(DepPoll::StaticClassName(), DepPoll::NewObject);
        DepPoll::Log().clear();
    }
    void TearDown() override {
        CharDebugObjects().clear();
        CharDebugSync();
        for (Character *c : mOwn) delete c;
        mOwn.clear();
        RndTest::TearDown();
    }

    // A transformable at a position, in a directory.
    RndTransformable *Bone(const char *name, ObjectDir *dir, const Vector3 &pos, RndTransformable *parent = nullptr) {
        RndTransformable *t = Make<RndTransformable>(name, dir);
        Transform x;
        x.Reset();
        x.v = pos;
        t->SetLocalXfm(x);
        if (parent) t->SetTransParent(parent, false);
        return t;
    }
    // A character that is its own directory, as one loaded from its own scene file.
    Character *OwnCharacter(const char *name) {
        Character *c = new Character;
        c->SetName(name, c);
        mOwn.push_back(c);
        return c;
    }
    std::vector<Character *> mOwn;
};
