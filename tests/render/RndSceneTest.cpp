/*
 * Builds small scenes in memory, saves them with DirLoader, deletes them, loads them again and
 * checks the result. Objects are made by class name, so the null renderer's factories decide which
 * concrete class each one gets. The fixture adds a scratch folder, the load manager and a file
 * root to what RndTest starts, and undoes them around its teardown. One test follows links and
 * values between objects; the other compares the bytes of a second save and reads the null
 * renderer's drawing log.
 */
#include "RndTestSupport.h"
#include "obj/DirLoader.h"
#include "os/File.h"
#include "obj/LoadMgr.h"
#include "render/Mesh.h"
#include "render/MultiMesh.h"
#include "render/Utl.h"
#include "support/FolderSnapshot.h"
#include <memory>

namespace {

// Scene files of renderer objects, through the loader and the renderer's factories.
class RndSceneTest : public RndTest {
protected:
    void SetUp() override {
        mScratch.reset(new ScratchDir("rnd_scene"));
        RndTest::SetUp();
        TheLoadMgr.Init();
        mOldRoot = FilePath::sRoot;
        FilePath::sRoot = FileRoot();
    }
    // The file root is a static shared with other tests, so it is put back here. The scratch
    // folder goes last, after the renderer has shut down.
    void TearDown() override {
        FilePath::sRoot = mOldRoot;
        RndTest::TearDown();
        mScratch.reset();
    }
    template <class T> T *In(const char *cls, const char *name, ObjectDir *dir) {
        T *obj = dynamic_cast<T *>(Orv::Object::NewObject(Symbol(cls)));
        EXPECT_TRUE(obj) << cls;
        obj->SetName(name, dir);
        return obj;
    }

    // Held by pointer so that it can be made before RndTest::SetUp and destroyed after
    // RndTest::TearDown.
    std::unique_ptr<ScratchDir> mScratch;
    FilePath mOldRoot;
};

TEST_F(RndSceneTest, RendererObjectsRoundTripThroughAScene) {
    ObjectDir *dir = new ObjectDir;
    dir->SetName("scene", dir);
    RndTransformable *root = In<RndTransformable>("Trans", "root", dir);
    RndCam *cam = In<RndCam>("Cam", "cam", dir);
    RndLight *light = In<RndLight>("Light", "light", dir);
    RndEnviron *env = In<RndEnviron>("Environ", "env", dir);
    RndPostProc *post = In<RndPostProc>("PostProc", "post", dir);
    // Only root is moved. The camera and the light keep their own transforms, so any offset they
    // show must come through their parents.
    root->SetLocalXfm(Translation(1, 2, 3));
    cam->SetTransParent(root, false);
    cam->SetFrustum(2, 50, 0.5f);
    light->SetTransParent(cam, false);
    light->SetRange(77);
    env->AddLight(light);
    post->SetProperty(Symbol("hue"), DataNode(40));
    ASSERT_TRUE(DirLoader::SaveObjects("scene.kr", dir));
    // With the first directory gone, what is checked below can come only from the file.
    delete dir;

    ObjectDir *back = DirLoader::LoadObjects(FilePath("scene.kr"), nullptr, nullptr);
    ASSERT_TRUE(back);
    RndCam *cam2 = back->Find<RndCam>("cam");
    RndLight *light2 = back->Find<RndLight>("light");
    RndEnviron *env2 = back->Find<RndEnviron>("env");
    ASSERT_TRUE(cam2 && light2 && env2);
    // The generic names made the null renderer's classes.
    EXPECT_TRUE(dynamic_cast<NullCam *>(cam2));
    EXPECT_TRUE(dynamic_cast<NullEnviron *>(env2));
    EXPECT_EQ(cam2->TransParent(), back->Find<RndTransformable>("root"));
    EXPECT_EQ(cam2->FarPlane(), 50);
    // The light hangs from cam and cam from root, so root's 1 2 3 arrives here only if both parent
    // links were restored.
    EXPECT_TRUE(Near(light2->WorldXfm().v, Vector3(1, 2, 3)));
    EXPECT_EQ(light2->Range(), 77);
    // Must stop the test on failure, since the next line dereferences begin().
    ASSERT_EQ(env2->Lights().size(), 1);
    EXPECT_EQ(*env2->Lights().begin(), light2);
    EXPECT_EQ(back->Find<RndPostProc>("post")->Property(Symbol("hue"))->Float(), 40);
    delete back;
}

TEST_F(RndSceneTest, MeshesLoadThroughTheFactoriesAndSaveTheSameBytes) {
    ObjectDir *dir = new ObjectDir;
    dir->SetName("scene", dir);
    RndMesh *box = In<RndMesh>("Mesh", "box", dir);
    RndMesh *ball = In<RndMesh>("Mesh", "ball", dir);
    RndMesh *shared = In<RndMesh>("Mesh", "shared", dir);
    ASSERT_TRUE(MeshShape(box, "box", 2, 1) && MeshShape(ball, "sphere", 1, 6));
    ball->SetLocalXfm(Translation(0, 5, 0));
    ball->SetVolume(RndMesh::kVolumeBox);
    shared->SetGeometryOwner(box);
    RndMultiMesh *row = In<RndMultiMesh>("MultiMesh", "row", dir);
    row->SetMesh(box);
    // Three instances at x 0, 3 and 6, all at y 10; the draw log below must give these same
    // positions in this order.
    for (int i = 0; i < 3; i++) row->LockTransforms().push_back(Translation(3.0f * (float)i, 10, 0));
    row->UnlockTransforms();
    row->UpdateSphere();
    ASSERT_TRUE(DirLoader::SaveObjects("meshes.kr", dir));
    delete dir;

    ObjectDir *back = DirLoader::LoadObjects(FilePath("meshes.kr"), nullptr, nullptr);
    ASSERT_TRUE(back);
    RndMesh *box2 = back->Find<RndMesh>("box");
    RndMesh *shared2 = back->Find<RndMesh>("shared");
    RndMultiMesh *row2 = back->Find<RndMultiMesh>("row");
    ASSERT_TRUE(box2 && shared2 && row2);
    EXPECT_TRUE(dynamic_cast<NullMesh *>(box2));
    // The owner must be the loaded box itself, not merely a mesh with equal geometry.
    EXPECT_EQ(shared2->GeometryOwner(), box2);
    EXPECT_EQ(row2->Mesh(), box2);
    EXPECT_EQ(back->Find<RndMesh>("ball")->GetVolume(), RndMesh::kVolumeBox);
    // Saving what was just loaded exposes values that the checks by hand miss: one that changes on
    // the way in makes the two files differ.
    ASSERT_TRUE(DirLoader::SaveObjects("again.kr", back));
    EXPECT_TRUE(FileBytes("again.kr") == FileBytes("meshes.kr"));
    // Drawn, each mesh and each instance says where it stands (the mesh is left at the last).
    TakeLog();
    back->Find<RndMesh>("ball")->Draw(RndDrawable::kDrawNormal);
    row2->Draw(RndDrawable::kDrawNormal);
    EXPECT_EQ(Starting(TakeLog(), "mesh"), (std::vector<std::string>{"mesh \"ball\" - 0 5 0", "mesh \"box\" - 0 10 0",
                                                                      "mesh \"box\" - 3 10 0", "mesh \"box\" - 6 10 0"}));
    delete back;
}

} // namespace
