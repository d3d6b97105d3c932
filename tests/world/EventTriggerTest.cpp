/*
 * Checks how event triggers answer the venue's events, what they run when they fire, and how they
 * are saved, read from old records and merged. A test builds triggers inside the venue and exports
 * a message; the venue passes it to the sinks the triggers registered, and each firing writes a
 * line to the shared world log that the test compares. Lists edited directly on a trigger take
 * effect with the venue after RegisterEvents. Notices go to a recorder instead of the usual modal
 * callback, so tests can look for their text. The last tests cover a light preset starting its
 * trigger and an effect directory that runs its animations on its own clock.
 */
#include "WorldTestSupport.h"
#include "audio/Sfx.h"
#include "obj/Msg.h"
#include "render/AnimFilter.h"
#include "render/Group.h"
#include "render/Part.h"
#include "utl/MemStream.h"
#include "world/EventTrigger.h"
#include "world/LightPreset.h"
#include "world/WorldFx.h"

namespace {

// Swaps the debug modal callback for one that records each text, and supplies short ways to make
// triggers and send events.
class EventTriggerTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // The callback belongs to the global TheDebug, so the old one is kept for TearDown to put
        // back. The notes are static and outlive a test, hence the clearing.
        mOldModal = TheDebug.SetModalCallback(RecordModal);
        Notes().clear();
    }
    void TearDown() override {
        // Notes are printed only for a test that has already failed. Several tests provoke notices
        // on purpose, and those must not fail them.
        if (HasFailure()) {
            for (const std::string &n : Notes()) ADD_FAILURE() << "noted: " << n;
        }
        TheDebug.SetModalCallback(mOldModal);
        WorldTest::TearDown();
    }
    static std::vector<std::string> &Notes() {
        static std::vector<std::string> sNotes;
        return sNotes;
    }
    // The callback is a plain function pointer, so this has to be static, and so does the list it
    // writes to.
    static void RecordModal(bool &, char *text) { Notes().push_back(text); }
    bool Noted(const std::string &text) {
        for (const std::string &n : Notes()) {
            if (n.find(text) != std::string::npos) return true;
        }
        return false;
    }
    // A trigger in the venue whose script logs "NAME trigger" when it fires.
    EventTrigger *Trig(const char *name, const char *event) {
        // Setting the event property also registers the trigger, so a caller need not call
        // RegisterEvents unless it edits the lists afterwards. The name comes first because it
        // puts the trigger in the venue whose events it is to answer. With an empty event the
        // property is left alone, and the trigger fires only by a chain or a direct call.
        EventTrigger *t = new EventTrigger;
        t->SetName(name, mVenue);
        t->SetTypeDef(Array("((trigger {world_log $this trigger}))"));
        if (*event) t->SetProperty(Symbol("event"), DataNode(Symbol(event)));
        return t;
    }
    void Event(const char *name) {
        // The braces matter: with parentheses this line would declare a function named m instead
        // of making a message.
        Message m{Symbol(name)};
        mVenue->Export(m);
    }
    void AddEvents(EventTrigger *t, const char *prop, std::initializer_list<const char *> events) {
        for (const char *e : events) {
            DataArray *path = Array(MakeString("(%s %d)", prop, (int)(prop[0] == 'w' ? t->mWaitForEvents.size()
                                                                       : prop[0] == 'e' ? t->mEnableEvents.size()
                                                                                         : t->mDisableEvents.size())));
            t->SetProperty(path, DataNode(Symbol(e)));
        }
    }
    void (*mOldModal)(bool &, char *) = nullptr;
};

TEST_F(EventTriggerTest, EventsFireEnableDisableArmAndRelease) {
    EventTrigger *t = Trig("t", "go");
    Event("go");
    Event("other");
    EXPECT_EQ(WorldLog(), std::vector<std::string>{"t trigger"});
    WorldLog().clear();

    // These go straight into the lists, past the property code, so the venue learns of them from
    // RegisterEvents. The trigger was registered for "go" already, and registering again must not
    // make it fire twice for one event.
    t->mEnableEvents.push_back(Symbol("on"));
    t->mDisableEvents.push_back(Symbol("off"));
    t->RegisterEvents();
    Event("off");
    Event("go");
    EXPECT_TRUE(WorldLog().empty());
    Event("on");
    Event("go");
    EXPECT_EQ(WorldLog(), std::vector<std::string>{"t trigger"});
    WorldLog().clear();
    // Setting the event re-enables a disabled trigger.
    Event("off");
    t->SetProperty(Symbol("event"), DataNode(Symbol("go2")));
    // The old event must be forgotten: of "go" and "go2" just the second may fire, which leaves
    // one line in the log.
    Event("go");
    Event("go2");
    EXPECT_EQ(WorldLog(), std::vector<std::string>{"t trigger"});
    WorldLog().clear();

    // With a wait event the trigger only arms; the next beat fires it once.
    EventTrigger *w = Trig("w", "cue");
    w->UnregisterEvents();
    w->mWaitForEvents.push_back(Symbol("beat"));
    w->RegisterEvents();
    // This beat comes before the cue, when nothing is armed, and must be ignored.
    Event("beat");
    Event("cue");
    EXPECT_TRUE(WorldLog().empty());
    EXPECT_TRUE(w->Waiting());
    Event("beat");
    // The first beat used up the arming, so the second must do nothing.
    Event("beat");
    EXPECT_EQ(WorldLog(), std::vector<std::string>{"w trigger"});
    // A disabled trigger keeps its arming and a wait event still fires it.
    WorldLog().clear();
    // The first cue arms the trigger, the second falls on a disabled one, and the beat still fires
    // the first arming: one line in all.
    Event("cue");
    Msg(w, "(disable)");
    Event("cue");
    Event("beat");
    EXPECT_EQ(WorldLog(), std::vector<std::string>{"w trigger"});
}

TEST_F(EventTriggerTest, AGoneTriggerLeavesNoSinkBehind) {
    EventTrigger *t = Trig("t", "go");
    // An enable event gives the trigger a second sink, so both kinds are checked after the delete.
    t->mEnableEvents.push_back(Symbol("on"));
    t->RegisterEvents();
    delete t;
    // Under the sanitizer a sink left behind is a use after free here.
    Event("go");
    Event("on");
    // An event's entry may stay in the venue's table after the trigger has gone, but its sinks
    // must no longer point at an object.
    for (const auto &e : mVenue->EventSinks()) {
        for (const auto &s : e.sinks) EXPECT_EQ(s.obj, nullptr) << e.event.Str();
    }
    // Moved to another directory, it answers that one's events only.
    WorldDir *other = new WorldDir;
    other->SetName("other", other);
    EventTrigger *m = Trig("m", "go");
    // Renaming into another directory moves the trigger, and RegisterEvents then signs it up
    // there. After both, the venue's "go" must find no answer.
    m->SetName("m", other);
    m->RegisterEvents();
    Event("go");
    EXPECT_TRUE(WorldLog().empty());
    Message go{Symbol("go")};
    other->Export(go);
    EXPECT_EQ(WorldLog(), std::vector<std::string>{"m trigger"});
    delete other;
    // The trigger was once registered with the venue, so this asks again that nothing there still
    // points at it.
    Event("go");
}

TEST_F(EventTriggerTest, FiringRunsAnimsProxyCallsSoundsShowsAndHidesThenTheScript) {
    EventTrigger *t = Trig("t", "go");
    TestAnim *anim = Make<TestAnim>("anim.anim", mVenue);
    EventTrigger::Anim a(t);
    a.mAnim = anim;
    t->mAnims.push_back(a);
    // An entry without an animation must be passed over without stopping the rest.
    t->mAnims.push_back(EventTrigger::Anim(t));
    PanelDir *proxy = new PanelDir;
    proxy->SetName("proxy", mVenue);
    proxy->SetTypeDef(Array("((cheer {world_log proxy cheer}))"));
    // One usable call and one with an empty name, followed below by one without a proxy. Just the
    // first may reach the log.
    for (const char *call : {"cheer", ""}) {
        EventTrigger::ProxyCall c(t);
        c.mProxy = proxy;
        c.mCall = Symbol(call);
        t->mProxyCalls.push_back(c);
    }
    t->mProxyCalls.push_back(EventTrigger::ProxyCall(t));
    Sfx *sfx = Make<Sfx>("cheer.sfx", mVenue);
    t->mSounds.push_back(sfx);
    // The group named both is in the show list and the hide list. It ends hidden, which proves
    // that hides run after shows. The other starts hidden so that showing it makes a difference.
    RndGroup *both = Make<RndGroup>("both", mVenue), *shown = Make<RndGroup>("shown", mVenue);
    shown->SetShowing(false);
    t->mShows.push_back(shown);
    t->mShows.push_back(both);
    t->mHides.push_back(both);
    Event("go");
    EXPECT_EQ(anim->mStarted, 1);
    // The order of the two lines proves that proxy calls run before the trigger's own script.
    EXPECT_EQ(WorldLog(), (std::vector<std::string>{"proxy cheer", "t trigger"}));
    EXPECT_TRUE(sfx->IsPlaying());
    EXPECT_TRUE(shown->Showing());
    EXPECT_FALSE(both->Showing());

    // Editing an entry's proxy empties its call.
    t->SetProperty(Array("(proxy_calls 0 proxy)"), DataNode((Orv::Object *)proxy));
    EXPECT_EQ(t->mProxyCalls.front().mCall, Symbol());
}

TEST_F(EventTriggerTest, ARandomChainFiresOneOfItsMembersAndALoopEnds) {
    // Only t1 has an event, so t2 and t3 can fire in the first loop just by being picked from the
    // chain.
    EventTrigger *t1 = Trig("t1", "go"), *t2 = Trig("t2", ""), *t3 = Trig("t3", "");
    t1->mNextRandom = t2;
    t2->mNextRandom = t3;
    SeedRand(7);
    std::map<std::string, int> fired;
    for (int i = 0; i < 300; i++) Event("go");
    for (const std::string &l : WorldLog()) fired[l]++;
    EXPECT_EQ(WorldLog().size(), 300u);
    // An even pick gives about 100 each of the 300. The bound of 60 leaves wide room for chance,
    // and the fixed seed makes the run repeatable.
    for (const char *n : {"t1 trigger", "t2 trigger", "t3 trigger"}) EXPECT_GT(fired[n], 60) << n;
    WorldLog().clear();
    // Links run one way. Started at t2, the chain holds t2 and t3, so t1 must never be picked.
    for (int i = 0; i < 50; i++) t2->Trigger();
    for (const std::string &l : WorldLog()) EXPECT_NE(l, "t1 trigger");

    // This closes the chain into a ring. Gathering its members has to stop on coming back to t1,
    // report it, and still fire exactly one.
    t3->mNextRandom = t1;
    WorldLog().clear();
    t1->Trigger();
    EXPECT_EQ(WorldLog().size(), 1u);
    EXPECT_TRUE(Noted("next_random loops back to t1"));
}

TEST_F(EventTriggerTest, TheRecordReadsBackWhole) {
    EventTrigger *t = Trig("t", "go");
    TestAnim *anim = Make<TestAnim>("anim.anim", mVenue);
    EventTrigger::Anim a(t);
    a.mAnim = anim;
    a.mBlend = 2;
    a.mWait = true;
    a.mDelay = 3;
    t->mAnims.push_back(a);
    EventTrigger::ProxyCall c(t);
    c.mProxy = mVenue;
    c.mCall = Symbol("cheer");
    t->mProxyCalls.push_back(c);
    t->mShows.push_back(Make<RndGroup>("g", mVenue));
    t->mEnableEvents.push_back(Symbol("on"));
    t->mWaitForEvents.push_back(Symbol("beat"));
    t->mNextRandom = Trig("t2", "");
    // The copy is made in the same venue, so the names in the record find the same objects again.
    EventTrigger *back = Make<EventTrigger>("back", mVenue);
    MemStream s;
    t->Save(s);
    s.Seek(0, BinStream::kSeekBegin);
    back->Load(s);
    // Reaching the end shows that Load reads as many fields as Save wrote. A field missed in
    // either would leave bytes over or run past them.
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(back->Event(), Symbol("go"));
    ASSERT_EQ(back->mAnims.size(), 1u);
    EXPECT_EQ(back->mAnims.front().mAnim.Ptr(), anim);
    EXPECT_EQ(back->mAnims.front().mDelay, 3);
    EXPECT_TRUE(back->mAnims.front().mWait);
    ASSERT_EQ(back->mProxyCalls.size(), 1u);
    EXPECT_EQ(back->mProxyCalls.front().mCall, Symbol("cheer"));
    EXPECT_EQ(back->mShows.size(), 1);
    EXPECT_EQ(back->mWaitForEvents, EventTrigger::Symbols{Symbol("beat")});
    EXPECT_EQ(back->NextRandom()->Name(), std::string("t2"));

    // Too new: refused, nothing more read.
    Image im;
    // Revision 9 is one above the 8 used below, which is accepted. The event name follows in the
    // record, and the empty event afterwards shows it was not read.
    im.Int(9).ObjectPart().Str("go");
    EventTrigger *fresh = Make<EventTrigger>("fresh", mVenue);
    fresh->Load(im.Stream());
    EXPECT_TRUE(Noted("Can't load new EventTrigger"));
    EXPECT_EQ(fresh->Event(), Symbol());
    // A count past the stream is a load error, not a long loop.
    Image bad;
    // The count is the largest signed 32-bit number with nothing behind it, so Load has to reject
    // it before trying to read that many entries.
    bad.Int(8).ObjectPart().Str("go").Int(0x7fffffff);
    EXPECT_FAILS_WITH(fresh->Load(bad.Stream()), "Bad count");
}

// One old event record of revision `rev`: the event, the animation records, the show kind, the
// delay and the note.
void OldEvent(Image &im, int rev, const char *event, int anims, int kind) {
    im.Str(event);
    // Only the start and end vary: a start of 100 gives the range 100 to 110.
    auto animRec = [&](int start) {
        im.Int(0).Int(0).Int(start).Int(start + 10).Float(0).Float(1).Byte(0).Float(0.5f);
    };
    // Before revision 5 a flag byte says whether there is an animation, and one record follows
    // even when the flag is 0. From 5 on there is a count and just that many records.
    if (rev < 5) {
        im.Byte(anims > 0);
        animRec(0);
    } else {
        im.Int(anims);
        // Starts 100 apart give each record a range of its own: 0 to 10, 100 to 110, 200 to 210.
        for (int k = 0; k < anims; k++) animRec(k * 100);
    }
    im.Int(kind);
    if (rev >= 2) im.Float(0);
    if (rev >= 4) im.Str("");
}

TEST_F(EventTriggerTest, OldRecordsBecomeTriggersPerEventAndChainsPerAnimation) {
    TestAnim *target = new TestAnim;
    target->SetName("door.anim", mVenue);
    // Three events of revision 3: three triggers named after the base and the event, sharing
    // the enable and disable lists.
    Image im;
    // The revision comes first, then the object part, the name of the target shared by the events,
    // and the number of events.
    im.Int(3).ObjectPart().Str("door.anim").Int(3);
    OldEvent(im, 3, "open", 1, 0);
    OldEvent(im, 3, "shut", 1, 0);
    OldEvent(im, 3, "slam", 0, 0);
    // One enable event and no disable events, written once after the three events. Each resulting
    // trigger must get its own copy of the list.
    im.Int(1).Str("on").Int(0);
    EventTrigger *t = Make<EventTrigger>("door.trig", mVenue);
    t->Load(im.Stream());
    EXPECT_TRUE(im.AllRead());
    // Loading renames the trigger itself to take the first event: door.trig with "open" becomes
    // door_open.trig, the event going in before the extension.
    EXPECT_EQ(std::string(t->Name()), "door_open.trig");
    for (const char *n : {"door_shut.trig", "door_slam.trig"}) {
        EventTrigger *o = dynamic_cast<EventTrigger *>(mVenue->FindObject(n, false));
        ASSERT_TRUE(o) << n;
        EXPECT_EQ(o->mEnableEvents, EventTrigger::Symbols{Symbol("on")}) << n;
    }
    ASSERT_EQ(t->mAnims.size(), 1u);
    // The old record's range does not go on the target. It is kept in a filter named after the
    // trigger, which plays door.anim from frame 0 to 10.
    RndAnimFilter *f = dynamic_cast<RndAnimFilter *>(t->mAnims.front().mAnim.Ptr());
    ASSERT_TRUE(f);
    EXPECT_EQ(std::string(f->Name()), "door_open.filt");
    EXPECT_EQ(f->Anim(), target);
    EXPECT_EQ(f->End(), 10);

    // Revision 5, one event of three animation records: a chain of three, the first keeping
    // its name; a show on a drawable target.
    Image im5;
    im5.Int(6).ObjectPart().Str("door.anim").Int(1);
    // Three animation records under one event, with a show kind that ends in the notice checked
    // below, as the target is an animation.
    OldEvent(im5, 6, "knock", 3, 4);
    // This revision ends in three lists, all empty here, where revision 3 above had two.
    im5.Int(0).Int(0).Int(0);
    EventTrigger *k = Make<EventTrigger>("knock.trig", mVenue);
    k->Load(im5.Stream());
    EXPECT_TRUE(im5.AllRead());
    EXPECT_EQ(std::string(k->Name()), "knock.trig");
    EXPECT_TRUE(Noted("knock.trig: can't disable door.anim"));
    std::vector<std::string> chain;
    // The highest number comes straight after the first trigger, as it does when each new one is
    // linked in directly behind the head: knock_1 goes in first, then knock_2 in front of it.
    for (EventTrigger *c = k; c; c = c->NextRandom()) chain.push_back(c->Name());
    EXPECT_EQ(chain, (std::vector<std::string>{"knock.trig", "knock_2.trig", "knock_1.trig"}));
}

TEST_F(EventTriggerTest, CleanupMergesTriggersOfOneEventAndDuplicateFilters) {
    // The first two events differ in case and in the slash. Cleanup has to treat them as one
    // event, written "chorus/start" afterwards.
    EventTrigger *a = Trig("a", "Chorus/Start"), *b = Trig("b", "chorus\\start"), *c = Trig("c", "verse");
    TestAnim *anim = Make<TestAnim>("anim.anim", mVenue);
    for (EventTrigger *t : {a, b}) {
        EventTrigger::Anim e(t);
        e.mAnim = anim;
        t->mAnims.push_back(e);
    }
    RndGroup *g = Make<RndGroup>("g", mVenue);
    b->mShows.push_back(g);
    // This link points at the trigger that is about to be merged away, so it must end on a.
    c->mNextRandom = b;
    // Two filters with equal settings on one animation count as duplicates. The entry below uses
    // the second, and must be moved to the first.
    RndAnimFilter *f1 = Make<RndAnimFilter>("f1.filt", mVenue), *f2 = Make<RndAnimFilter>("f2.filt", mVenue);
    f1->SetAnim(anim);
    f2->SetAnim(anim);
    c->mShows.push_back(Make<RndGroup>("g2", mVenue));
    EventTrigger::Anim fe(c);
    fe.mAnim = f2;
    c->mAnims.push_back(fe);

    *DataVariable(Symbol("trig_dir")) = DataNode((Orv::Object *)mVenue);
    EXPECT_EQ(Parse("{cleanup_triggers $trig_dir}")->Evaluate(0).Int(), 0);
    // The merge deletes b, so the local pointer to it must not be used from here on.
    EXPECT_FALSE(mVenue->FindObject("b", false));
    EXPECT_EQ(a->Event(), Symbol("chorus/start"));
    // Both triggers had an entry for the same animation, and both entries are kept: merging joins
    // the lists without dropping repeats.
    EXPECT_EQ(a->mAnims.size(), 2u);
    EXPECT_EQ(a->mShows.size(), 1);
    EXPECT_EQ(c->NextRandom(), a);
    EXPECT_TRUE(Noted("Combining b with a"));
    EXPECT_FALSE(mVenue->FindObject("f2.filt", false));
    EXPECT_EQ(c->mAnims.front().mAnim.Ptr(), f1);
}

TEST_F(EventTriggerTest, ListProxiesNamesTheSubdirectories) {
    EventTrigger *t = Trig("t", "");
    for (const char *n : {"p1", "p2"}) {
        ObjectDir *d = new ObjectDir;
        d->SetName(n, mVenue);
    }
    DataNode r = Msg(t, "(list_proxies)");
    ASSERT_EQ(r.Type(), kDataArray);
    std::vector<std::string> names;
    for (int i = 0; i < r.Array()->Size(); i++) {
        Orv::Object *o = r.Array()->GetObj(i);
        names.push_back(o ? o->Name() : "null");
    }
    // The last element is left out of the sort, because the list has to end in the null entry
    // while the order of the two proxies does not matter.
    std::sort(names.begin(), names.end() - 1);
    EXPECT_EQ(names, (std::vector<std::string>{"p1", "p2", "null"}));
}

TEST_F(EventTriggerTest, APresetsStartFiresItsTriggerOutright) {
    // A start is no venue event: neither a disable nor a wait event keeps the trigger from it.
    const struct {
        const char *name;
        bool disabled;
        bool waits;
    } kCases[] = {{"plain", false, false}, {"disabled", true, false}, {"waiting", false, true}};
    for (const auto &c : kCases) {
        EventTrigger *t = Trig(c.name, "go");
        if (c.waits) {
            t->mWaitForEvents.push_back(Symbol("beat"));
            t->RegisterEvents();
        }
        if (c.disabled) Msg(t, "(disable)");
        LightPreset *p = Make<LightPreset>(MakeString("%s.preset", c.name), mVenue);
        p->SetProperty(Symbol("trigger"), DataNode(static_cast<Orv::Object *>(t)));
        WorldLog().clear();
        p->StartAnim();
        // Started twice, the preset fires its trigger twice: nothing is used up by the first
        // start.
        p->StartAnim();
        EXPECT_EQ(WorldLog(), (std::vector<std::string>{MakeString("%s trigger", c.name),
                                                        MakeString("%s trigger", c.name)}))
            << c.name;
        // A start must not arm the trigger either, or the next beat would fire it once more.
        EXPECT_FALSE(t->Waiting()) << c.name;
    }
    // One without a trigger starts quietly.
    WorldLog().clear();
    Make<LightPreset>("none.preset", mVenue)->StartAnim();
    EXPECT_TRUE(WorldLog().empty());
}

class WorldFxTest : public WorldTest {};

TEST_F(WorldFxTest, StartRewindsAndRunsItsAnimsOnTheirClocksStopHides) {
    WorldFx *fx = new WorldFx;
    fx->SetName("fx", mVenue);
    TestAnim *secs = Make<TestAnim>("secs.anim", fx), *beats = Make<TestAnim>("beats.anim", fx);
    // This one runs at 480 frames a beat, while the other keeps its default rate of 30 frames a
    // second.
    beats->SetRate(RndAnimatable::k480_fpb);
    fx->SyncObjects();
    fx->Enter();
    EXPECT_FALSE(fx->Showing());
    // Entered but not started, the effect must leave its animations alone even when polled.
    fx->Poll();
    EXPECT_TRUE(secs->mSets.empty());
    Msg(fx, "(start)");
    EXPECT_TRUE(fx->Showing());
    EXPECT_EQ(secs->Frame(), 0);
    Clock(1, 0);
    fx->Poll();
    EXPECT_FLOAT_EQ(secs->Frame(), 30);
    EXPECT_FLOAT_EQ(beats->Frame(), 0);
    // Two seconds at 30 frames each is frame 60, and half a beat at 480 is frame 240.
    Clock(2, 0.5f);
    fx->Poll();
    EXPECT_FLOAT_EQ(secs->Frame(), 60);
    EXPECT_FLOAT_EQ(beats->Frame(), 240);
    // Its parent's frame does not move it.
    fx->SetFrame(500, 1);
    EXPECT_FLOAT_EQ(secs->Frame(), 60);
    // A start while already running rewinds as well, from frame 60 back to 0.
    Msg(fx, "(start)");
    EXPECT_EQ(secs->Frame(), 0);
    RndParticleSys *sparks = Make<RndParticleSys>("sparks.part", fx);
    // A particle can be allocated only once the system has a pool, so one with room for eight is
    // set up first.
    sparks->SetPool(8, sparks->GetType(), nullptr);
    sparks->AllocParticle();
    sparks->AllocParticle();
    ASSERT_EQ(sparks->CalcActive(), 2);
    Msg(fx, "(stop)");
    EXPECT_FALSE(fx->Showing());
    EXPECT_EQ(sparks->CalcActive(), 0);
    // Exit must hide a running effect just as stop does.
    fx->Start();
    fx->Exit();
    EXPECT_FALSE(fx->Showing());
}

}
