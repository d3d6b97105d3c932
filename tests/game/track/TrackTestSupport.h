/*
 * Gives a test a small but complete track to work on: configuration text is joined and loaded,
 * scripts then create named objects in a directory, and C++ code links them where the scripts do
 * not. TrackTest does this before every test and undoes it afterwards, so tests may alter the
 * templates freely. What the renderer prints goes to a log that tests take and filter by line.
 * TrackSongDB stands in for the song and is put into TheSongDB by the tests that need it.
 */
#pragma once
// The note highway's gem side on the null renderer: the game configuration of the gameplay
// tests, the renderer's classes, a track_graphics section of the tests' own and a small track
// directory made by script, published as TheTrackDir.
#include "../../render/RndTestSupport.h"
#include "game/play/PlayTestSupport.h"
#include "beatmatch/GameGem.h"
#include "game/track/GraphicsUtl.h"
#include "game/track/TrackConfig.h"
#include "math/Rot.h"
#include "render/AnimFilter.h"
#include "render/Cam.h"
#include "render/Tex.h"
#include "render/Dir.h"
#include "render/Group.h"
#include "render/MatAnim.h"
#include "render/TransAnim.h"
#include "support/Capture.h"
#include "utl/MeasureMap.h"
#include <map>

// Tests count on these values. The order of slot_colors gives each slot its number and, through
// formats such as "tail_%s", its material names, which kTrackScene has to create. The burn numbers
// are the frames of its state animation, and 30 frames a second are the 0.03 a millisecond used in
// the tests.
inline const char *kTrackGraphics = R"(
(track_graphics
   (horizon_y 120) (remove_y -20) (nowbar_tail_clip 1)
   (cam (z_start 0.1) (z_end 0.9) (near_plane 2) (far_plane 500))
   (track_speed (0 1.0) (1 1.5) (2 2.0) (3 2.5))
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
(track (handlers (track_script_verb {+ 40 2})))
(characters (axel (axel_punk)) (izzy (izzy_rock)))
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

// What a whole highway copies besides the gems: road, rails, lines, cameras, fades, animations.
inline const char *kHighwayScene = R"(
{set_this track}
{foreach $m (track_surface5.mesh track_lane_lines5.mesh track_mask.mesh track_side_rails5.mesh bar_line5.mesh
             beat_line5.mesh half_beat_line5.mesh quarter_beat_line5.mesh)
   {new Mesh $m}}
{foreach $m (track_surface.mat track_side_rails.mat track_fade.mat track_fade2.mat track_add.mat
             smash_flamelight.mat star_base.mat smash_flamelight_starcollect.mat)
   {new Mat $m}}
{foreach $t (track_surface.tex track_fade.tex track_fade_hires.tex track_fade2.tex) {new Tex $t}}
{foreach $a (track_surface.mnm surface_flash_2x.mnm surface_flash_3x.mnm surface_flash_4x.mnm side_rails_none.mnm
             side_rails_building.mnm side_rails_warning.mnm side_rails_star.mnm side_rails_warning_star.mnm)
   {new MatAnim $a}}
{foreach $f (track_surface.filt side_rails_warning.filt side_rails_star.filt side_rails_warning_star.filt
             track_explode.filt)
   {new AnimFilter $f}}
{foreach $a (extend_track_normal.tnm track_shake_2x.tnm track_shake_3x.tnm track_shake_4x.tnm track_explode.tnm)
   {new TransAnim $a}}
{foreach $g (track_anims.view track_speed_anims.view lightning_track.view track_explode.view) {new Group $g}}
{new Cam track.cam}
{new Cam track_explode.cam}
{new Environ track.env}
{new Trans track_fade.trans}
{new Mesh lightning.mesh}
{lightning_track.view insert (objects 0) lightning.mesh}
{set_this main}
)";

// Base fixture for tests on the track directory. A fixture that derives from it calls this SetUp
// before its own steps and this TearDown after them.
class TrackTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        UseTrackConfig(kTrackGraphics);
        ObjectDir::sMainDir->Reserve(2000, 60000);
        TrigTableInitSize(32);
        AutoTimer::Init(nullptr);
        // The null renderer must be in place and initialized before MakeScene, whose scripts
        // create meshes, materials and cameras.
        TheRnd = &TheNullRnd;
        TheNullRnd.SetLog(&mLog);
        TheNullRnd.Init();
        MakeScene();
        // Drops what the set-up itself printed, so the first TakeLog of a test holds only that
        // test's lines.
        mLog.mText.clear();
    }
    // Takes things down against the order of SetUp. The global pointers are cleared first, since
    // what they point at is about to go, and the directory is deleted while the renderer its
    // objects belong to still runs.
    void TearDown() override {
        TheTrackDir = nullptr;
        TheSongDB = nullptr;
        // The renderer outlives the fixture, so it must let go of mLog, a member of this object.
        // What the deletions below print is not kept.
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
        // The gameplay text's own objects and system sections are cut out, leaving those to the
        // renderer's configuration put in front. The match is by exact text: if either section is
        // worded differently, find gives npos and replace throws std::out_of_range, which stops
        // the set-up at once.
        text.replace(text.find(objects), strlen(objects), "");
        const char *system = "(system (main_dir 64 4096))";
        text.replace(text.find(system), strlen(system), "");
        UseConfig((RndTestConfig() + text).c_str());
    }
    // Each test changes what it needs after this.
    void MakeScene() {
        mDir = new RndDir;
        // The name has to be there before the script runs, as its first command selects the
        // directory by it.
        mDir->SetName("track", ObjectDir::sMainDir);
        mDir->Reserve(200, 8000);
        // Creates bare objects by class and name only. The code after it adds the links, colours,
        // vertices and keys that tests depend on.
        Run(kTrackScene);
        TheTrackDir = mDir;
        Find<RndAnimFilter>("star.filt")->SetAnim(Find<RndTransAnim>("star.tnm"));
        for (const char *c : {"green", "red", "yellow", "blue", "orange"}) {
            // All five colours share one grey, and the star material is yellow, so a test can tell
            // the star colour from a slot's own.
            Find<RndMat>(MakeString("tail_%s.mat", c))->SetColor(Orv::Color(0.5f, 0.5f, 0.5f, 1));
        }
        Find<RndMat>("tail_star.mat")->SetColor(Orv::Color(1, 1, 0, 1));
        // The tail's cross-section: three points across, two rows along.
        RndMesh *tail = Find<RndMesh>("tail02.mesh");
        tail->Verts().resize(6);
        const float xs[3] = {-1, 0, 1};
        for (int row = 0; row < 2; row++) {
            for (int i = 0; i < 3; i++) {
                // Points are stored from right to left: index 2 - i puts x = 1 first and x = -1
                // last in each row. For row 1 and i = 0 this is vertex 5, at (-1, 10, 0) with
                // alpha 0.25.
                RndMesh::Vert &v = tail->Verts()[row * 3 + (2 - i)];
                // Height and alpha differ for each point across, so a test can tell which source
                // point a built vertex came from.
                v.pos.Set(xs[i], row * 10.0f, 0.1f * i);
                v.color.a = 0.25f * (i + 1);
            }
        }
        // One or two members to a view are enough: a copy can be checked for its parts, and each
        // particle system drawn leaves its own line in the log.
        Member("gem_template.view", "green_head.mesh");
        Member("gem_smasher.view", "gem_smasher.mesh");
        Member("smash.view", "smash.part");
        Member("smash_star.view", "smash_star.part");
        Member("smash_bonus.view", "smash_bonus.part");
        Member("burn_tail.view", "burn.part");
        // The burn's state animation has to be a member of the view, because PartView looks for
        // the tag 'state' among the parts it has copied.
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
        // The last key sets the end frame. Tests of combo2 reckon with it: 10 frames last 10 /
        // 0.03, about 333 ms.
        combo->TransKeys().push_back(Key<Vector3>(Vector3(0, 0, 1), 10));
    }
    // The highway's templates beside the gems'.
    void MakeHighwayScene() {
        // Not part of SetUp: a test that builds a whole highway calls this itself. It adds to the
        // directory MakeScene has made, so it can only run after that.
        Run(kHighwayScene);
        // Each of these filters runs the material animation of the same name. The explosion's is a
        // transform animation, so it is linked apart from them.
        for (const char *f : {"track_surface", "side_rails_warning", "side_rails_star", "side_rails_warning_star"}) {
            Find<RndAnimFilter>(MakeString("%s.filt", f))->SetAnim(Find<RndMatAnim>(MakeString("%s.mnm", f)));
        }
        Find<RndAnimFilter>("track_explode.filt")->SetAnim(Find<RndTransAnim>("track_explode.tnm"));
        Find<RndTex>("track_fade.tex")->SetBitmap(64, 32, 32, RndTex::kRegular, false);
        // Twice as wide as the plain fade, so that the two can be told apart by size.
        Find<RndTex>("track_fade_hires.tex")->SetBitmap(128, 32, 32, RndTex::kRegular, false);
        Find<RndTex>("track_fade2.tex")->SetBitmap(64, 16, 32, RndTex::kRegular, false);
        // The explosion camera stands left of the track, turned toward it.
        RndCam *cam = Find<RndCam>("track_explode.cam");
        MakeRotMatrix(Vector3(0.1f, 0.2f, 0.3f), cam->LocalXfm().m);
        cam->LocalXfm().v.Set(-5, -40, 20);
        // The matrix and position were written in place, which the camera does not notice; without
        // this call it could go on using an old world transform.
        cam->SetDirty();
    }
    // A missing name, or one of another class, is recorded as a failure with the name, and the
    // result is null. The test goes on, so one that depends on the object should use ASSERT_TRUE
    // on it.
    template <class T> T *Find(const char *name) {
        T *obj = mDir->Find<T>(name);
        EXPECT_TRUE(obj) << name;
        return obj;
    }
    // The member is looked up without a class, so meshes, particles and animations are all added
    // the same way.
    void Member(const char *group, const char *obj) {
        Find<RndGroup>(group)->AddObject(mDir->FindObject(obj, false), nullptr);
    }
    // Empties the log as it reads: a second call returns only what was printed in between.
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
            // The prefix has to stand at the very start of the line; a line shorter than the
            // prefix does not match.
            if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
        }
        return out;
    }

    RndDir *mDir = nullptr;
    TextCapture mLog;
};

// A song database of the test's own gems on track 0, at 120 beats a minute (a tick is 500/480
// ms), with the star-phrase marks of mStar (bit 0 starts, 1 lies in, 2 ends a phrase).
class TrackSongDB : public SongDBInterface {
public:
    // The track number is ignored. The access is checked, so an index past the end or below 0
    // throws std::out_of_range.
    const GameGem &GetGem(int track, int index) const override { return mGems.at(index); }
    const std::vector<GameGem> &GetGems(int track) const override { return mGems; }
    int GetSongDurationTick() const override { return mLengthTicks; }
    // One beat is 480 ticks or 500 ms, so 960 ticks are 1000 ms, and TimeToTick turns 1000 ms back
    // into 960.
    float TickToTime(float tick) const override { return tick * 500.0f / 480.0f; }
    float TimeToTick(float ms) const override { return ms * 480.0f / 500.0f; }
    const MeasureMap *GetMeasureMap() const override { return &mMeasures; }
    int GetTotalGems(int track, int player) const override { return (int)mGems.size(); }
    float GetSongDurationMs() const override { return mLengthMs; }
    // The marks are bits with the values 1, 2 and 4 and can be combined: 3 is a first gem that
    // also lies in the phrase, and 7 is a phrase of a single gem.
    bool IsStarPhraseStart(int track, int gem) const override { return Star(gem) & 1; }
    bool IsInStarPhrase(int track, int gem) const override { return Star(gem) & 2; }
    bool IsStarPhraseEnd(int track, int gem) const override { return Star(gem) & 4; }
    // Gems without a mark count as 0, and so does an index below 0. mStar can therefore be shorter
    // than mGems, and left empty it means a song without star phrases.
    int Star(int gem) const { return gem >= 0 && gem < (int)mStar.size() ? mStar[gem] : 0; }
    float GetScoreMultiplier(int player) const override { return 1; }
    int GetBaseMaxPoints(int player) const override { return 0; }
    float GetNormalizedBaseMaxPoints() const override { return 0; }
    // Filled by the test directly. The gems are not sorted here, so they keep the order in which
    // they were added.
    std::vector<GameGem> mGems;
    std::vector<int> mStar;
    float mLengthMs = 100000;
    // Not worked out from mLengthMs: a test that needs both lengths to agree sets both, for
    // example 1000 ms and 960 ticks.
    int mLengthTicks = 0;
    MeasureMap mMeasures;
};
