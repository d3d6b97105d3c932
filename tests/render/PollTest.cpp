// The pollable mixin: Enter and Exit run the object's script-type handlers, and the enter and
// exit messages call them as a container's call would.
#include "RndTestSupport.h"
#include "render/Poll.h"

namespace {

class TestPoll : public RndPollable {
    ORV_CLASSNAME(TestPoll)
    ORV_SETTYPE(TestPoll)
    ORV_NEWOBJECT(TestPoll)
public:
    void Enter() override {
        mEnters++;
        RndPollable::Enter();
    }
    int mEnters = 0;
};

class PollTest : public RndTest {
protected:
    void SetUp() override {
        RndTest::SetUp();
        std::string config = RndTestConfig();
        config.insert(config.find("(Tex (types))"),
                      "(TestPoll (types (hooked (enter {set $entered {+ $entered 1}}) (exit {set $exited 1})) (plain)))");
        UseConfig(config.c_str());
        Orv::Object::RegisterFactory(TestPoll::StaticClassName(), TestPoll::NewObject);
    }
};

TEST_F(PollTest, EnterAndExitRunTheTypesHandlers) {
    Var("entered") = DataNode(0);
    Var("exited") = DataNode(0);
    TestPoll *p = Orv::Object::New<TestPoll>();
    p->SetName("p", ObjectDir::sMainDir);
    // No type: nothing runs, nothing is reported.
    CaptureDebug quiet;
    p->Enter();
    EXPECT_EQ(Var("entered").Int(), 0);
    p->SetType(Symbol("hooked"));
    p->Enter();
    p->Exit();
    EXPECT_EQ(Var("entered").Int(), 1);
    EXPECT_EQ(Var("exited").Int(), 1);
    // The message runs the class's Enter, and through it the handler, once.
    EXPECT_EQ(Run("{p enter}").Int(), 0);
    EXPECT_EQ(p->mEnters, 3);
    EXPECT_EQ(Var("entered").Int(), 2);
    p->SetType(Symbol("plain"));
    p->Exit();
    EXPECT_TRUE(quiet.Text().empty()) << quiet.Text();
    std::list<RndPollable *> children;
    p->ListPollChildren(children);
    EXPECT_TRUE(children.empty());
    EXPECT_STREQ(RndPollable::StaticClassName().Str(), "Poll");
    delete p;
}

} // namespace
