// The band character's record and messages, the band classes' type lookup, and BandInit's
// switch on the configuration.
#include "BandTestSupport.h"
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
    ch->Character::Save(plain);
    ASSERT_GT(band.Tell(), 4);
    band.Seek(0, BinStream::kSeekBegin);
    int rev = 0;
    band >> rev;
    EXPECT_EQ(rev, 1);
    EXPECT_EQ(band.BufferSize() - 4, plain.BufferSize()) << "the revision, then the character's bytes";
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
    EXPECT_EQ(c->Handle(Message(Symbol("no_such_msg")), false).Type(), kDataUnhandled);
    EXPECT_TRUE(notices.Notices().empty());
    EXPECT_EQ(c->Handle(Message(Symbol("no_such_msg")), true).Type(), kDataUnhandled);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("Unhandled msg: no_such_msg"), std::string::npos) << notices.Notices()[0];
    notices.Clear();
    c->SetType(Symbol("tall"));
    EXPECT_NE(c->TypeDef(), nullptr);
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
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{"BandCrowdMeterDir:crowd couldn't find type quiet"}));
    delete c;
}

class BandInitTest : public RndTest {};

TEST_F(BandInitTest, TheClassesAreRegisteredOnlyWithTheCrowdMetersBlock) {
    const char *const kNames[] = {"BandCrowdMeterDir", "BandCharacter", "BandStarMeterDir",
                                  "BandScoreDisplay",  "BandStreakDisplay", "BandLeadMeter"};
    // Factories stay for the program: a name's creator is checked against its class.
    std::string without = RndTestConfig();
    UseConfig(without.c_str());
    NoticeCatcher notices;
    std::vector<Orv::Object::FactoryFunc *> before;
    for (const char *n : kNames) before.push_back(Orv::Object::Factory(Symbol(n)));
    BandInit();
    for (size_t i = 0; i < 6; i++) EXPECT_EQ(Orv::Object::Factory(Symbol(kNames[i])), before[i]) << kNames[i];
    UseConfig(BandTestConfig().c_str());
    BandInit();
    EXPECT_TRUE(notices.Notices().empty());
    Orv::Object *made[] = {Orv::Object::NewObject(Symbol(kNames[0])), Orv::Object::NewObject(Symbol(kNames[1])),
                           Orv::Object::NewObject(Symbol(kNames[2])), Orv::Object::NewObject(Symbol(kNames[3])),
                           Orv::Object::NewObject(Symbol(kNames[4])), Orv::Object::NewObject(Symbol(kNames[5]))};
    EXPECT_NE(dynamic_cast<CrowdMeter *>(made[0]), nullptr);
    EXPECT_NE(dynamic_cast<BandCharacter *>(made[1]), nullptr);
    EXPECT_NE(dynamic_cast<BandStarMeter *>(made[2]), nullptr);
    EXPECT_NE(dynamic_cast<BandScoreDisplay *>(made[3]), nullptr);
    EXPECT_NE(dynamic_cast<BandStreakDisplay *>(made[4]), nullptr);
    EXPECT_NE(dynamic_cast<BandLeadMeter *>(made[5]), nullptr);
    for (int i = 0; i < 6; i++) EXPECT_EQ(made[i]->ClassName(), Symbol(kNames[i]));
    for (Orv::Object *o : made) delete o;
}

} // namespace

namespace {

class BandMeterFramesTest : public BandTest {};

template <class T> float FrameReached(BandTest *t, const char *name) {
    T *m = new T;
    m->SetName(name, m);
    TestAnim *a = new TestAnim;
    a->SetName("child.anim", m);
    m->SyncObjects();
    m->SetFrame(42, 1);
    float f = a->LastFrame();
    delete m;
    return f;
}

TEST_F(BandMeterFramesTest, OnlyTheLeadMeterPassesAFrameFromOutsideToItsChildren) {
    EXPECT_EQ(FrameReached<BandStarMeter>(this, "star"), -1);
    EXPECT_EQ(FrameReached<BandStreakDisplay>(this, "streak"), -1);
    EXPECT_EQ(FrameReached<BandScoreDisplay>(this, "score"), -1);
    EXPECT_EQ(FrameReached<CrowdMeter>(this, "crowd"), -1);
    EXPECT_EQ(FrameReached<BandLeadMeter>(this, "lead"), 42);
}

} // namespace
