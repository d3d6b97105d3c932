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
#include "render/NullRnd.h"
#include "render/RndTestSupport.h"
#include "support/Failure.h"
#include <string>
#include <vector>

// Records the lines, rectangles and texts the overlays and in-scene drawing make, on a 640x448
// screen.
class RecordingRnd : public NullRnd {
public:
    RecordingRnd() {
        mScreenWidth = 640;
        mScreenHeight = 448;
    }
    void DrawLine(const Vector3 &a, const Vector3 &b, const Orv::Color &c, bool) override { lines.push_back({a, b, c}); }
    void DrawRect(const Orv::Rect &r, const Orv::Color &c, RndMat *, const Orv::Color *, const Orv::Color *) override {
        rects.push_back({r, c});
    }
    float DrawString(const char *text, const Vector2 &pos, const Orv::Color &c) override {
        texts.push_back({text, pos, c});
        return pos.y;
    }
    struct L {
        Vector3 a, b;
        Orv::Color c;
    };
    struct R {
        Orv::Rect r;
        Orv::Color c;
    };
    struct T {
        std::string text;
        Vector2 pos;
        Orv::Color c;
    };
    std::vector<L> lines;
    std::vector<R> rects;
    std::vector<T> texts;
};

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

// An arm to reach with: shoulder at the origin, elbow 10 along its x, hand 10 along the elbow's
// x, so the hand rests at (20, 0, 0).
class CharArmTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        mShoulder = Bone("shoulder", Main(), Vector3(0, 0, 0));
        mElbow = Bone("elbow", Main(), Vector3(10, 0, 0), mShoulder);
        mHand = Bone("hand", Main(), Vector3(10, 0, 0), mElbow);
    }
    void Rest() {
        Transform t;
        t.Reset();
        mShoulder->SetLocalXfm(t);
        t.v.Set(10, 0, 0);
        mElbow->SetLocalXfm(t);
        mHand->SetLocalXfm(t);
    }
    // The hand where the chain puts it, whatever its own world transform was set to.
    Vector3 ChainHand() {
        mHand->SetDirty();
        return mHand->WorldXfm().v;
    }
    RndTransformable *mShoulder = nullptr, *mElbow = nullptr, *mHand = nullptr;
};
