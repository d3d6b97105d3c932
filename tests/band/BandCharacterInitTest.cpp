// The band character's record and messages, the band classes' type lookup, and BandInit's
// switch on the configuration.
#include "BandTestSupport.h"
#include "band/BandButton.h"
#include "band/BandCharacter.h"
#include "band/BandLeadMeter.h"
#include "band/BandScoreDisplay.h"
#include "band/BandStarMeter.h"
#include "band/BandStreakDisplay.h"
#include "band/CrowdMeter.h"

namespace {

class BandCharacterTest : public BandTest {};

TEST_F(BandCharacterTest, ItsRecordIsRevisionOneThenTheCharactersAnyRevisionReads) {
    BandCharacter *c = OwnMeter<BandCharacter>("band");
    MemStream band, plain;
    c->Save(band);
    Character *ch = OwnMeter<Character>("band");
    // The qualified call writes the plain character's record. Both objects are named "band", so a
    // name cannot make the lengths differ.
    ch->Character::Save(plain);
    ASSERT_GT(band.Tell(), 4);
    // Saving leaves the stream at its end, so it has to be rewound before the revision is read.
    band.Seek(0, BinStream::kSeekBegin);
    int rev = 0;
    band >> rev;
    EXPECT_EQ(rev, 1);
    EXPECT_EQ(band.BufferSize() - 4, plain.BufferSize()) << "the revision, then the character's bytes";
    // The leading number is read but does not decide what follows: 0 and 7 must load the same
    // character bytes as the real revision 1.
    for (int lead : {0, 7, 1}) {
        SCOPED_TRACE(lead);
        MemStream s;
        s << lead;
        Character *tmp = OwnMeter<Character>("band");
        tmp->Character::Save(s);
        delete tmp;
        BandCharacter *back = OwnMeter<BandCharacter>("band");
        EXPECT_TRUE(LoadAll(back, s));
        delete back;
    }
    delete ch;
    delete c;
}

TEST_F(BandCharacterTest, UnhandledMessagesAndTypesAreTold) {
    BandCharacter *c = OwnMeter<BandCharacter>("band");
    NoticeCatcher notices;
    // The second argument decides only whether a notice is given; the answer is kDataUnhandled
    // either way.
    EXPECT_EQ(c->Handle(Message(Symbol("no_such_msg")), false).Type(), kDataUnhandled);
    EXPECT_TRUE(notices.Notices().empty());
    EXPECT_EQ(c->Handle(Message(Symbol("no_such_msg")), true).Type(), kDataUnhandled);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("Unhandled msg: no_such_msg"), std::string::npos) << notices.Notices()[0];
    notices.Clear();
    c->SetType(Symbol("tall"));
    EXPECT_NE(c->TypeDef(), nullptr);
    // An empty symbol clears the type without a notice, while an unknown name also leaves no type
    // but is reported.
    c->SetType(Symbol());
    EXPECT_EQ(c->TypeDef(), nullptr);
    EXPECT_TRUE(notices.Notices().empty());
    c->SetType(Symbol("short"));
    EXPECT_EQ(c->TypeDef(), nullptr);
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{"BandCharacter:band couldn't find type short"}));
    // The meters look their types up the same way, under their class names.
    notices.Clear();
    CrowdMeter *m = Make<CrowdMeter>("crowd");
    m->SetType(Symbol("loud"));
    EXPECT_NE(m->TypeDef(), nullptr);
    m->SetType(Symbol("quiet"));
    // The notice uses the registered class name, BandCrowdMeterDir, and not the C++ name
    // CrowdMeter.
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{"BandCrowdMeterDir:crowd couldn't find type quiet"}));
    delete c;
}

class BandInitTest : public RndTest {};

TEST_F(BandInitTest, NothingIsRegisteredWithoutTheCrowdMetersBlock) {
    const char *const kNames[] = {"BandCrowdMeterDir", "BandCharacter",   "BandLabel",         "BandButton",
                                  "BandStarMeterDir",  "BandScoreDisplay", "BandStreakDisplay", "BandLeadMeter",
                                  "BandPlacer",        "BandSlider",       "BandTextEntry",     "CheckBox",
                                  "CompositeCharacter", "CompositeTexture"};
    // Factories stay for the program: a name's creator is checked against what it was.
    UseConfig(RndTestConfig().c_str());
    NoticeCatcher notices;
    // Taken before BandInit, since an earlier test in the same program may already have registered
    // these names. Expecting null would make the result depend on the order of the tests.
    std::vector<Orv::Object::FactoryFunc *> before;
    for (const char *n : kNames) before.push_back(Orv::Object::Factory(Symbol(n)));
    // The button scene may also be loaded already, so it is compared with its earlier state and
    // not with null.
    ObjectDir *poses = BandButton::ButtonDir();
    BandInit();
    for (size_t i = 0; i < before.size(); i++) EXPECT_EQ(Orv::Object::Factory(Symbol(kNames[i])), before[i]) << kNames[i];
    EXPECT_EQ(BandButton::ButtonDir(), poses) << "the button scene is not loaded";
    EXPECT_TRUE(notices.Notices().empty());
}

} // namespace

namespace {

class BandMeterFramesTest : public BandTest {};

// Puts a recording animation into a new meter, sets frame 42 from outside and returns the frame
// that reached the child, or -1 if none did.
template <class T> float FrameReached(BandTest *t, const char *name) {
    T *m = new T;
    m->SetName(name, m);
    TestAnim *a = new TestAnim;
    a->SetName("child.anim", m);
    // Has to follow the naming of the child, because this is where the meter takes in the objects
    // it contains.
    m->SyncObjects();
    m->SetFrame(42, 1);
    // Read before the delete, since the animation lives in the meter's directory and goes with it.
    float f = a->LastFrame();
    delete m;
    return f;
}

TEST_F(BandMeterFramesTest, OnlyTheLeadMeterPassesAFrameFromOutsideToItsChildren) {
    // The four meters that give -1 keep an outside frame to themselves, so an animation that
    // drives them does not disturb their children.
    EXPECT_EQ(FrameReached<BandStarMeter>(this, "star"), -1);
    EXPECT_EQ(FrameReached<BandStreakDisplay>(this, "streak"), -1);
    EXPECT_EQ(FrameReached<BandScoreDisplay>(this, "score"), -1);
    EXPECT_EQ(FrameReached<CrowdMeter>(this, "crowd"), -1);
    EXPECT_EQ(FrameReached<BandLeadMeter>(this, "lead"), 42);
}

} // namespace
