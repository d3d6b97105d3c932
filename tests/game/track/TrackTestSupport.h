#pragma once
// The note highway's gem side on the null renderer: the game configuration of the gameplay
// tests, the renderer's classes, a track_graphics section of the tests' own and a small track
// directory made by script, published as TheTrackDir.
#include "../../render/RndTestSupport.h"
#include "game/play/PlayTestSupport.h"
#include "beatmatch/GameGem.h"
#include "game/track/GraphicsUtl.h"
#include "game/track/TrackConfig.h"
#include "render/AnimFilter.h"
#include "render/Dir.h"
#include "render/Group.h"
#include "render/MatAnim.h"
#include "render/TransAnim.h"
#include "support/Capture.h"
#include <map>

inline const char *kTrackGraphics = R"(
(track_graphics
   (horizon_y 120) (remove_y -20)
   (slot_colors green red yellow blue orange)
   (init_gems 4) (init_tails 2)
   (multiplayer (use_dual_perspective 1) (normal (track_offset 0 0 0) (track_scale 1 1 1))
      (dual_perspective (track_scale 0.5 1 1)))
   (gem
      (tail_glow_width 0.5) (tail_glow_tight_width 0.25) (fps 30) (sparkle_len 0.5)
      (mat_formats (tail "tail_%s") (tail_glow "tail_glow_%s"))
      (parts
         ((body (type 0)) (body_top (type 1)) (body_miss (type 2) (default 0)) (head (type 3))
          (hammer (type 4) (default 3)) (star (type 5)) (star_top (type 6) (default 5))))
      (sets (guitar (gems (green red yellow blue orange))) (bass (gems (green red green red green)))))
   (particles
      (smash (normal smash.view) (star smash_star.view) (bonus smash_bonus.view))
      (burn (whammy 2) (bonus 1) (normal 0))
      (combo1 combo1.view) (combo2 combo2.view) (combo2_angle 10))
   (smasher (mats (normal smasher) (pressed "smasher_%s") (ring "rim_%s"))))
)";

// The objects of the tests' track directory, class and names.
inline const char *kTrackScene = R"(
{set_this track}
{foreach $m (blue_hopo.mesh gem_bonus.mesh gem_bonus2.mesh top_star_black.mesh star2.mesh star_base.mesh
             star_miss.mesh body.mesh body_top.mesh star.mesh green_head.mesh red_head.mesh yellow_head.mesh
             blue_head.mesh orange_head.mesh tail02.mesh gem_sparkle.mesh gem_bonus_spark1.mesh
             gem_bonus_spark2.mesh gem_smasher.mesh smasher_rim.mesh)
   {new Mesh $m}}
{foreach $a (star.tnm gem_sparkle.tnm gem_bonus_spark1.tnm gem_smasher.tnm gem_smasher_hit.tnm
             burn_tail_state.tnm combo2.tnm)
   {new TransAnim $a}}
{new AnimFilter star.filt}
{foreach $a (gem_bonus.mnm gem_bonus2.mnm gem_bonus_spark1.mnm gem_bonus_spark2.mnm) {new MatAnim $a}}
{foreach $c (green red yellow blue orange)
   {new Mat {sprint tail_ $c .mat}}
   {new Mat {sprint tail_glow_ $c .mat}}
   {new Mat {sprint smasher_ $c .mat}}
   {new Mat {sprint rim_ $c .mat}}}
{foreach $m (tail_miss.mat tail_star.mat tail_bonus.mat tail_glow_star.mat tail_glow_whammy.mat
             tail_glow_bonus.mat tail_glow_tight.mat smasher.mat spark1.mat spark2.mat)
   {new Mat $m}}
{foreach $p (tail_bonus.part smash.part smash_star.part smash_bonus.part burn.part combo1.part combo2.part)
   {new ParticleSys $p}}
{foreach $g (gem_template.view gem_smasher.view smash.view smash_star.view smash_bonus.view burn_tail.view
             combo1.view combo2.view)
   {new Group $g}}
{set_this main}
)";

class TrackTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        UseTrackConfig(kTrackGraphics);
        ObjectDir::sMainDir->Reserve(2000, 60000);
        TrigTableInitSize(32);
        AutoTimer::Init(nullptr);
        TheRnd = &TheNullRnd;
        TheNullRnd.SetLog(&mLog);
        TheNullRnd.Init();
        MakeScene();
        mLog.mText.clear();
    }
    void TearDown() override {
        TheTrackDir = nullptr;
        TheSongDB = nullptr;
        TheNullRnd.SetLog(nullptr);
        delete mDir;
        mDir = nullptr;
        TheNullRnd.Terminate();
        AutoTimer::Init(nullptr);
        TrigTableTerminate();
        PlayTest::TearDown();
    }
    // The gameplay tests' configuration with the renderer's classes and this track section.
    void UseTrackConfig(const char *trackGraphics) {
        std::string text = MatcherConfig(kPlayBeatmatcher) + kPlaySections + trackGraphics;
        const char *objects = "(objects (Object (types)) (ObjectDir (types)))";
        text.replace(text.find(objects), strlen(objects), "");
        const char *system = "(system (main_dir 64 4096))";
        text.replace(text.find(system), strlen(system), "");
        UseConfig((RndTestConfig() + text).c_str());
    }
    // Each test changes what it needs after this.
    void MakeScene() {
        mDir = new RndDir;
        mDir->SetName("track", ObjectDir::sMainDir);
        mDir->Reserve(200, 8000);
        Run(kTrackScene);
        TheTrackDir = mDir;
        Find<RndAnimFilter>("star.filt")->SetAnim(Find<RndTransAnim>("star.tnm"));
        for (const char *c : {"green", "red", "yellow", "blue", "orange"}) {
            Find<RndMat>(MakeString("tail_%s.mat", c))->SetColor(Orv::Color(0.5f, 0.5f, 0.5f, 1));
        }
        Find<RndMat>("tail_star.mat")->SetColor(Orv::Color(1, 1, 0, 1));
        // The tail's cross-section: three points across, two rows along.
        RndMesh *tail = Find<RndMesh>("tail02.mesh");
        tail->Verts().resize(6);
        const float xs[3] = {-1, 0, 1};
        for (int row = 0; row < 2; row++) {
            for (int i = 0; i < 3; i++) {
                RndMesh::Vert &v = tail->Verts()[row * 3 + (2 - i)];
                v.pos.Set(xs[i], row * 10.0f, 0.1f * i);
                v.color.a = 0.25f * (i + 1);
            }
        }
        Member("gem_template.view", "green_head.mesh");
        Member("gem_smasher.view", "gem_smasher.mesh");
        Member("smash.view", "smash.part");
        Member("smash_star.view", "smash_star.part");
        Member("smash_bonus.view", "smash_bonus.part");
        Member("burn_tail.view", "burn.part");
        Member("burn_tail.view", "burn_tail_state.tnm");
        Member("combo1.view", "combo1.part");
        Member("combo2.view", "combo2.part");
        Member("combo2.view", "combo2.tnm");
        Find<RndTransAnim>("burn_tail_state.tnm")->SetTrans(Find<RndMesh>("gem_smasher.mesh"));
        // combo2's animation ends at frame 10; its particles (an animatable of the group too)
        // live less than that.
        Find<RndParticleSys>("combo2.part")->mLife.Set(5, 5);
        RndTransAnim *combo = Find<RndTransAnim>("combo2.tnm");
        combo->SetTrans(Find<RndParticleSys>("combo2.part"));
        combo->TransKeys().push_back(Key<Vector3>(Vector3(0, 0, 0), 0));
        combo->TransKeys().push_back(Key<Vector3>(Vector3(0, 0, 1), 10));
    }
    template <class T> T *Find(const char *name) {
        T *obj = mDir->Find<T>(name);
        EXPECT_TRUE(obj) << name;
        return obj;
    }
    void Member(const char *group, const char *obj) {
        Find<RndGroup>(group)->AddObject(mDir->FindObject(obj, false), nullptr);
    }
    std::vector<std::string> TakeLog() {
        std::vector<std::string> lines;
        std::istringstream in(mLog.mText);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        mLog.mText.clear();
        return lines;
    }
    static std::vector<std::string> Starting(const std::vector<std::string> &lines, const std::string &prefix) {
        std::vector<std::string> out;
        for (const std::string &l : lines) {
            if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
        }
        return out;
    }

    RndDir *mDir = nullptr;
    TextCapture mLog;
};

// A song database of the test's own gems on track 0.
class TrackSongDB : public SongDBInterface {
public:
    const GameGem &GetGem(int track, int index) const override { return mGems.at(index); }
    int GetTotalGems(int track, int player) const override { return (int)mGems.size(); }
    float GetSongDurationMs() const override { return 100000; }
    bool IsStarPhraseStart(int track, int gem) const override { return false; }
    bool IsInStarPhrase(int track, int gem) const override { return false; }
    bool IsStarPhraseEnd(int track, int gem) const override { return false; }
    float GetScoreMultiplier(int player) const override { return 1; }
    int GetBaseMaxPoints(int player) const override { return 0; }
    float GetNormalizedBaseMaxPoints() const override { return 0; }
    std::vector<GameGem> mGems;
};
