// rndtool build: a script's generated BMPs, textures, materials and mesh shapes saved as a scene
// file that loads again with the renderer's factories and saves to the same bytes.
#include "render/RndTestSupport.h"
#include "obj/DirLoader.h"
#include "obj/LoadMgr.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/MultiMesh.h"
#include "render/Tex.h"
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the build tool as a separate process on small scripts and checks its exit status, its error
// text and the files it leaves. Each test gets an empty scratch folder in mDir, where Build writes
// the script and runs the tool, so relative names in a script resolve there. Successful scenes are
// then loaded inside the test process, inspected, saved again beside the first file and compared
// byte for byte. The failure tests separate commands that print a notice and let the script finish
// with status 0 from errors that end it with status 1.
class RndtoolBuildTest : public RndTest {
protected:
    void SetUp() override {
        RndTest::SetUp();
        std::string tmp = testing::TempDir();
        if (!tmp.empty() && tmp.back() == '/') tmp.pop_back();
        // The process id keeps test processes running at the same time apart, and the folder is
        // removed first in case an earlier process with the same id left one. The tex folder is
        // made here because the scripts write their bitmaps into it.
        mDir = tmp + "/rndtool_build_" + std::to_string(getpid());
        (void)!system(("rm -rf '" + mDir + "' && mkdir -p '" + mDir + "/tex'").c_str());
    }
    void TearDown() override {
        (void)!system(("rm -rf '" + mDir + "'").c_str());
        RndTest::TearDown();
    }
    int Build(const std::string &script, std::string *err = nullptr) {
        // The stream is a temporary, so the script is flushed and closed at the end of this
        // statement, before the tool opens it.
        std::ofstream(mDir + "/scene.dta") << script;
        std::string cmd = "cd '" + mDir + "' && " + RNDTOOL_PATH + " build scene.dta -c " + DATA_CONFIG +
                          " > out.txt 2> err.txt";
        int status = system(cmd.c_str());
        if (err) *err = Read(mDir + "/err.txt");
        // The -1 stands for a shell that could not be started or did not exit normally; it cannot
        // be mistaken for an exit status, which is 0 to 255.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Reads in binary so the bytes compare exactly. A file that cannot be opened gives an empty
    // string.
    static std::string Read(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string mDir;
};

TEST_F(RndtoolBuildTest, ASceneOfGeneratedTexturesLoadsAndSavesToTheSameBytes) {
    // The bitmaps are written before set_bitmap names them, and set_this room makes the new
    // objects land in the directory that is saved.
    ASSERT_EQ(Build(R"(
{bmp_make "tex/check.bmp" checker 32 32 8 16777215 255}
{bmp_make "tex/ramp.bmp" gradient 16 8 24 0 16777215}
{bmp_make "tex/glow.bmp" radial 16 16 4}
{bmp_make "tex/grain.bmp" noise 8 8 32 0 65280}
{new ObjectDir room}
{set_this room}
{new Tex check.tex}
{check.tex set_bitmap "tex/check.bmp"}
{new Tex ramp.tex}
{ramp.tex set_bitmap "tex/ramp.bmp"}
{new Mat box.mat}
{box.mat set diffuse_tex check.tex}
{box.mat set blend 2}
{new Mat glow.mat}
{glow.mat set diffuse_tex ramp.tex}
{box.mat set next_pass glow.mat}
{set_this main}
{save_objects "room.kr" room}
)"),
              0);
    // The pictures as asked for.
    RndBitmap check, ramp, glow, grain;
    ASSERT_TRUE(check.LoadBmp((mDir + "/tex/check.bmp").c_str(), false, false));
    EXPECT_EQ(check.Bpp(), 8);
    uint8_t r, g, b, a;
    // Colours are packed with red in the low byte: 16777215 is white and 255 is pure red. Both
    // have red 255, so blue tells the two checker colours apart.
    check.PixelColor(0, 0, r, g, b, a);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(b, 255);
    check.PixelColor(4, 0, r, g, b, a);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(b, 0);
    ASSERT_TRUE(ramp.LoadBmp((mDir + "/tex/ramp.bmp").c_str(), false, false));
    // Column 15 is the last of 16, so the gradient has to reach its end colour there rather than
    // stop a step short.
    ramp.PixelColor(15, 0, r, g, b, a);
    EXPECT_EQ(r, 255);
    ASSERT_TRUE(glow.LoadBmp((mDir + "/tex/glow.bmp").c_str(), false, false));
    EXPECT_EQ(glow.Bpp(), 4);
    ASSERT_TRUE(grain.LoadBmp((mDir + "/tex/grain.bmp").c_str(), false, false));
    EXPECT_EQ(grain.Bpp(), 32);

    std::string kr = mDir + "/room.kr";
    ObjectDir *dir = DirLoader::LoadObjects(FilePath(kr.c_str()), nullptr, nullptr);
    ASSERT_NE(dir, nullptr);
    RndMat *box = dir->Find<RndMat>("box.mat");
    ASSERT_NE(box, nullptr);
    // The file names the general type; the object made on loading comes from the factory this
    // test's renderer registered.
    EXPECT_NE(dynamic_cast<NullMat *>(box), nullptr);
    EXPECT_EQ(box->GetBlend(), RndMat::kAdd);
    ASSERT_NE(box->DiffuseTex(), nullptr);
    EXPECT_EQ(box->DiffuseTex()->Width(), 32);
    EXPECT_EQ(box->DiffuseTex()->Bitmap().Order(), RndBitmap::kABGR_GS);
    EXPECT_EQ(box->NextPass(), dir->Find<RndMat>("glow.mat"));
    // Saved in the same folder as the first file, since texture files are named relative to the
    // scene file's folder and another folder could change the bytes.
    std::string again = mDir + "/again.kr";
    ASSERT_TRUE(DirLoader::SaveObjects(again.c_str(), dir));
    EXPECT_EQ(Read(again), Read(kr));
    delete dir;
}

TEST_F(RndtoolBuildTest, TexturedMeshesAndAMultiMeshLoadAndSaveToTheSameBytes) {
    ASSERT_EQ(Build(R"(
{bmp_make "tex/check.bmp" checker 32 32 8 16777215 255}
{bmp_make "tex/glow.bmp" radial 32 32 24 16777215 0}
{new ObjectDir room}
{set_this room}
{new Tex check.tex}
{check.tex set_bitmap "tex/check.bmp"}
{new Tex glow.tex}
{glow.tex set_bitmap "tex/glow.bmp"}
{new Mat box.mat}
{box.mat set diffuse_tex check.tex}
{new Mat ball.mat}
{ball.mat set diffuse_tex glow.tex}
{new Mesh box}
{mesh_shape box box 2}
{box set_mat box.mat}
{new Mesh ball}
{mesh_shape ball sphere 3 8}
{ball set_mat ball.mat}
{ball set_local_pos 0 10 0}
{ball set_volume 3}
{ball update_sphere}
{new MultiMesh boxes}
{boxes set_mesh box}
{boxes add_xfms 5}
{boxes distribute 3 4}
{boxes update_sphere}
{set_this main}
{save_objects "room.kr" room}
)"),
              0);
    std::string kr = mDir + "/room.kr";
    ObjectDir *dir = DirLoader::LoadObjects(FilePath(kr.c_str()), nullptr, nullptr);
    ASSERT_NE(dir, nullptr);
    RndMesh *box = dir->Find<RndMesh>("box");
    RndMesh *ball = dir->Find<RndMesh>("ball");
    RndMultiMesh *boxes = dir->Find<RndMultiMesh>("boxes");
    ASSERT_TRUE(box && ball && boxes);
    EXPECT_NE(dynamic_cast<NullMesh *>(box), nullptr);
    // Four corners for each of 6 sides, not shared between sides, and two triangles a side.
    EXPECT_EQ(box->Verts().size(), 24);
    EXPECT_EQ(box->Faces().size(), 12u);
    // With 8 segments the sphere has 8 + 1 rows of 2 * 8 + 1 vertices, 153 in all.
    EXPECT_EQ(ball->Verts().size(), 9 * 17);
    ASSERT_NE(box->Mat(), nullptr);
    ASSERT_NE(box->Mat()->DiffuseTex(), nullptr);
    EXPECT_EQ(box->Mat()->DiffuseTex()->Width(), 32);
    EXPECT_EQ(ball->Mat(), dir->Find<RndMat>("ball.mat"));
    EXPECT_EQ(ball->GetVolume(), RndMesh::kVolumeBox);
    // The point is the ball's own position from set_local_pos, so the collision has to take the
    // mesh's transform into account.
    EXPECT_EQ(Send(ball, "(point_collide 0 10 0)").Int(), 1);
    EXPECT_GT(ball->GetSphere().radius, 1.4f);
    EXPECT_EQ(boxes->Mesh(), box);
    ASSERT_EQ(boxes->Instances().size(), 5u);
    // Laid out 3 to a row, 4 apart: the last instance has index 4, so column 4 % 3 = 1 and row 4 /
    // 3 = 1, giving (4, 4, 0).
    EXPECT_EQ(boxes->Instances().back().v, Vector3(4, 4, 0));
    std::string again = mDir + "/again.kr";
    ASSERT_TRUE(DirLoader::SaveObjects(again.c_str(), dir));
    // Compared as a bool so that a mismatch does not print two binary files.
    EXPECT_TRUE(Read(again) == Read(kr));
    delete dir;
}

TEST_F(RndtoolBuildTest, TheDemoSceneLoadsAndSavesToTheSameBytes) {
    // A copy of the built scene folder: texture files are named from the scene file's folder.
    ASSERT_EQ(system(("cp -r '" + std::string(DATA_OUT) + "/scenes' '" + mDir + "/'").c_str()), 0);
    char cwd[1024];
    ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
    ASSERT_EQ(chdir(mDir.c_str()), 0);
    ObjectDir *dir = DirLoader::LoadObjects(FilePath("scenes/demo_scene.kr"), nullptr, nullptr);
    // A failed load or save is held in dir and saved and checked after the chdir back, because an
    // ASSERT returning here would leave later tests in the scratch folder.
    bool saved = dir && DirLoader::SaveObjects("scenes/again.kr", dir);
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_NE(dir, nullptr);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(Read(mDir + "/scenes/again.kr") == Read(mDir + "/scenes/demo_scene.kr"));
    RndMesh *sphere = dir->Find<RndMesh>("sphere");
    ASSERT_NE(sphere, nullptr);
    ASSERT_NE(sphere->Mat(), nullptr);
    EXPECT_NE(sphere->Mat()->DiffuseTex(), nullptr);
    RndMultiMesh *boxes = dir->Find<RndMultiMesh>("boxes");
    ASSERT_NE(boxes, nullptr);
    EXPECT_EQ(boxes->Mesh(), dir->Find<RndMesh>("box"));
    EXPECT_EQ(boxes->Instances().size(), 5u);
    delete dir;
}

TEST_F(RndtoolBuildTest, BadShapesAreReported) {
    std::string err;
    // Status 0 with all three messages shows that a bad shape skips its own command and the script
    // goes on. The grid needs 301 * 301 = 90601 vertices.
    EXPECT_EQ(Build("{new Mesh m}\n{new Mat mat}\n{mesh_shape m cone 1}\n{mesh_shape m grid 1 300}\n"
                    "{mesh_shape mat box 1}\n",
                    &err),
              0);
    EXPECT_NE(err.find("mesh_shape: no shape \"cone\" (box, sphere, grid or quad)"), std::string::npos) << err;
    EXPECT_NE(err.find("mesh_shape: a grid of 300 segments would have 90601 vertices, more than 65535"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("mesh_shape: mat is not a mesh"), std::string::npos) << err;
    // An object name that cannot be found is an error instead, and ends the run with status 1.
    EXPECT_EQ(Build("{mesh_shape nobody box 1}\n", &err), 1);
    EXPECT_NE(err.find("Could not find nobody"), std::string::npos) << err;
}

TEST_F(RndtoolBuildTest, ASkinnedMeshKeepsItsBonesAndWeightsThroughItsFile) {
    ASSERT_EQ(Build(R"(
{new ObjectDir arm}
{set_this arm}
{new Mesh arm.mesh}
{mesh_shape arm.mesh box 2}
{new Trans shoulder}
{new Trans hand}
{mesh_skin arm.mesh shoulder hand}
{set_this main}
{save_objects "arm.kr" arm}
)"),
              0);
    ObjectDir *dir = DirLoader::LoadObjects(FilePath((mDir + "/arm.kr").c_str()), nullptr, nullptr);
    ASSERT_NE(dir, nullptr);
    RndMesh *arm = dir->Find<RndMesh>("arm.mesh");
    ASSERT_TRUE(arm && arm->GetBones());
    EXPECT_EQ(arm->GetBones()->Bone(0), dir->Find<RndTransformable>("shoulder"));
    EXPECT_EQ(arm->GetBones()->Bone(1), dir->Find<RndTransformable>("hand"));
    EXPECT_EQ(arm->GetBones()->Bone(2), nullptr);
    // Weights by height: the bottom on the shoulder, the top on the hand.
    for (const RndMesh::Vert &v : arm->Verts()) {
        // A box of size 2 spans z from -1 to 1, so w goes from 0 at the bottom to 1 at the top.
        // The vertex colour carries the weights: r for bone 0, g for bone 1, with b and a unused
        // here.
        float w = (v.pos.z + 1) / 2;
        EXPECT_FLOAT_EQ(v.color.r, 1 - w) << v.pos.z;
        EXPECT_FLOAT_EQ(v.color.g, w) << v.pos.z;
        EXPECT_FLOAT_EQ(v.color.b + v.color.a, 0);
    }
    delete dir;
    std::string err;
    // The first call is short of a bone, the second passes a transform as the mesh, and the third
    // has valid arguments but a mesh without a shape.
    EXPECT_EQ(Build("{new Mesh m}\n{new Mesh empty}\n{new Trans t}\n{mesh_skin m t}\n{mesh_skin t t t}\n"
                    "{mesh_skin empty t t}\n",
                    &err),
              0);
    for (const char *notice : {"mesh_skin: a mesh and its two bones", "mesh_skin: t is no mesh, or t or t no transform",
                               "mesh_skin: empty has no vertices"})
        EXPECT_NE(err.find(notice), std::string::npos) << notice << "\n" << err;
}

TEST_F(RndtoolBuildTest, BadPicturesAndFailingScriptsAreReported) {
    std::string err;
    EXPECT_EQ(Build("{bmp_make \"tex/a.bmp\" plaid 8 8 8}\n{bmp_make \"tex/b.bmp\" checker 8 8 12}\n", &err), 0);
    EXPECT_NE(err.find("bmp_make: no pattern plaid"), std::string::npos) << err;
    EXPECT_NE(err.find("bmp_make: 8x8 at 12 bpp is not a picture it makes"), std::string::npos) << err;
    // A rejected pattern must not leave a file behind.
    EXPECT_EQ(access((mDir + "/tex/a.bmp").c_str(), F_OK), -1);
    EXPECT_EQ(Build("{no_such_command}\n", &err), 1);
    EXPECT_NE(err.find("no_such_command"), std::string::npos) << err;
}

}
