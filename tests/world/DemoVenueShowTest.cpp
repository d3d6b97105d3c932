// The demo venue's show as the build made it: the flashes a chorus sets off in the audience, the
// floor's mirror, the video screen's close-up of the guitarist's place, the audience's cheers as
// the excitement rises and the sparks.
#include "WorldTestSupport.h"
#include "audio/Sfx.h"
#include "audio/SynthSample.h"
#include "char/CharInit.h"
#include "obj/DirLoader.h"
#include "obj/Msg.h"
#include "render/Mesh.h"
#include "support/WorkingFolder.h"
#include "world/LightPreset.h"
#include "world/Reflection.h"
#include "world/VideoScreen.h"
#include "world/WorldFx.h"

namespace {

// Loads the built venue from disk afresh for each test. The fixture owns the loaded directory
// through mDemo, and the tests drive it by exporting event messages to it or by forcing a camera
// shot.
class DemoVenueShowTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // The types the venue's objects were given, with none of the game's handlers.
        std::string config = UITestConfig();
        // The 8 is the length of "(objects", so the extra type lists land just inside that list,
        // ahead of its present entries.
        config.insert(config.find("(objects") + 8,
                      " (WorldDir (types (demo_venue))) (CamShot (types (venue_shot))) (Character (types (crowd_fan)))");
        UseConfig(config.c_str());
        CharInit();
        // Its cheer, without the synth's settings.
        SynthSample::Init();
        Orv::Object::RegisterFactory(Sfx::StaticClassName(), Sfx::NewObject);
        // The path loaded below is relative, so the working folder and the file root have to be
        // set before it.
        mHere.reset(new WorkingFolderScope(ORV_TEST_BUILT_DATA_DIR));
        FilePath::sRoot = FileRoot();
        ObjectDir *dir = DirLoader::LoadObjects(FilePath("world/demo_venue/demo_venue.rnd"), nullptr, nullptr);
        mDemo = dynamic_cast<WorldDir *>(dir);
        // A file that loads as some other kind of directory fails the cast. It is deleted here
        // because mDemo, which TearDown frees, stays null.
        if (!mDemo) delete dir;
        ASSERT_TRUE(mDemo);
    }
    void TearDown() override {
        // The venue goes first, while the working folder and the base fixture's world still stand.
        // After a failed SetUp the pointer is null and the delete does nothing.
        delete mDemo;
        mHere.reset();
        WorldTest::TearDown();
    }
    // The flashes whose card shows now, after the task manager has run to the seconds given.
    std::vector<std::string> Lit(float seconds) {
        // The second argument is the time in beats, so the show runs at two beats a second.
        Clock(seconds, seconds * 2);
        TheTaskMgr.Poll();
        std::vector<std::string> lit;
        for (const char *f : {"flash1.mesh", "flash2.mesh", "flash3.mesh"}) {
            RndMesh *m = mDemo->Find<RndMesh>(f);
            // A flash counts as lit by its x scale, not by a showing flag. A mesh that is not
            // found counts as unlit.
            if (m && m->LocalXfm().m.x.x > 0.5f) lit.push_back(f);
        }
        return lit;
    }

    std::unique_ptr<WorkingFolderScope> mHere;
    WorldDir *mDemo = nullptr;
};

TEST_F(DemoVenueShowTest, AChorusFlashesOneCameraInTheAudienceForAMoment) {
    std::set<std::string> seen;
    float t = 1;
    // Two seconds a round keeps the clock moving forward and leaves the last flash, checked up to
    // 0.3 seconds in, well behind.
    for (int seed = 0; seed < 12; seed++, t += 2) {
        SeedRand(seed);
        EXPECT_TRUE(Lit(t).empty());
        Message chorus(Symbol("chorus_start"));
        mDemo->Export(chorus);
        // One frame later at 30 frames a second. The clock has to move on for the flash's
        // animation to be seen.
        std::vector<std::string> lit = Lit(t + 1 / 30.0f);
        ASSERT_EQ(lit.size(), 1u) << seed;
        seen.insert(lit[0]);
        // Out again within a sixth of a second.
        EXPECT_TRUE(Lit(t + 0.3f).empty()) << seed;
    }
    // The chain picks each of its three in turn over the seeds.
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(DemoVenueShowTest, TheScreenShowsTheGuitarCloseUpOnlyWhenTheGuitaristIsInTheShot) {
    VideoScreen *vs = mDemo->Find<VideoScreen>("screen.vs");
    RndMat *mat = mDemo->Find<RndMat>("screen.mat");
    RndMovie *movie = mDemo->Find<RndMovie>("screen.mov");
    ASSERT_TRUE(vs && mat && movie);
    struct Case {
        const char *shot;
        bool live;
    };
    for (const Case &c : {Case{"guitar.shot", true}, Case{"crowd.shot", false}}) {
        SCOPED_TRACE(c.shot);
        CamShot *shot = mDemo->Find<CamShot>(c.shot);
        ASSERT_TRUE(shot);
        // The order matters: the shot is forced, the venue polled, its camera made current, and
        // the screen polled last, so that the screen chooses its picture with this shot in place.
        mDemo->GetCameraManager().ForceCameraShot(shot);
        mDemo->Poll();
        mDemo->Cam()->Select();
        vs->Poll();
        EXPECT_EQ(vs->ShowingTarget(), c.live);
        EXPECT_EQ(mat->DiffuseTex(), c.live ? vs->LiveTex() : movie->Tex());
    }
}

TEST_F(DemoVenueShowTest, TheFloorMirrorsTheStageBeforeTheFloorIsDrawnOverIt) {
    WorldReflection *refl = mDemo->Find<WorldReflection>("floor.refl");
    ASSERT_TRUE(refl);
    std::list<RndDrawable *> draws;
    mDemo->ListDrawChildren(draws);
    // Gives an object's place in the draw order, or -1 when it is not drawn. Without the check
    // that the mirror's place is at least 0, a missing mirror would pass as being before the
    // floor.
    auto at = [&](const char *name) {
        int i = 0;
        for (RndDrawable *d : draws) {
            if (!strcmp(dynamic_cast<Orv::Object *>(d)->Name(), name)) return i;
            i++;
        }
        return -1;
    };
    ASSERT_GE(at("floor.refl"), 0);
    EXPECT_LT(at("floor.refl"), at("floor"));
    std::vector<std::string> mirrored;
    for (RndDrawable *d : refl->Draws()) mirrored.push_back(dynamic_cast<Orv::Object *>(d)->Name());
    // The comparison is of the whole list, so order counts, and the floor itself must not be among
    // the mirrored objects.
    EXPECT_EQ(mirrored, (std::vector<std::string>{"stage", "riser", "guitar_marker", "bass_marker", "drums_marker"}));
    // Seen from the guitar close-up's camera, the mirror's camera is as far under the floor.
    mDemo->GetCameraManager().ForceCameraShot(mDemo->Find<CamShot>("guitar.shot"));
    mDemo->Poll();
    RndCam *cam = mDemo->Cam();
    cam->Select();
    refl->DrawShowing(RndDrawable::kDrawNormal);
    // A camera at height 0 would match its own mirror image, so the height is checked before the
    // two are compared.
    EXPECT_GT(cam->WorldXfm().v.z, 1);
    EXPECT_NEAR(refl->ReflectCam()->WorldXfm().v.z, -cam->WorldXfm().v.z, 1e-3f);
    // The mirror draws through a camera of its own and has to put the venue's camera back as the
    // current one.
    EXPECT_EQ(RndCam::sCurrent, cam);
}

TEST_F(DemoVenueShowTest, TheAudienceCheersAsTheExcitementRisesAndNotAsItFalls) {
    Sfx *cheer = mDemo->Find<Sfx>("cheer.sfx");
    ASSERT_TRUE(cheer);
    ASSERT_FALSE(cheer->Maps().empty());
    EXPECT_TRUE(cheer->Maps()[0].mSample);
    // Each level is judged against the one before it: 2 to 4 cheers although it skips a level, 4
    // to 1 does not, and 0 to 1 cheers again after the fall.
    const struct {
        int level;
        bool cheers;
    } kSteps[] = {{0, false}, {2, true}, {3, true}, {4, true}, {3, false}, {2, false},
                  {4, true},  {1, false}, {0, false}, {1, true}, {3, true}};
    for (const auto &step : kSteps) {
        // A cheer shows as one more playing instance, so the count is taken just before each
        // event.
        int before = cheer->Insts().size();
        Message level(Symbol(MakeString("excitement_%d", step.level)));
        mDemo->Export(level);
        EXPECT_EQ((int)cheer->Insts().size() > before, step.cheers) << "to " << step.level;
    }
}

TEST_F(DemoVenueShowTest, ThePeakAndTheOutrosLightingStartTheSparks) {
    WorldFx *sparks = mDemo->Find<WorldFx>("sparks.fx");
    LightPreset *outro = mDemo->Find<LightPreset>("outro_red");
    ASSERT_TRUE(sparks && outro);
    sparks->Enter();
    // An empty event stands for starting the outro preset. The excitement_3 step stops the sparks
    // first, so the preset is seen to start them from rest.
    const struct {
        const char *event;
        bool started;
    } kSteps[] = {{"excitement_4", true}, {"excitement_3", false}, {"", true}, {"excitement_0", false}};
    for (const auto &step : kSteps) {
        if (*step.event) {
            Message m{Symbol(step.event)};
            mDemo->Export(m);
        } else {
            outro->StartAnim();
        }
        EXPECT_EQ(sparks->Started(), step.started) << (*step.event ? step.event : "outro");
    }
}

} // namespace
