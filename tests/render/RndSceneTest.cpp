#include "RndTestSupport.h"
#include "obj/DirLoader.h"
#include "os/File.h"
#include "obj/LoadMgr.h"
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
    root->SetLocalXfm(Translation(1, 2, 3));
    cam->SetTransParent(root, false);
    cam->SetFrustum(2, 50, 0.5f);
    light->SetTransParent(cam, false);
    light->SetRange(77);
    env->AddLight(light);
    post->SetProperty(Symbol("hue"), DataNode(40));
    ASSERT_TRUE(DirLoader::SaveObjects("scene.kr", dir));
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
    EXPECT_TRUE(Near(light2->WorldXfm().v, Vector3(1, 2, 3)));
    EXPECT_EQ(light2->Range(), 77);
    ASSERT_EQ(env2->Lights().size(), 1);
    EXPECT_EQ(*env2->Lights().begin(), light2);
    EXPECT_EQ(back->Find<RndPostProc>("post")->Property(Symbol("hue"))->Float(), 40);
    delete back;
}

} // namespace
