// A whole highway on the null renderer: the side rails' looks, the surface, each player's Track
// and the track panel that makes them, with gameplay's calls reaching the gems.
#include "TrackTestSupport.h"
#include "game/flow/GameConfig.h"
#include "game/flow/Options.h"
#include "game/flow/PlayerConfig.h"
#include "game/track/BeatLines.h"
#include "game/track/GemManager.h"
#include "game/track/SideRailAnim.h"
#include "game/track/Track.h"
#include "game/track/TrackPanel.h"
#include "game/track/TrackSurface.h"
#include "obj/DataUtl.h"
#include "obj/LoadMgr.h"
#include "platform/host/HostSafeFile.h"
#include "render/Bitmap.h"
#include "render/Cam.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/ScreenCopy.h"
#include "render/Tex.h"
#include "support/Failure.h"
#include <cstdio>
#include <memory>
#include <random>

// Lays a playable song over the track scene, so that tracks and the panel can be built as in a
// game. A test uses either one Track of its own, through MakeTrack, or the panel, which makes a
// track for each player.
class HighwayTest : public TrackTest {
protected:
    void SetUp() override {
        TrackTest::SetUp();
        MakeHighwayScene();
        TheSongDB = &mSongDB;
        // Twenty gems, 500 ms apart from 500 to 10000 ms, one slot each, with the slots running 0
        // to 4 over and over. Gems 0, 4, 8, 12 and 16 are held for 300 ms. Tests below depend on
        // these indices and times.
        for (int i = 0; i < 20; i++) SongGem(1 << (i % 5), 500.0f * (i + 1), i % 4 ? 0 : 300);
        // 23040 ticks in 24000 ms is 0.96 ticks a ms, the same tempo as SongGem uses.
        mSongDB.mLengthTicks = 12 * 1920;
        mSongDB.mLengthMs = 24000;
        *DataVariable(Symbol("cheat_enabled_hyper_speed_mode")) = DataNode(0);
        Players(1);
    }
    // Panel and track hold objects made from the scene, so they go before the base class takes the
    // scene down.
    void TearDown() override {
        mPanel.reset();
        mTrack.reset();
        TrackTest::TearDown();
    }
    int SongGem(int slots, float ms, float durationMs = 0) {
        MultiGemInfo info;
        info.slots = slots;
        info.ms = ms;
        // A beat is 480 ticks and 500 ms, so 2000 ms becomes tick 1920.
        info.tick = (int)(ms * 480 / 500);
        info.duration_ms = durationMs;
        info.ignore_duration = durationMs == 0;
        mSongDB.mGems.push_back(GameGem(info));
        // Returns the gem's index in the song, the number that gameplay's calls such as Hit and
        // Pass take.
        return (int)mSongDB.mGems.size() - 1;
    }
    // The players on the song's guitar, at the difficulties.
    void Players(int n, std::vector<int> difficulties = {3, 3}) {
        // The number of players and the mode come first, the tracks are assigned last, once each
        // player has a track type. The list of difficulties needs at least n entries; the default
        // is enough for two players.
        TheGameConfig->SetNumPlayers(n);
        SetMode(n > 1 ? "multi_faceoff" : "quickplay");
        TheGameConfig->SetSongData(Symbol("song"),
                                   Parse("(song (song (midi_file \"song.mid\") (tracks ((guitar)))))")->Array(0));
        for (int p = 0; p < n; p++) {
            TheGameConfig->GetPlayerConfig(p)->SetTrackType(Symbol("guitar"));
            TheGameConfig->GetPlayerConfig(p)->SetDifficulty((Difficulty)difficulties[p]);
        }
        TheGameConfig->AssignTracks();
    }
    Track &MakeTrack(int player = 0, float speed = 1.0f) {
        // The new track is built before the old one is deleted, and a reference from an earlier
        // call is dead afterwards.
        mTrack.reset(new Track(player, Symbol("guitar"), nullptr, speed));
        return *mTrack;
    }
    TrackPanel &Panel() {
        // The panel is made on first use and then kept for the whole test, so repeated calls reach
        // the same tracks.
        if (!mPanel) {
            mPanel.reset(new TrackPanel);
            mPanel->UseTrackDir(mDir);
        }
        return *mPanel;
    }
    // The message to the object, the verb after the object's place.
    DataNode Send(Orv::Object *o, const char *msg) {
        // Skips the opening bracket and puts a placeholder in front of the verb: "(set_frame 12)"
        // becomes "(obj set_frame 12)". The message therefore has to begin with its bracket,
        // without spaces before it.
        return o->Handle(Parse(MakeString("(obj %s", msg + 1))->Array(0), true);
    }

    TrackSongDB mSongDB;
    std::unique_ptr<Track> mTrack;
    std::unique_ptr<TrackPanel> mPanel;
};

TEST_F(HighwayTest, TheRailsShowTheLookOfTheWarningAndStarPower) {
    // Outside co-operative play the player's own warning counts and the band's is ignored. In
    // co-operative play it is the other way round, so an own warning with star power ready gives
    // the plain star look. Star power is the player's own in both.
    struct Case {
        const char *mode;
        int ownWarning, starReady, bandWarning;
        int look;
    } cases[] = {
        {"quickplay", 0, 0, 0, SideRailAnim::kNone},
        {"quickplay", 1, 0, 0, SideRailAnim::kWarning},
        {"quickplay", 0, 1, 0, SideRailAnim::kStar},
        {"quickplay", 1, 1, 0, SideRailAnim::kWarningStar},
        {"quickplay", 0, 0, 1, SideRailAnim::kNone},
        // In co-operative play the band's warning shows on every player's rails.
        {"multi_coop", 0, 0, 1, SideRailAnim::kWarning},
        {"multi_coop", 1, 1, 0, SideRailAnim::kStar},
        {"multi_coop", 0, 1, 1, SideRailAnim::kWarningStar},
    };
    RndMat *rails = Find<RndMat>("track_side_rails.mat");
    for (const Case &c : cases) {
        SetMode(c.mode);
        SideRailAnim anim(rails);
        PlayerState own = {}, band = {};
        own.mCrowdWarning = c.ownWarning;
        own.mStarPowerReady = c.starReady;
        band.mCrowdWarning = c.bandWarning;
        // A beat is 500 ms: the look plays in beats.
        anim.Poll(1250, own, band);
        EXPECT_EQ(anim.CurrentLook(), c.look) << c.mode << c.ownWarning << c.starReady << c.bandWarning;
        // 1250 ms at 500 ms a beat is frame 2.5.
        EXPECT_FLOAT_EQ(anim.Anim(c.look)->Frame(), 2.5f);
    }
    // Each filter plays a private copy of its material animation on the rails.
    SideRailAnim anim(rails);
    // The warning look is a filter around a material animation, so the copy is reached through the
    // filter. The building look is the material animation itself, which is why it is cast directly
    // below.
    RndAnimFilter *warning = dynamic_cast<RndAnimFilter *>(anim.Anim(SideRailAnim::kWarning));
    ASSERT_TRUE(warning);
    RndMatAnim *copy = dynamic_cast<RndMatAnim *>(warning->Anim());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, Find<RndMatAnim>("side_rails_warning.mnm"));
    EXPECT_EQ(copy->Mat(), rails);
    EXPECT_EQ(dynamic_cast<RndMatAnim *>(anim.Anim(SideRailAnim::kBuilding))->Mat(), rails);
}

TEST_F(HighwayTest, ARailLookOfTheWrongClassIsANotice) {
    // A transform animation cannot drive a material. The constructor must report this and still
    // finish, so the other looks stay usable.
    Find<RndAnimFilter>("side_rails_star.filt")->SetAnim(Find<RndTransAnim>("track_explode.tnm"));
    NoticeCatcher notices;
    SideRailAnim anim(Find<RndMat>("track_side_rails.mat"));
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{"side_rails_star.filt is wrong type"}));
}

TEST_F(HighwayTest, EachSurfaceShowsItsOwnImageAndScrollsWithTheSong) {
    // The two images differ in both width and height, so a surface showing the other's image is
    // noticed.
    RndBitmap a, b;
    a.Create(32, 16, 0, 24, RndBitmap::kARGB, nullptr, nullptr, nullptr);
    b.Create(8, 64, 0, 24, RndBitmap::kARGB, nullptr, nullptr, nullptr);
    TrackConfig ca(0, Symbol("guitar"), &a), cb(1, Symbol("guitar"), &b);
    CharTrackSurface sa(ca), sb(cb);
    EXPECT_NE(sa.Mat(), sb.Mat());
    EXPECT_EQ(sa.Mat()->DiffuseTex(), sa.Tex());
    EXPECT_EQ(sa.Tex()->Width(), 32);
    EXPECT_EQ(sb.Tex()->Height(), 64);
    EXPECT_EQ(sa.Surface()->Mat(), sa.Mat());
    EXPECT_EQ(sa.Filter()->Anim(), sa.MatAnim());
    EXPECT_EQ(sa.MatAnim()->Mat(), sa.Mat());
    // The flashes for multipliers 2 to 4 must work on this surface's own material; otherwise one
    // player's streak would flash the other's road.
    for (int mult = 2; mult <= 4; mult++) EXPECT_EQ(sa.FlashAnim(mult)->Mat(), sa.Mat()) << mult;
    sa.SetFrame(123.5f);
    EXPECT_FLOAT_EQ(sa.Filter()->Frame(), 123.5f);
    // Null changes nothing; a shared material takes this surface's image.
    RndMat *shared = Find<RndMat>("track_surface.mat");
    sa.SetCharTexture(nullptr);
    sb.SetCharTexture(shared);
    EXPECT_EQ(shared->DiffuseTex(), sb.Tex());
    // Hidden, the road and lanes draw nothing; the mask still draws.
    RndGroup *group = Orv::Object::New<RndGroup>();
    // The group draws the surface as part of the track, while DrawMask is called on its own, which
    // is why hiding the surface leaves the mask in place.
    sa.AddToGroup(group);
    sa.SetShowing(false);
    TakeLog();
    group->Draw(RndDrawable::kDrawNormal);
    EXPECT_TRUE(Starting(TakeLog(), "mesh").empty());
    sa.DrawMask();
    EXPECT_EQ(Starting(TakeLog(), "mesh").size(), 1u);
    delete group;
}

TEST_F(HighwayTest, TheFadeCentreIsTheFarEndOnScreen) {
    CharTrackSurface s(TrackConfig(0, Symbol("guitar"), nullptr));
    RndCam *cam = Orv::Object::New<RndCam>();
    // Straight down the camera's view: the screen's centre.
    s.FadeMarker()->SetTransParent(nullptr, false);
    s.FadeMarker()->LocalXfm().v.Set(0, 100, 0);
    // The position was written straight into the matrix, so the marker has to be told that its
    // world transform is out of date.
    s.FadeMarker()->SetDirty();
    // Neither value can be a screen centre, so a call that left them untouched would fail.
    int x = -1, y = -1;
    s.GetFadeCenter(x, y, cam);
    EXPECT_EQ(x, TheRnd->ScreenWidth() / 2);
    EXPECT_EQ(y, TheRnd->ScreenHeight() / 2);
    delete cam;
}

TEST_F(HighwayTest, ATrackMovesItsGemsAndLinesWithTheSong) {
    Track &t = MakeTrack();
    EXPECT_FALSE(t.Headless());
    // Speed 1: 0.06 units a ms.
    t.Poll(2000);
    // The gems keep their place in the group and the group slides toward the player. At 2000 ms it
    // stands at -120, which brings a gem placed at 2000 x 0.06 = 120 to y 0, where the now bar
    // stays.
    EXPECT_FLOAT_EQ(t.GemGroup()->LocalXfm().v.y, -120);
    EXPECT_FLOAT_EQ(t.BeatLineGroup()->LocalXfm().v.y, -120);
    EXPECT_FLOAT_EQ(t.Surface()->Filter()->Frame(), 120);
    EXPECT_FLOAT_EQ(t.NowBarGroup()->LocalXfm().v.y, 0);
    EXPECT_FALSE(t.BeatLines()->Objects().empty());
    // The scene: the top group holds the main one, which holds the road, lines, rails and gems.
    EXPECT_EQ(GroupOwner(t.Main()), t.Top());
    for (Orv::Object *o : std::vector<Orv::Object *>{t.Surface()->Surface(), t.BeatLineGroup(), t.RailMesh(), t.GemGroup()})
        EXPECT_EQ(GroupOwner(o), t.Main());
    // The now bar follows the main group's transform but is no member of it. Being outside the
    // group, it is not drawn with the road and can come after the fades.
    EXPECT_EQ(GroupOwner(t.NowBarGroup()), nullptr);
    EXPECT_EQ(t.NowBarGroup()->TransParent(), t.Main());
    EXPECT_EQ(t.RailMesh()->Mat(), t.RailMat());
    EXPECT_EQ(t.Cam()->TransParent(), t.Top());
    EXPECT_EQ(t.ExtendAnim()->Trans(), t.Cam());
    EXPECT_EQ(t.ShakeAnim(3)->Trans(), t.Cam());
    // The camera's depth range and planes from track_graphics cam.
    EXPECT_FLOAT_EQ(t.Cam()->NearPlane(), 2);
    EXPECT_FLOAT_EQ(t.Cam()->FarPlane(), 500);
    // Drawn: the top group through the track camera, then the fades and the now bar.
    TakeLog();
    t.Draw();
    std::vector<std::string> rects = Starting(TakeLog(), "rect");
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_NE(rects[0].find("\"track_fade.mat\""), std::string::npos) << rects[0];
    EXPECT_NE(rects[3].find("\"track_add.mat\""), std::string::npos) << rects[3];
    t.SetShowing(false);
    t.Draw();
    EXPECT_TRUE(TakeLog().empty());
}

// The renderer's frame copy, recording what it was asked for.
class RecordingScreenCopy : public RndScreenCopy {
public:
    struct Copy {
        RndTex *tex;
        int x, y;
    };
    // The track copies only through an object that belongs to the renderer in use, so this one
    // claims the current renderer.
    Rnd *Renderer() const override { return TheRnd; }
    bool CopyFromScreen(RndTex *tex, int x, int y) override {
        // Nothing is copied; the request is noted and reported as done.
        mCopies.push_back({tex, x, y});
        return true;
    }
    std::vector<Copy> mCopies;
};

TEST_F(HighwayTest, TheFarEndsFadesTakeTheVenueFromTheScreen) {
    Track &t = MakeTrack();
    t.Poll(1000);
    RecordingScreenCopy copy;
    // The global now points at an object on this function's stack, so it is set back to null
    // before the test ends.
    TheRndScreenCopy = &copy;
    t.Draw();
    int x = 0, y = 0;
    // The centre is asked for again with the same camera and time as in the draw, so the expected
    // corners follow the scene's layout and hold no fixed pixel numbers.
    t.Surface()->GetFadeCenter(x, y, t.Cam());
    RndTex *lower = t.FadeTex(), *upper = Find<RndTex>("track_fade2.tex");
    ASSERT_TRUE(lower && upper);
    ASSERT_EQ(copy.mCopies.size(), 2u);
    // Under the fade's rectangle, and the upper fade's right above it.
    EXPECT_EQ(copy.mCopies[0].tex, lower);
    EXPECT_EQ(copy.mCopies[0].x, x - lower->Width() / 2);
    EXPECT_EQ(copy.mCopies[0].y, y - 2);
    EXPECT_EQ(copy.mCopies[1].tex, upper);
    EXPECT_EQ(copy.mCopies[1].x, x - upper->Width() / 2);
    // The upper copy ends where the lower one begins: the lower starts at y - 2, and the upper
    // starts its own height above that.
    EXPECT_EQ(copy.mCopies[1].y, y - 2 - upper->Height());
    // A frame copy of a renderer not in use is never asked.
    struct Elsewhere : RecordingScreenCopy {
        Rnd *Renderer() const override { return nullptr; }
    } elsewhere;
    TheRndScreenCopy = &elsewhere;
    t.Draw();
    EXPECT_TRUE(elsewhere.mCopies.empty());
    TheRndScreenCopy = nullptr;
    // The flames and star bases test the frame's alpha; the fades do not.
    for (const char *name : {"smash_flamelight.mat", "star_base.mat", "smash_flamelight_starcollect.mat"})
        EXPECT_TRUE(Find<RndMat>(name)->DestAlphaTest()) << name;
    EXPECT_FALSE(Find<RndMat>("track_fade.mat")->DestAlphaTest());
}

TEST_F(HighwayTest, SpeedCheatsAndPracticeSetTheTrackConfiguration) {
    // Only the integer 1 turns the cheat on, raising 1.2 to 1.8. The integer 2 and the float 1.0
    // are no switch and leave the speed alone.
    struct Case {
        DataNode cheat;
        float speed;
    } cases[] = {{DataNode(0), 1.2f}, {DataNode(1), 1.8f}, {DataNode(2), 1.2f}, {DataNode(1.0f), 1.2f}};
    for (const Case &c : cases) {
        *DataVariable(Symbol("cheat_enabled_hyper_speed_mode")) = c.cheat;
        EXPECT_FLOAT_EQ(MakeTrack(0, 1.2f).Config().TrackSpeed(), c.speed);
    }
    *DataVariable(Symbol("cheat_enabled_hyper_speed_mode")) = DataNode(0);
    // The whole song outside practice; in practice only the chosen sections' gems show.
    EXPECT_TRUE(MakeTrack().Config().InsideGemsRange(12 * 1920 - 1));
    // Two sections that meet at tick 1920. The choice (1 1) below runs from index 1 to index 1, so
    // it takes in the second section alone.
    std::vector<PracticeSection> sections = {{Symbol("a"), 0, 1920, 0, 2000, 1}, {Symbol("b"), 1920, 3840, 2000, 4000, 1}};
    SetMode("practice");
    TheGameConfig->GetPracticeSectionProvider().SetSections(sections, 4000, 4000);
    TheGameConfig->SetProperty(Symbol("practice_sections"), DataNode(Parse("(1 1)")->Array(0), kDataArray));
    Track &t = MakeTrack();
    // The range includes its first tick and excludes its last: 1920 is inside, 3840 is not. A gem
    // on the border between two sections thus belongs to the later one.
    EXPECT_FALSE(t.Config().InsideGemsRange(1919));
    EXPECT_TRUE(t.Config().InsideGemsRange(1920));
    EXPECT_FALSE(t.Config().InsideGemsRange(3840));
    // Gem 3 (2000 ms, tick 1920) shows; gem 2 (1500 ms) keeps its place without slots.
    EXPECT_EQ(t.Gems()->Gems()[2].Slots(), 0);
    EXPECT_NE(t.Gems()->Gems()[3].Slots(), 0);
}

TEST_F(HighwayTest, LeftHandedPlayersSeeTheSlotsMirrored) {
    // The option is set before the track is made, and a new track is made after it is cleared,
    // since these checks look at the configuration a track is built with.
    TheOptions->SetLefty(0, true);
    Track &t = MakeTrack();
    EXPECT_TRUE(t.Config().IsLefty());
    EXPECT_FLOAT_EQ(t.Config().GetSlotCenter(0), 8);
    // The first gem lies 30 units up the road at time 0, within view, so after this poll it has a
    // representation whose place can be read.
    t.Poll(0);
    // The first gem (green, slot 0) sits on the right.
    EXPECT_FLOAT_EQ(t.Gems()->Gems()[0].Reps()[0]->Group()->LocalXfm().v.x, 8);
    // Also leaves the global options as they were for the tests that follow.
    TheOptions->SetLefty(0, false);
    EXPECT_FLOAT_EQ(MakeTrack().Config().GetSlotCenter(0), -8);
}

TEST_F(HighwayTest, OnePlayersTrackFillsTheScreenAndTwoShareIt) {
    Track &one = MakeTrack();
    EXPECT_EQ(one.ExplodeCam(), nullptr);
    EXPECT_FLOAT_EQ(one.Main()->LocalXfm().m.x.x, 1);
    EXPECT_EQ(one.Cam()->ScreenRect(), Orv::Rect(0, 0, 1, 1));
    Players(2);
    // The fixture holds a single track, and two have to be alive at once here, so the test owns
    // them itself.
    std::unique_ptr<Track> left(new Track(0, Symbol("guitar"), nullptr, 1));
    std::unique_ptr<Track> right(new Track(1, Symbol("guitar"), nullptr, 1));
    // The dual-perspective layout: each track scaled by track_scale, its camera on its half.
    for (Track *t : {left.get(), right.get()}) {
        // Only the width is halved. The length stays at 1, so gems on a shared screen still travel
        // the same distance in the same time.
        EXPECT_FLOAT_EQ(t->Main()->LocalXfm().m.x.x, 0.5f);
        EXPECT_FLOAT_EQ(t->Main()->LocalXfm().m.y.y, 1);
        ASSERT_NE(t->ExplodeCam(), nullptr);
    }
    EXPECT_EQ(left->Cam()->ScreenRect(), Orv::Rect(0, 0, 0.5f, 1));
    EXPECT_EQ(right->Cam()->ScreenRect(), Orv::Rect(0.5f, 0, 0.5f, 1));
    // Player 1's explosion camera is player 0's mirrored: x and the z turn negated.
    const Transform &a = left->ExplodeCam()->LocalXfm(), &b = right->ExplodeCam()->LocalXfm();
    EXPECT_FLOAT_EQ(b.v.x, -a.v.x);
    EXPECT_FLOAT_EQ(b.v.y, a.v.y);
    // The turns are compared as Euler angles, because mirroring flips the sign of one angle but
    // changes several entries of the matrix.
    Vector3 ea, eb;
    MakeEuler(a.m, ea);
    MakeEuler(b.m, eb);
    EXPECT_NEAR(eb.x, ea.x, 1e-5);
    EXPECT_NEAR(eb.y, ea.y, 1e-5);
    EXPECT_NEAR(eb.z, -ea.z, 1e-5);
}

TEST_F(HighwayTest, TheTrackAnswersItsScriptVerbsAndItsHandlers) {
    Track &t = MakeTrack();
    EXPECT_FALSE(t.Lightning()->Showing());
    // The clock is set first because the lightning's run is timed from it: 3.5 seconds becomes a
    // start of 3500 ms.
    TheTaskMgr.SetSecondsBeat(3.5f, 7);
    Send(&t, "(set_bonus_gems 1)");
    EXPECT_TRUE(t.Lightning()->Showing());
    EXPECT_TRUE(t.Gems()->Bonus());
    EXPECT_FLOAT_EQ(t.LightningStart(), 3500);
    Send(&t, "(set_bonus_gems 0)");
    EXPECT_FALSE(t.Lightning()->Showing());
    // Switching the bonus off hides the lightning but leaves the time of its last run in place.
    EXPECT_FLOAT_EQ(t.LightningStart(), 3500);
    // Showing the surface shows the lightning too, without a run.
    t.SetSurfaceShowing(true);
    EXPECT_TRUE(t.Lightning()->Showing());
    Send(&t, "(set_frame 12)");
    EXPECT_FLOAT_EQ(t.ExtendAnim()->Frame(), 12);
    EXPECT_EQ(Send(&t, "(extend_anim)").GetObj(nullptr), t.ExtendAnim());
    EXPECT_EQ(Send(&t, "(free_camera_active)").Int(nullptr), 0);
    Send(&t, "(free_camera 1 1)");
    EXPECT_EQ(Send(&t, "(free_camera_active)").Int(nullptr), 1);
    Send(&t, "(free_camera 0)");
    // This verb is answered by a handler from script, not by the track's code, which shows that
    // messages fall through to the handlers.
    EXPECT_EQ(Send(&t, "(track_script_verb)").Int(nullptr), 42);
    NoticeCatcher notices;
    // A verb that neither code nor script knows gives back the unhandled type along with a notice,
    // so a caller can tell it from a verb that returns 0.
    EXPECT_EQ(Send(&t, "(no_such_verb)").Type(), kDataUnhandled);
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{"Unhandled msg: no_such_verb"}));
}

TEST_F(HighwayTest, GameplaysCallsReachTheTrackOfThePlayer) {
    TrackPanel &p = Panel();
    p.CreateTracks();
    // Gameplay reaches the track through the player's configuration, so creating tracks must also
    // register them there.
    Track *t = TheGameConfig->GetPlayerConfig(0)->GetTrack();
    ASSERT_EQ(t, p.GetTrack(0));
    // The first poll sets up the window of gems before any of them is hit or passed.
    t->Poll(0);
    t->Hit(500, 0, kPhraseNone);
    t->Pass(1);
    // Gem 4 is at 2500 ms and held until 2800, so the release at 2600 falls inside its length and
    // counts as letting go early.
    t->Hit(2500, 4, kPhraseNone);
    t->ReleaseGem(2600, 4);
    t->SetFretButtonPressed(2, true);
    const std::vector<Gem> &gems = t->Gems()->Gems();
    EXPECT_TRUE(gems[0].IsHit());
    EXPECT_TRUE(gems[1].IsMissed());
    EXPECT_TRUE(gems[4].IsReleased());
    PlayerState state = {};
    state.mCrowdWarning = 1;
    t->SetPlayerState(state);
    // The new state takes effect on the rails with the next poll.
    t->Poll(100);
    EXPECT_EQ(t->Rails()->CurrentLook(), SideRailAnim::kWarning);
    // Without a screen the player's track is the headless one: the calls do nothing.
    p.CleanUpTracks();
    EXPECT_FALSE(TheGameConfig->GetPlayerConfig(0)->HasTrack());
    // The configuration hands out a track even when none is registered, so gameplay need not test
    // for null. The pointer taken earlier in this test is dead by now.
    Track *none = TheGameConfig->GetPlayerConfig(0)->GetTrack();
    EXPECT_TRUE(none->Headless());
    none->Hit(0, 0, kPhraseNone);
    none->Miss(0, 0, 9);
    none->Poll(0);
}

TEST_F(HighwayTest, ThePanelMakesOneNamedTrackPerPlayerAtOneSpeed) {
    struct Case {
        int players;
        std::vector<int> difficulties;
        float speed;
    } cases[] = {{1, {3}, 2.5f}, {1, {0}, 1.0f}, {2, {0, 2}, 1.5f}, {2, {3, 3}, 2.5f}};
    for (const Case &c : cases) {
        Players(c.players, c.difficulties);
        Panel().CreateTracks();
        ASSERT_EQ(Panel().NumTracks(), c.players);
        for (int i = 0; i < c.players; i++) {
            Track *t = Panel().GetTrack(i);
            EXPECT_STREQ(t->Name(), MakeString("track%d", i));
            EXPECT_EQ(ObjectDir::sMainDir->FindObject(MakeString("track%d", i), false), t);
            EXPECT_EQ(TheGameConfig->GetPlayerConfig(i)->GetTrack(), t);
            EXPECT_FLOAT_EQ(t->Config().TrackSpeed(), c.speed) << c.players;
            EXPECT_EQ(t->Config().Player(), i);
        }
        // Cleaning up also frees the names in the main directory, so the next case can make track0
        // again.
        Panel().CleanUpTracks();
        EXPECT_EQ(Panel().NumTracks(), 0);
        EXPECT_EQ(ObjectDir::sMainDir->FindObject("track0", false), nullptr);
    }
}

TEST_F(HighwayTest, ThePanelsVerbsReachEveryTrack) {
    Players(2);
    TrackPanel &p = Panel();
    // Without tracks the panel reports that it is not showing, even though nobody has hidden it.
    EXPECT_EQ(Send(&p, "(showing)").Int(nullptr), 0);
    p.CreateTracks();
    EXPECT_EQ(Send(&p, "(showing)").Int(nullptr), 1);
    Send(&p, "(set_showing 0)");
    EXPECT_FALSE(p.GetTrack(1)->Showing());
    Send(&p, "(set_showing 1)");
    // The first toggle hides on every track, the second shows again.
    Send(&p, "(toggle_gems)");
    EXPECT_FALSE(p.GetTrack(0)->GemGroup()->Showing());
    EXPECT_FALSE(p.GetTrack(1)->GemGroup()->Showing());
    Send(&p, "(toggle_gems)");
    EXPECT_TRUE(p.GetTrack(1)->GemGroup()->Showing());
    // The surface toggle reaches past the road, so the side rails serve as its witness.
    Send(&p, "(toggle_surface)");
    EXPECT_FALSE(p.GetTrack(0)->RailMesh()->Showing());
    Send(&p, "(toggle_surface)");
    EXPECT_TRUE(p.GetTrack(0)->RailMesh()->Showing());
    EXPECT_TRUE(p.MaskShown());
    Send(&p, "(toggle_mask)");
    EXPECT_FALSE(p.MaskShown());
    Send(&p, "(toggle_mask)");
    // Animating the panel animates the tracks' extending intro.
    p.SetFrame(7, 0.5f);
    EXPECT_FLOAT_EQ(p.GetTrack(1)->ExtendAnim()->Frame(), 7);
    Send(&p, "(explode)");
    EXPECT_TRUE(p.GetTrack(0)->Exploding());
    // The main group disappears while the explosion runs.
    EXPECT_FALSE(p.GetTrack(0)->Main()->Showing());
    // The panel's poll runs the tracks on the seconds clock, its groups at 30 frames a second.
    TheTaskMgr.SetSecondsBeat(2, 4);
    p.Poll();
    EXPECT_FLOAT_EQ(Find<RndGroup>("track_anims.view")->Frame(), 60);
    EXPECT_FLOAT_EQ(Find<RndGroup>("track_speed_anims.view")->Frame(), 60 * 2.5f);
    EXPECT_FLOAT_EQ(p.GetTrack(0)->GemGroup()->LocalXfm().v.y, -2000 * 0.06f * 2.5f);
    // Re-seated at the clock's time after a jump.
    TheTaskMgr.SetSecondsBeat(10, 20);
    Send(&p, "(sync_to_time)");
    // After the jump to 10 seconds the early gems lie behind the player, so the window must no
    // longer begin at gem 0.
    EXPECT_GT(p.GetTrack(0)->Gems()->WindowBegin(), 0);
    // Dual perspective: in multiplayer a change makes the tracks again (no longer exploded).
    EXPECT_EQ(Send(&p, "(dual_perspective)").Int(nullptr), 1);
    Send(&p, "(set_dual_perspective 0)");
    EXPECT_EQ(Send(&p, "(dual_perspective)").Int(nullptr), 0);
    // The track is fetched from the panel again after the switch, because the change deleted the
    // earlier one.
    EXPECT_FALSE(p.GetTrack(0)->Exploding());
    p.CleanUpTracks();
    Players(1);
    p.CreateTracks();
    Send(&p, "(explode)");
    Send(&p, "(set_dual_perspective 1)");
    // With one player the layout is the same either way, so the tracks are kept and the explosion
    // goes on.
    EXPECT_TRUE(p.GetTrack(0)->Exploding());
}

TEST_F(HighwayTest, SurfaceImagesLoadPerPlayerAndABadOneStopsNamingIt) {
    std::string dir = testing::TempDir();
    if (!dir.empty() && dir.back() == '/') dir.pop_back();
    // The process number keeps test runs at the same time out of each other's folders.
    dir += "/highway_" + std::to_string(getpid());
    ASSERT_EQ(system(("mkdir -p '" + dir + "/track/surfaces'").c_str()), 0);
    // Writes an image of the given width under the name the panel will look for. The widths 16 and
    // 32 then tell the two players' images apart.
    auto write = [&](const char *name, int w) {
        RndBitmap bm;
        bm.Create(w, 8, 0, 24, RndBitmap::kARGB, nullptr, nullptr, nullptr);
        return bm.SaveBmp(MakeString("%s/track/surfaces/%s_keep.bmp", dir.c_str(), name));
    };
    ASSERT_TRUE(write("axel_punk", 16));
    ASSERT_TRUE(write("izzy_rock", 32));
    Players(2);
    TheGameConfig->GetPlayerConfig(0)->SetCharacter(Symbol("axel_punk"), false);
    TheGameConfig->GetPlayerConfig(1)->SetCharacter(Symbol("izzy_rock"), false);
    EXPECT_STREQ(TrackPanel::SurfaceFile(1), "track/surfaces/izzy_rock_keep.bmp");
    TrackPanel &p = Panel();
    p.LoadSurfaceBitmaps(dir.c_str());
    while (!p.SurfacesLoaded()) TheLoadMgr.Poll();
    // Loading runs in three steps: start it, poll the load manager until the panel says the files
    // are in, then finish. A bad file is reported in the last step, so the loop above ends for it
    // as well.
    p.FinishSurfaces();
    ASSERT_EQ(p.SurfaceBitmaps().size(), 2u);
    EXPECT_EQ(p.SurfaceBitmaps()[0]->Width(), 16);
    EXPECT_EQ(p.SurfaceBitmaps()[1]->Width(), 32);
    p.CreateTracks();
    EXPECT_EQ(p.GetTrack(1)->Surface()->Tex()->Width(), 32);
    p.CleanUpTracks();
    // One override for every player.
    TheGameConfig->SetProperty(Symbol("track_surface_override"), DataNode(Symbol("izzy_rock")));
    EXPECT_STREQ(TrackPanel::SurfaceFile(0), "track/surfaces/izzy_rock_keep.bmp");
    // An image the reader refuses, and one that is missing.
    FILE *f = fopen(MakeString("%s/track/surfaces/grim_hood_keep.bmp", dir.c_str()), "wb");
    fputs("not a picture", f);
    fclose(f);
    for (const char *outfit : {"grim_hood", "dex_suit"}) {
        TheGameConfig->SetProperty(Symbol("track_surface_override"), DataNode(Symbol(outfit)));
        p.LoadSurfaceBitmaps(dir.c_str());
        while (!p.SurfacesLoaded()) TheLoadMgr.Poll();
        std::string want = MakeString("Failed to load: %s/track/surfaces/%s_keep.bmp", dir.c_str(), outfit);
        EXPECT_FAILS_WITH(p.FinishSurfaces(), want);
        // After a failure no image may be left over, neither from this attempt nor from the good
        // load before it.
        EXPECT_TRUE(p.SurfaceBitmaps().empty());
    }
    TheGameConfig->SetProperty(Symbol("track_surface_override"), DataNode(Symbol("")));
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

// Gameplay's calls in any order, with good and bad indices and slots, on a playing track: the
// sanitiser builds catch any reach outside the gems.
TEST_F(HighwayTest, RandomGameplayCallsKeepTheTrackWhole) {
    Track &t = MakeTrack();
    // The seed is fixed, so a failing sequence comes again on the next run.
    std::mt19937 rng(62);
    int n = (int)mSongDB.mGems.size();
    // Good gem indices are 0 to 19 and good slots 0 to 4. The ranges run a little past both ends
    // so that bad values come up often beside good ones. One operation in seven, on average, moves
    // the clock.
    std::uniform_int_distribution<int> op(0, 6), gem(-3, n + 3), slot(-3, 7);
    NoticeCatcher notices;
    float ms = 0;
    for (int i = 0; i < 4000; i++) {
        switch (op(rng)) {
        case 0: t.Hit(ms, gem(rng), (PhraseState)(i % 4)); break;
        case 1: t.Miss(ms, gem(rng), slot(rng)); break;
        case 2: t.Pass(gem(rng)); break;
        case 3: t.ReleaseGem(ms, gem(rng)); break;
        case 4: t.SetFretButtonPressed(slot(rng), i % 2); break;
        case 5: t.SetBonusGems(i % 3 == 0); break;
        default:
            ms += 16.7f;
            // Now and then the clock jumps back.
            if (i % 500 == 0) ms = std::max(0.0f, ms - 3000);
            // After the clock has gone back the window has to be placed anew before the poll,
            // since polling otherwise moves on from where it was.
            if (i % 500 == 0) t.Jump(ms);
            t.Poll(ms);
        }
        // The window is a range within the song's gems: its beginning never passes its end, and
        // its end never passes the number of gems. Each call has to keep this, hence the check on
        // every turn.
        ASSERT_LE(t.Gems()->WindowBegin(), t.Gems()->WindowEnd());
        ASSERT_LE(t.Gems()->WindowEnd(), n);
    }
    t.Draw();
}

// A streak's blow-up plays that multiplier's surface flash and camera shake once, on the seconds
// clock; the other multipliers' stay still.
TEST_F(HighwayTest, AStreakBlowUpPlaysItsMultipliersFlashAndShake) {
    // All three multipliers get the same keys from frame 0 to 30. If the wrong animation were
    // started, it would show a frame other than 0 in the last checks.
    for (int mult = 2; mult <= 4; mult++) {
        RndTransAnim *shake = Find<RndTransAnim>(MakeString("track_shake_%ix.tnm", mult));
        shake->TransKeys().push_back(Key<Vector3>(Vector3(0, 0, 0), 0));
        shake->TransKeys().push_back(Key<Vector3>(Vector3(1, 0, 0), 30));
        RndMatAnim *flash = Find<RndMatAnim>(MakeString("surface_flash_%ix.mnm", mult));
        flash->ColorKeys().push_back(Key<Orv::Color>(Orv::Color(1, 1, 1, 1), 0));
        flash->ColorKeys().push_back(Key<Orv::Color>(Orv::Color(0, 0, 0, 1), 30));
    }
    Track &t = MakeTrack();
    // The clock starts at 10 seconds, not 0, so an animation that took its frame from the absolute
    // time would be far from 15.
    TheTaskMgr.SetSecondsBeat(10, 20);
    t.BlowStreak(3);
    // Half a second later: frame 15 of 30.
    TheTaskMgr.SetSecondsBeat(10.5f, 21);
    TheTaskMgr.Poll();
    EXPECT_NEAR(t.ShakeAnim(3)->Frame(), 15, 0.5);
    EXPECT_NEAR(t.Surface()->FlashAnim(3)->Frame(), 15, 0.5);
    // The shake moves the camera from x 0 to x 1 over 30 frames, so halfway through it stands at
    // 0.5. This shows that the animation reaches the camera and does not just count frames.
    EXPECT_NEAR(t.Cam()->LocalXfm().v.x, 0.5f, 0.05f);
    EXPECT_FLOAT_EQ(t.ShakeAnim(2)->Frame(), 0);
    EXPECT_FLOAT_EQ(t.ShakeAnim(4)->Frame(), 0);
    EXPECT_FLOAT_EQ(t.Surface()->FlashAnim(4)->Frame(), 0);
}
