/*
 * These tests drive the venue built by the shared fixture through its saved record, its spotlight
 * colour table, its crowds, its blur, its script messages and its debug venue test. Loading is
 * checked against records assembled by hand for the older revisions and against a save read back
 * in. The fixture's venue and the global TheWorldDir are shared state, so a test that makes and
 * deletes further world directories points the global back at mVenue before it ends.
 */
#include "WorldTestSupport.h"
#include "char/CharClipDriver.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "char/CharDriver.h"
#include "char/Character.h"

namespace {

// Record builds the bytes of one revision and Load feeds them to a directory. The bytes depend on
// the revision alone, so a test can compare what was loaded with the constants written here.
class WorldDirTest : public WorldTest {
protected:
    // A venue record of an old revision around an empty directory's record.
    Image Record(int rev) {
        RndDir plainDir;
        PanelDir plainPanel;
        plainPanel.SetName("p", &plainPanel);
        RndCam *cam = new RndCam;
        cam->SetName("venue.cam", &plainPanel);
        plainPanel.SetCam(cam);
        MemStream base;
        // The record inside the venue's own is a plain RndDir up to revision 3 and a PanelDir from
        // 4 on, so the two kinds are saved by different objects.
        if (rev < 4) {
            plainDir.Save(base);
        } else {
            plainPanel.Save(base);
        }
        Image im;
        im.Int(rev);
        if (rev >= 1 && rev <= 4) im.Str("");
        // The second float comes back as blur_alpha, so revisions from 2 on must read 0.5, while
        // revision 1 has no such field and keeps 1.0.
        if (rev >= 2) im.Float(0.1f).Float(0.5f);
        if (rev >= 10) im.Str("");
        // No old proxies, no old characters.
        if (rev == 8) im.Int(0);
        if (rev >= 3 && rev <= 7) im.Int(0);
        MemStream &s = im.Stream();
        s.Seek(0, BinStream::kSeekEnd);
        // base was only written to and not rewound, so its position equals the length of the inner
        // record.
        s.Write(base.Buffer(), base.Tell());
        // Only revision 5 names its camera at this point, which is why the test leaves the camera
        // unset for that revision and expects the load to find it by name.
        if (rev == 5) im.Str("venue.cam");
        if (rev >= 7 && rev <= 10) {
            Transform t = Translation(1, 2, 3);
            im.Int(RndTransformable::TRANS_REV).Xfm(t).Xfm(t).Int(0).Str("").Byte(0).Str("");
        }
        // Revision 11 holds a bare transform instead of a whole transformable record: nine floats
        // for an identity rotation, then the position 1, 2, 3. Both forms must leave the camera at
        // y = 2.
        if (rev == 11) im.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3});
        return im;
    }
    // Both halves read from one stream, so PostLoad continues where PreLoad stopped and the order
    // can't be changed.
    void Load(WorldDir *d, Image &im) {
        MemStream &s = im.Stream();
        d->PreLoad(s);
        d->PostLoad(s);
    }
};

TEST_F(WorldDirTest, RecordsOfEveryRevisionReadWhole) {
    for (int rev = 1; rev <= 11; rev++) {
        SCOPED_TRACE(rev);
        WorldDir *d = new WorldDir;
        d->SetName("old", d);
        RndCam *cam = new RndCam;
        // The camera carries the name used in the record, so a load that looks it up by name can
        // reach it.
        cam->SetName("venue.cam", d);
        if (rev != 5) d->SetCam(cam);
        Image im = Record(rev);
        Load(d, im);
        // Unread bytes would mean that a field of this revision was missed, even if the values
        // checked below happen to be right.
        EXPECT_TRUE(im.AllRead());
        EXPECT_EQ(d->Cam(), cam);
        EXPECT_EQ(d->Property(Symbol("blur_alpha"))->Float(), rev >= 2 ? 0.5f : 1.0f);
        if (rev >= 7) {
            EXPECT_EQ(cam->LocalXfm().v.y, 2);
        }
        delete d;
    }
    // The directories made in the loop are deleted by now, and the global must name the venue that
    // is still alive.
    TheWorldDir = mVenue;
}

TEST_F(WorldDirTest, ItSavesWithTheVenueTestOffAndReadsItselfBack) {
    mVenue->SetProperty(Symbol("blur_grow"), DataNode(0.1f));
    mCam->SetLocalXfm(Translation(4, 5, 6));
    // The flag is on while saving and must read back as 0. In a debug build the live venue must
    // also still have it on afterwards, so saving may not switch it off for good.
    mVenue->SetProperty(Symbol("venue_test"), DataNode(1));
    MemStream s;
    mVenue->Save(s);
#ifdef ORV_DEBUG
    EXPECT_TRUE(mVenue->VenueTest());
#endif
    WorldDir *back = new WorldDir;
    back->SetName("back", back);
    RndCam *cam = new RndCam;
    cam->SetName("venue.cam", back);
    s.Seek(0, BinStream::kSeekBegin);
    {
        // The inner scope ends this catcher before the second one starts, so the count further
        // down covers only the load of the newer record.
        NoticeCatcher notices;
        back->PreLoad(s);
        back->PostLoad(s);
    }
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(back->Property(Symbol("blur_grow"))->Float(), 0.1f);
    EXPECT_EQ(back->Property(Symbol("venue_test"))->Int(), 0);
    delete back;
    TheWorldDir = mVenue;
    Image newer;
    // Revision 12 is one past the highest that Record builds, and nothing follows it: the load has
    // to give its notice from the number alone.
    newer.Int(12);
    WorldDir *n = new WorldDir;
    n->SetName("n", n);
    NoticeCatcher notices;
    Load(n, newer);
    // An assertion that ends the test, because the next line indexes the first notice.
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("Can't load new WorldDir"), std::string::npos);
    delete n;
    TheWorldDir = mVenue;
}

TEST_F(WorldDirTest, TheColourTableGroupsSpotlightsAndForgetsBlackAndDeletedOnes) {
    Spotlight *a = Make<Spotlight>("a", mVenue), *b = Make<Spotlight>("b", mVenue), *c = Make<Spotlight>("c", mVenue);
    a->SetColorIntensity(Orv::Color(1, 0, 0), 1);
    b->SetColorIntensity(Orv::Color(1, 0, 0), 1);
    // At 8 bits 0.001 * 255 is 0.255, which truncates to 0, so c counts as black and the table
    // starts with just the two red entries.
    c->SetColorIntensity(Orv::Color(0, 0, 1), 0.001f);
    mVenue->SyncObjects();
    // A reference, so the checks below see each later change without another SyncObjects.
    const WorldDir::ColorTable &t = mVenue->ColorSpots();
    EXPECT_EQ(t.size(), 2u);
    EXPECT_EQ(t.count(Orv::Color(1, 0, 0)), 2u);
    // Channels are truncated, not rounded, and packed with red lowest: 0.5 * 255 = 127.5 gives 127
    // and 0.25 * 255 = 63.75 gives 63. The alpha of 0.3 adds nothing to the hash.
    EXPECT_EQ(WorldDir::ColorHash()(Orv::Color(1, 0.5f, 0.25f, 0.3f)), 255u | 127u << 8 | 63u << 16);
    // Changing one of two equal keys moves only that one.
    a->SetColorIntensity(Orv::Color(0, 1, 0), 1);
    EXPECT_EQ(t.count(Orv::Color(1, 0, 0)), 1u);
    EXPECT_EQ(t.count(Orv::Color(0, 1, 0)), 1u);
    // Black at 8 bits leaves; coloured again, it returns.
    a->SetColorIntensity(Orv::Color(0, 1, 0), 0.002f);
    // 0.002 * 255 is 0.51, which rounding would have kept as 1; truncation makes it 0, so a leaves
    // and only b remains.
    EXPECT_EQ(t.size(), 1u);
    c->SetColorIntensity(Orv::Color(0, 0, 1), 1);
    EXPECT_EQ(t.size(), 2u);
    delete c;
    EXPECT_EQ(t.size(), 1u);
    // The shadow spotlight is one with a target that casts the shadow; deleted, it is gone.
    b->SetProperty(Symbol("target"), DataNode(Marker("m", Vector3(0, 0, 0))));
    b->SetProperty(Symbol("target_shadow"), DataNode(1));
    // The shadow spotlight is looked up after the properties are set, by a fresh sync.
    mVenue->SyncObjects();
    EXPECT_EQ(mVenue->ShadowSpot(), b);
    delete b;
    EXPECT_EQ(mVenue->ShadowSpot(), nullptr);
    EXPECT_TRUE(t.empty());
}

TEST_F(WorldDirTest, SetCrowdShowsOnlyThatCrowd) {
    WorldCrowd *a = Make<WorldCrowd>("a", mVenue), *b = Make<WorldCrowd>("b", mVenue);
    mVenue->SyncObjects();
    mVenue->SetCrowd(b);
    EXPECT_FALSE(a->Showing());
    EXPECT_TRUE(b->Showing());
    // With no crowd chosen, the one shown until now must be hidden too.
    mVenue->SetCrowd(nullptr);
    EXPECT_FALSE(b->Showing());
}

TEST_F(WorldDirTest, ABlurFadesOneFrameLateAndStopsAtItsEnd) {
    mVenue->SetProperty(Symbol("blur_grow"), DataNode(0.1f));
    // The clock is set before the blur starts, because the fade is measured from that beat.
    Clock(0, 10);
    mVenue->StartBlur(2, 2, Task::kTaskBeats);
    std::vector<float> alphas;
    std::vector<std::string> rects;
    for (float beat : {10.f, 11.f, 11.5f, 12.f}) {
        Clock(0, beat);
        // Emptying the log first means that a rect found afterwards comes from this draw.
        TakeLog();
        mVenue->DrawBlur();
        rects.push_back(Starting(TakeLog(), "rect").empty() ? "-" : "drawn");
        alphas.push_back(mVenue->BlurAlpha());
    }
    // The blur runs from beat 10 to beat 12 with alpha (12 - beat) / 2, giving 1, 0.5 and 0.25 for
    // the first three frames. At beat 12 it is over and draws nothing.
    EXPECT_EQ(rects, (std::vector<std::string>{"drawn", "drawn", "drawn", "-"}));
    EXPECT_FLOAT_EQ(alphas[0], 1.0f);
    EXPECT_FLOAT_EQ(alphas[1], 0.5f);
    EXPECT_FLOAT_EQ(alphas[2], 0.25f);
    // An entered venue has no blur.
    mVenue->StartBlur(2, 2, Task::kTaskBeats);
    // A new blur was just started at the current beat, so the empty log below shows that Enter
    // cancelled it.
    mVenue->Enter();
    TakeLog();
    mVenue->DrawBlur();
    EXPECT_TRUE(Starting(TakeLog(), "rect").empty());
}

TEST_F(WorldDirTest, LightingMessagesAnswerZeroAndShotMessagesTheirResults) {
    for (const char *m : {"(set_lighting () ())", "(next_lighting)", "(lighting_next_keyframe)",
                          "(lighting_prev_keyframe)", "(lighting_first_keyframe)", "(toggle_lighting_events)",
                          "(set_excitement 3)", "(cycle_shot)", "(toggle_pick_shot)"}) {
        DataNode r = Msg(mVenue, m);
        EXPECT_EQ(r.Type(), kDataInt) << m;
        EXPECT_EQ(r.Int(), 0) << m;
    }
    // The fixture makes no shots, so the answer is a null object rather than the integer 0 of the
    // messages above.
    EXPECT_EQ(Msg(mVenue, "(current_shot)").GetObj(), nullptr);
}

#ifdef ORV_DEBUG
TEST_F(WorldDirTest, TheVenueTestStillsHiddenCharactersAndPlaysEachDriversLongestClip) {
    // A shown character, a hidden one, and a hidden one the audience draws.
    Character *shown = new Character, *hidden = new Character, *fan = new Character;
    shown->SetName("shown", mVenue);
    hidden->SetName("hidden", mVenue);
    fan->SetName("fan", mVenue);
    hidden->SetShowing(false);
    fan->SetShowing(false);
    WorldCrowd *crowd = new WorldCrowd;
    crowd->SetName("crowd", mVenue);
    WorldCrowd::CharData d(crowd);
    // Being listed in a crowd is what separates fan from hidden: both are not showing, yet fan
    // must go on polling.
    d.mChar = fan;
    crowd->Characters().push_back(d);
    // The shown one's driver: the longest clip has a frame event, so the next longest plays;
    // of two of equal length the first.
    CharDriver *drv = new CharDriver;
    drv->SetName("main.drv", shown);
    CharClipSet *set = new CharClipSet;
    set->SetName("clips", set);
    const struct {
        const char *name;
        float length;
        bool event;
    } clips[] = {{"short", 4, false}, {"longest", 40, true}, {"long", 20, false}, {"long_too", 20, false}};
    for (const auto &c : clips) {
        CharClipSamples *clip = new CharClipSamples;
        clip->SetName(c.name, set);
        clip->SetRange(0, c.length, 30);
        // One frame event is enough to rule a clip out, which takes the 40-long clip from the
        // choice and leaves two of length 20.
        if (c.event) clip->FrameEvents().push_back(CharClip::FrameEvent());
    }
    drv->SetClips(set);
    mVenue->SetProperty(Symbol("venue_test"), DataNode(1));
    EXPECT_EQ(shown->PollSwitch(), 1);
    EXPECT_EQ(hidden->PollSwitch(), 0);
    EXPECT_EQ(fan->PollSwitch(), 1);
    ASSERT_NE(drv->First(), nullptr);
    // Which of the two equal clips comes first depends on the iteration order of the set, so the
    // expected name is read from the same kind of walk instead of being assumed.
    const char *first = nullptr;
    for (ObjDirItr<CharClip> c(set, true); c && !first; ++c) {
        if (!strcmp(c->Name(), "long") || !strcmp(c->Name(), "long_too")) first = c->Name();
    }
    EXPECT_STREQ(drv->First()->mClip->Name(), first);
    EXPECT_EQ(drv->First()->mPlayFlags, 48);
    // Off again: every character polls and the driver starts over.
    mVenue->SetProperty(Symbol("venue_test"), DataNode(0));
    for (Character *c : {shown, hidden, fan}) EXPECT_EQ(c->PollSwitch(), 1) << c->Name();
    EXPECT_EQ(drv->First(), nullptr);
    // The crowd goes before fan, since its entry refers to that character.
    delete crowd;
    // The clip set goes with the driver that holds it.
    delete shown;
    delete hidden;
    delete fan;
}
#endif

} // namespace
