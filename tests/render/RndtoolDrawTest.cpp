// rndtool draw FILE: a scene file loaded into a renderer directory, posed at a frame and drawn.
#include "RndTestSupport.h"
#include "obj/DirLoader.h"
#include "obj/ObjDirItr.h"
#include "obj/LoadMgr.h"
#include "os/File.h"
#include "render/Dir.h"
#include "render/Group.h"
#include "render/Cursor.h"
#include "render/Line.h"
#include "render/Mat.h"
#include "render/Text.h"
#include "render/MatAnim.h"
#include "render/TransArray.h"
#include "platform/host/HostVideo.h"
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/wait.h>

namespace {

class RndtoolDrawTest : public RndTest {
protected:
    void SetUp() override {
        mScratch.reset(new ScratchDir("rndtool_draw"));
        RndTest::SetUp();
        TheLoadMgr.Init();
    }
    void TearDown() override {
        RndTest::TearDown();
        mScratch.reset();
    }
    // The tool's standard output and its exit status.
    static std::string Run(const std::string &args, int &status, const char *command = "draw") {
        std::string cmd = std::string(RNDTOOL_PATH) + " " + command + " " + args + " -c " + DATA_CONFIG + " 2>/dev/null";
        FILE *p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[4096];
        size_t n;
        while (p && (n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
        int raw = p ? pclose(p) : -1;
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return out;
    }
    static std::vector<std::string> Lines(const std::string &text, const std::string &prefix) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
        }
        return out;
    }
    std::unique_ptr<ScratchDir> mScratch;
};

TEST_F(RndtoolDrawTest, ADirectoryPosedAtAFrameCullsWhatLeavesTheCamera) {
    // Two groups on a ring whose radius grows from 0 at frame 0 to 100 at frame 30, 50 ahead of
    // a camera looking along +y: at frame 30 the second sits 50 behind it.
    RndDir *dir = new RndDir;
    dir->SetName("scene", dir);
    auto in = [dir](const char *cls, const char *name) {
        Orv::Object *obj = Orv::Object::NewObject(Symbol(cls));
        obj->SetName(name, dir);
        return obj;
    };
    RndCam *cam = dynamic_cast<RndCam *>(in("Cam", "cam"));
    cam->SetFrustum(1, 1000, 1.5707964f);
    RndCam *side = dynamic_cast<RndCam *>(in("Cam", "side"));
    side->SetLocalXfm(Translation(0, 200, 0));
    RndTransArray *ring = dynamic_cast<RndTransArray *>(in("TransArray", "ring"));
    ring->SetType(Symbol("ring"));
    ring->SetLocalXfm(Translation(0, 50, 0));
    ring->Ring().mRadius = 0;
    ring->Ring().mRadiusKeys.push_back(Key<float>(0, 0));
    ring->Ring().mRadiusKeys.push_back(Key<float>(100, 30));
    for (const char *name : {"ahead", "behind"}) {
        RndGroup *g = dynamic_cast<RndGroup *>(in("Group", name));
        g->SetSphere(Sphere(Vector3(0, 0, 0), 1));
        ring->Targets().push_back(g);
    }
    ASSERT_TRUE(DirLoader::SaveObjects("scene.kr", dir));
    delete dir;

    int status = -1;
    std::string out = Run("scene.kr --frames 2", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Lines(out, "cam \"cam\"").size(), 2u) << "the first camera, each frame";
#ifdef ORV_DEBUG
    EXPECT_TRUE(Lines(out, "culled").empty()) << out;
    out = Run("scene.kr --frame 30 --frames 2", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Lines(out, "culled"), std::vector<std::string>({"culled behind", "culled behind"})) << out;
    // From beyond the ring, both are behind.
    out = Run("scene.kr --frame 30 --cam side", status);
    EXPECT_EQ(Lines(out, "cam \"side\"").size(), 1u);
    EXPECT_EQ(Lines(out, "culled"), std::vector<std::string>({"culled ahead", "culled behind"})) << out;
#endif
    Run("scene.kr --cam nowhere", status);
    EXPECT_EQ(status, 1);
    Run("missing.kr", status);
    EXPECT_EQ(status, 1);
    FILE *junk = fopen("junk.kr", "wb");
    fputs("not a scene", junk);
    fclose(junk);
    Run("junk.kr", status);
    EXPECT_EQ(status, 1);
}

TEST_F(RndtoolDrawTest, BuildScriptsKeyAnimations) {
    mScratch->Write("keys.dta", R"(
{new RndDir keyed}
{set_this keyed}
{new Mat glow.mat}
{new MatAnim glow.mnm}
{anim_target glow.mnm glow.mat}
{glow.mat set alpha 0}
{anim_key glow.mnm 0}
{glow.mat set alpha 1}
{anim_key glow.mnm 30}
{new TransArray ring}
{ring set_type ring}
{ring insert (radius_keys 0) 0}
{ring set (radius_keys 0 value) 10}
{ring insert (radius_keys 1) 0}
{ring set (radius_keys 1 value) 40}
{ring set (radius_keys 1 frame) 30}
{set_this main}
{save_objects "keys.kr" keyed}
)");
    int status = -1;
    Run("keys.dta", status, "build");
    ASSERT_EQ(status, 0);
    ObjectDir *loaded = DirLoader::LoadObjects(FilePath("keys.kr"), nullptr, nullptr);
    ASSERT_TRUE(loaded);
    RndMatAnim *anim = loaded->Find<RndMatAnim>("glow.mnm");
    ASSERT_TRUE(anim);
    EXPECT_EQ(anim->Mat(), loaded->Find<RndMat>("glow.mat"));
    ASSERT_EQ(anim->AlphaKeys().size(), 2u);
    EXPECT_EQ(anim->AlphaKeys()[1].value, 1);
    EXPECT_EQ(anim->EndFrame(), 30);
    RndTransArray *ring = loaded->Find<RndTransArray>("ring");
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->Layout(), &ring->Ring());
    ASSERT_EQ(ring->Ring().mRadiusKeys.size(), 2u);
    EXPECT_EQ(ring->EndFrame(), 30);
    delete loaded;

    mScratch->Write("bad.dta", "{new RndDir bad}\n{anim_key bad_nothing 3}\n");
    Run("bad.dta", status, "build");
    EXPECT_EQ(status, 1);
}

TEST_F(RndtoolDrawTest, TheBuiltRingSceneDrawsItsBoxesWhereTheRadiusKeysPutThem) {
    // data/scenes/ring_scene.dta: four boxes on a ring 50 ahead of the camera, its radius keyed
    // from 0 at frame 0 to 100 at frame 30; by then box1 and box3 are off to the sides and box2
    // is behind the camera.
    const std::string scene = std::string(DATA_OUT) + "/scenes/ring_scene.kr";
    struct Case {
        const char *frame;
        std::vector<std::string> meshes, culled;
    } cases[] = {
        {"0",
         {"mesh \"box0\" \"ring.mat\" 0 50 0", "mesh \"box1\" \"ring.mat\" 0 50 0", "mesh \"box2\" \"ring.mat\" 0 50 0",
          "mesh \"box3\" \"ring.mat\" 0 50 0"},
         {}},
        {"15", {"mesh \"box0\" \"ring.mat\" 0 100 0", "mesh \"box1\" \"ring.mat\" 50 50 0", "mesh \"box3\" \"ring.mat\" -50 50 0"}, {}},
        {"30", {"mesh \"box0\" \"ring.mat\" 0 150 0"}, {"culled box1", "culled box2", "culled box3"}},
    };
    for (const Case &c : cases) {
        int status = -1;
        std::string out = Run(scene + " --frame " + c.frame, status);
        EXPECT_EQ(status, 0) << c.frame;
        std::vector<std::string> meshes = Lines(out, "mesh");
        for (const std::string &m : c.meshes) {
            EXPECT_NE(std::find(meshes.begin(), meshes.end(), m), meshes.end()) << "frame " << c.frame << ": " << m << "\n" << out;
        }
#ifdef ORV_DEBUG
        EXPECT_EQ(Lines(out, "culled"), c.culled) << "frame " << c.frame << "\n" << out;
        EXPECT_EQ(meshes.size() + c.culled.size(), 4u) << "frame " << c.frame << "\n" << out;
#endif
    }

    // The material animation fades the boxes' material in over the same frames.
    ObjectDir *loaded = DirLoader::LoadObjects(FilePath(scene.c_str()), nullptr, nullptr);
    RndDir *dir = dynamic_cast<RndDir *>(loaded);
    ASSERT_TRUE(dir);
    RndMat *mat = dir->Find<RndMat>("ring.mat");
    ASSERT_TRUE(mat);
    dir->SetFrame(15, 1);
    EXPECT_FLOAT_EQ(mat->GetColor().a, 0.5f);
    dir->SetFrame(30, 1);
    EXPECT_FLOAT_EQ(mat->GetColor().a, 1);
    EXPECT_EQ(dir->Find<RndGroup>("boxes")->Objects().size(), 4u);
    delete loaded;
}

TEST_F(RndtoolDrawTest, TheBuiltEffectsScenePlaysFrameByFrame) {
    // data/scenes/fx_scene.dta: a fountain of two particles a frame living 30 frames from a pool
    // of 40; a generator sending a box from x -20 to 20 over 30 frames, one every 10; a flare.
    int status = -1;
    std::string out = Run(std::string(DATA_OUT) + "/scenes/fx_scene.kr --frames 120", status);
    ASSERT_EQ(status, 0);
    // The log frame by frame: the fountain's count, the boxes' x, whether the flare was drawn.
    struct Frame {
        int particles = -1;
        std::vector<float> xs;
        bool flare = false;
    };
    std::vector<Frame> frames;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, 6, "begin ") == 0) frames.push_back(Frame());
        if (frames.empty()) continue;
        int n;
        float x;
        if (sscanf(line.c_str(), "particles \"fountain\" %d", &n) == 1) frames.back().particles = n;
        if (sscanf(line.c_str(), "mesh \"spark.mesh\" \"spark.mat\" %f", &x) == 1) frames.back().xs.push_back(x);
        if (line.compare(0, 5, "rect ") == 0 && line.find("\"spark.mat\"") != std::string::npos) frames.back().flare = true;
    }
    ASSERT_EQ(frames.size(), 120u) << out;
    // The first frame starts the clock; the count climbs by two a frame to the pool and holds.
    for (size_t i = 0; i < frames.size(); i++) {
        int want = std::min(2 * (int)i, 40);
        EXPECT_EQ(frames[i].particles, want) << "frame " << i;
    }
    // The flare shows from the frame after its point was first tested.
    EXPECT_FALSE(frames[0].flare);
    for (size_t i = 1; i < frames.size(); i++) EXPECT_TRUE(frames[i].flare) << "frame " << i;
    // Boxes move on along the path between frames: four at once when one is born as the oldest
    // reaches the end.
    EXPECT_TRUE(frames[0].xs.empty());
    ASSERT_EQ(frames[1].xs.size(), 1u);
    EXPECT_NEAR(frames[1].xs[0], -20 + 40.0f / 30, 1e-3f);
    size_t most = 0;
    for (size_t i = 2; i < frames.size(); i++) {
        most = std::max(most, frames[i].xs.size());
        for (float x : frames[i].xs) EXPECT_TRUE(x >= -20 && x <= 20) << "frame " << i;
        // The newest box of a frame is one frame further on the next, unless a new one is born.
        if (frames[i].xs.size() == frames[i - 1].xs.size()) {
            for (size_t k = 0; k < frames[i].xs.size(); k++)
                EXPECT_NEAR(frames[i].xs[k] - frames[i - 1].xs[k], 40.0f / 30, 1e-3f) << "frame " << i;
        }
    }
    EXPECT_EQ(most, 4u);
}

TEST_F(RndtoolDrawTest, TheDemoSceneDrawsEachOfItsPartsEveryFrame) {
    // data/rnddemo/rnddemo.dta, built into the build's data folder.
    const std::string scene = std::string(DATA_OUT) + "/out/rnddemo.kr";
    int status = -1;
    std::string out = Run(scene + " --frames 60", status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(Lines(out, "begin").size(), 60u);
    EXPECT_EQ(Lines(out, "end").size(), 60u);
    // What each frame draws: the environment, the line's strip in camera space, the text under
    // its trail and its cursor's mask and sprite, the sub-scene into its texture, the screen mask
    // over the bottom fifth, the shapes and the fountain. The scene plays a frame per drawn frame.
    struct Case {
        const char *line;
        size_t count;
    } cases[] = {
        {"env \"env\"", 60},
        {"mesh \"\" \"strip.mat\" 0 -12 2", 60},
        {"cam \"\" \"rt.tex\"", 60},
        {"mesh \"mini.box\" \"mini.mat\" 0 5 0", 60},
        {"rect 0 358.4 640 89.6 0 0 0 0.5 \"mask.mat\"", 60},
        {"mesh \"box\" \"box.mat\" -2.5 0 1", 60},
        {"mesh \"sphere\" \"sphere.mat\" 2.5 0 1", 60},
        {"mesh \"ground\" \"ground.mat\" 0 0 0", 60},
        {"mesh \"screen\" \"screen.mat\" 0 4 3", 60},
    };
    std::vector<std::string> all = Lines(out, "");
    for (const Case &c : cases) {
        EXPECT_EQ((size_t)std::count(all.begin(), all.end(), std::string(c.line)), c.count) << c.line << "\n" << out;
    }
    // The cursor's sprite (and the trail's copy of it) and the text's trail move along the line
    // as the reveal plays, never back; the fountain fills from nothing.
    std::vector<float> sprite, trail;
    std::vector<int> fountain;
    // sscanf counts a conversion even when the text after it differs: %n marks a whole match.
    for (const std::string &l : all) {
        float x;
        int n, end = -1;
        const int len = (int)l.size();
        if (sscanf(l.c_str(), "mesh \"sprite\" \"sprite.mat\" %f -4 4.5%n", &x, &end) == 1 && end == len) sprite.push_back(x);
        end = -1;
        if (sscanf(l.c_str(), "mesh \"\" - %f -4.1 5%n", &x, &end) == 1 && end == len) trail.push_back(x);
        end = -1;
        if (sscanf(l.c_str(), "particles \"fountain\" %d%n", &n, &end) == 1 && end == len) fountain.push_back(n);
    }
    ASSERT_EQ(sprite.size(), 120u);
    ASSERT_EQ(trail.size(), 60u);
    ASSERT_EQ(fountain.size(), 60u);
    // The sprite runs from the centred title's left edge to its right one.
    EXPECT_LT(sprite.front(), 0);
    EXPECT_NEAR(sprite.back(), -sprite.front(), 1e-4f);
    EXPECT_EQ(trail.front(), 0);
    EXPECT_EQ(fountain.front(), 0);
    EXPECT_TRUE(std::is_sorted(sprite.begin(), sprite.end()));
    EXPECT_TRUE(std::is_sorted(trail.begin(), trail.end()));
    EXPECT_GT(trail.back(), 0);
    EXPECT_GT(fountain.back(), 0);
#ifdef ORV_DEBUG
    EXPECT_TRUE(Lines(out, "culled").empty()) << out;
#endif

    // The text is one line with markup, revealed by the cursor, and the mask fades in.
    ObjectDir *loaded = DirLoader::LoadObjects(FilePath(scene.c_str()), nullptr, nullptr);
    RndDir *dir = dynamic_cast<RndDir *>(loaded);
    ASSERT_TRUE(dir);
    RndText *title = dir->Find<RndText>("title");
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->Markup());
    EXPECT_EQ(title->Lines().size(), 1u);
    RndCursor *reveal = dir->Find<RndCursor>("reveal");
    ASSERT_TRUE(reveal);
    // Its text and trail load after it: the first draw builds its mask and sprite from them.
    TheRnd->DefaultCam()->Select();
    reveal->Draw(RndDrawable::kDrawNormal);
    EXPECT_EQ(reveal->Text(), title);
    EXPECT_TRUE(reveal->Mask());
    EXPECT_TRUE(reveal->Sprite());
    EXPECT_GT(reveal->TextWidth(), 0);
    dir->SetFrame(30, 1);
    EXPECT_FLOAT_EQ(dir->Find<RndMat>("mask.mat")->GetColor().a, 0.5f);
    EXPECT_EQ(dir->Find<RndLine>("strip")->NumPoints(), 6);
    delete loaded;
}

TEST_F(RndtoolDrawTest, TheBuiltAnimationSceneMovesWhatItsKeysGive) {
    // data/scenes/anim_scene.dta: over frames 0 to 30 a box flies a spline path, the camera
    // "zoom" narrows from 60 to 30 degrees, the light "key" turns from white to orange.
    const std::string scene = std::string(DATA_OUT) + "/scenes/anim_scene.kr";
    const struct {
        const char *frame;
        const char *box, *fov, *light;
    } cases[] = {
        {"0", "mesh \"box\" \"box.mat\" -10 60 0", "fov \"zoom\" 1.0472", "light \"key\" 1 1 1 1"},
        {"15", "mesh \"box\" \"box.mat\" 0 60 10", "fov \"zoom\" 0.785398", "light \"key\" 1 0.75098 0.5 1"},
        {"30", "mesh \"box\" \"box.mat\" 10 60 0", "fov \"zoom\" 0.523599", "light \"key\" 1 0.501961 0 1"},
    };
    for (const auto &c : cases) {
        int status = -1;
        std::string out = Run(scene + " --cam view --frame " + c.frame, status);
        EXPECT_EQ(status, 0) << c.frame;
        EXPECT_EQ(Lines(out, "mesh \"box\""), std::vector<std::string>({c.box})) << out;
        EXPECT_EQ(Lines(out, "fov \"zoom\""), std::vector<std::string>({c.fov})) << out;
        EXPECT_EQ(Lines(out, "light"), std::vector<std::string>({c.light})) << out;
    }

    // On the console back end: the flag's top and bottom edges ripple the other way round (a
    // mesh animation) and the blob swells from radius 2 to 4 (a morph), seen from "view" 40
    // ahead, about 9.7 pixels a unit there.
    const uint32_t black = 0, red = 0x0000FF, green = 0x00FF00;
    const struct {
        const char *what;
        int x, y;
        uint32_t at0, at30;
    } probes[] = {
        {"flag top, left", 195, 180, black, red},  {"flag top, right", 240, 180, red, black},
        {"flag bottom, left", 195, 265, red, black}, {"flag bottom, right", 240, 265, black, red},
        {"blob centre", 425, 223, green, green},   {"blob, 3 right", 455, 223, black, green},
        {"blob, 3 up", 425, 195, black, green},
    };
    std::vector<uint32_t> px[2];
    int w = 0, h = 0;
    const char *frames[2] = {"0", "30"};
    for (int i = 0; i < 2; i++) {
        std::string png = mScratch->Path() + "/anim_" + frames[i] + ".png";
        int status = -1;
        Run(scene + " --cam view --frames 2 --png " + png + " --frame " + frames[i], status);
        ASSERT_EQ(status, 0) << frames[i];
        std::string error;
        ASSERT_TRUE(HostVideoReadPng(png.c_str(), px[i], w, h, error)) << error;
        ASSERT_EQ(w, 640);
        ASSERT_EQ(h, 448);
    }
    for (const auto &p : probes) {
        EXPECT_EQ(px[0][p.y * w + p.x] & 0xFFFFFF, p.at0) << p.what << " at frame 0";
        EXPECT_EQ(px[1][p.y * w + p.x] & 0xFFFFFF, p.at30) << p.what << " at frame 30";
    }
}

TEST_F(RndtoolDrawTest, TheSceneScaledTwiceInSpaceAndTimeDrawsTheSameLater) {
    // Every object of the built animation scene by 2 with frame scale 2: seen from "view" at
    // the origin, frame 60 of the scaled scene is frame 30 of the original.
    const std::string scene = std::string(DATA_OUT) + "/scenes/anim_scene.kr";
    ObjectDir *loaded = DirLoader::LoadObjects(FilePath(scene.c_str()), nullptr, nullptr);
    ASSERT_TRUE(loaded);
    std::vector<Orv::Object *> objs;
    for (ObjDirItr<Orv::Object> it(loaded, true); it; ++it) objs.push_back(it);
    for (Orv::Object *o : objs) {
        DataArray *msg = Array("(0 scale_object 0 2 2)");
        msg->Node(2) = DataNode(o);
        TheRnd->Handle(msg, true);
    }
    ASSERT_TRUE(DirLoader::SaveObjects("scaled.kr", loaded));
    delete loaded;

    // Frame 30 ends the original's keys, 15 is halfway along them.
    for (int frame : {30, 15}) {
        SCOPED_TRACE(frame);
        std::vector<uint32_t> px[2];
        int w = 0, h = 0;
        const std::string runs[2] = {scene + " --frame " + std::to_string(frame),
                                     "scaled.kr --frame " + std::to_string(frame * 2)};
        for (int i = 0; i < 2; i++) {
            std::string png = mScratch->Path() + "/scaled_" + std::to_string(i) + ".png";
            int status = -1;
            Run(runs[i] + " --cam view --frames 2 --png " + png, status);
            ASSERT_EQ(status, 0) << runs[i];
            std::string error;
            ASSERT_TRUE(HostVideoReadPng(png.c_str(), px[i], w, h, error)) << error;
            ASSERT_EQ(w, 640);
            ASSERT_EQ(h, 448);
        }
        if (frame == 30) {
            // The flag's corners and the swollen blob, where frame 30 has them.
            const struct {
                int x, y;
                uint32_t colour;
            } kKnown[] = {{195, 180, 0x0000FF}, {240, 265, 0x0000FF}, {455, 223, 0x00FF00}, {425, 195, 0x00FF00}};
            for (const auto &k : kKnown) {
                EXPECT_EQ(px[0][k.y * w + k.x] & 0xFFFFFF, k.colour) << k.x << "," << k.y;
                EXPECT_EQ(px[1][k.y * w + k.x] & 0xFFFFFF, k.colour) << k.x << "," << k.y;
            }
        }
        // Every other pixel each way: only edge pixels may round the other way.
        int probed = 0, differ = 0, lit = 0;
        for (int y = 0; y < h; y += 2) {
            for (int x = 0; x < w; x += 2) {
                uint32_t a = px[0][y * w + x] & 0xFFFFFF, b = px[1][y * w + x] & 0xFFFFFF;
                probed++;
                if (a) lit++;
                if (a != b) differ++;
            }
        }
        EXPECT_GT(lit, 100);
        EXPECT_LE(differ, probed / 2000) << differ << " of " << probed;
    }
}

} // namespace
