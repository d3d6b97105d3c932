#include "CharTestSupport.h"
#include "char/CharBone.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "char/FaceFxLipSyncServo.h"
#include "char/FaceFxUtils.h"
#include "math/Rot.h"
#include "obj/DirLoader.h"
#include "obj/DirLoaderPath.h"
#include "obj/TaskMgr.h"
#include "platform/facekit/FaceFxControl.h"
#include "platform/facekit/FaceFxFiles.h"
#include "support/Capture.h"
#include "utl/File.h"
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace OC3Ent::Face;

namespace {

// A singer whose face is a jaw: the visemes aa and oh open it by 0.4 and 0.8 onto the rest's
// 0.1; the song's animation sings aa from 0 up to 1 at one second and down to 0 at two.
class FaceFxServoFaceTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        UseConfig("(objects (FaceFxLipSyncServo (types (lipsync (visemes (aa oh))))))");
        mRoot = testing::TempDir() + "orv_face_" + std::to_string(getpid());
        mkdir(mRoot.c_str(), 0777);
        FkGraphDesc graph;
        for (const char *n : {"aa", "oh"}) {
            FkNodeDesc node;
            node.kind = 1;
            node.name = n;
            graph.nodes.push_back(node);
        }
        Write(mRoot + "/face.fac", FkWriteGraph(graph));
        mSong = "face_" + std::to_string(getpid());
        WriteSong(mSong, "sing", 2);
        mSinger = OwnCharacter("singer");
        Bone("bone_jaw.trans", mSinger, Vector3(0, 0, 60));
        mSet = new CharClipSet;
        mSet->SetName("face.pexa", mSet);
        Make<CharBone>("bone_jaw.trans", mSet)->SetRotation(CharBones::TYPE_ROTX);
        Clip("neutral", {0.1f, 0.1f});
        Clip("visemes", {0.4f, 0.8f});
        mSet->SyncObjects();
        mServo = Make<FaceFxLipSyncServo>("face.lipsync", mSinger);
        mServo->SetType(Symbol("lipsync"));
    }
    void TearDown() override {
        FaceFxUtils::sInFaceFxStudio = 0;
        std::string songs = std::string(FileRoot()) + "/songs/";
        for (const std::string &s : mSongs) (void)!system(("rm -rf '" + songs + s + "'").c_str());
        CharTest::TearDown();
        (void)!system(("rm -rf '" + mRoot + "'").c_str());
    }
    static void Write(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    // A song's animation of aa rising to 1 at half its length and falling back at its end.
    void WriteSong(const std::string &song, const char *anim, float end) {
        std::string folder = std::string(FileRoot()) + "/songs/" + song;
        (void)!system(("mkdir -p '" + folder + "'").c_str());
        mSongs.push_back(song);
        FkAnimDesc a;
        a.name = anim;
        a.end = end;
        FkCurveDesc c;
        c.node = "aa";
        c.interp = 1;
        c.keys = {{0, 0}, {end / 2, 1}, {end, 0}};
        a.curves.push_back(c);
        Write(folder + "/" + song + ".voc", FkWriteAnim(a));
    }
    void Clip(const char *name, std::vector<float> jaw) {
        CharClipSamples *c = new CharClipSamples;
        c->SetName(name, mSet);
        c->SetRange(0, (float)jaw.size() - 1, 30);
        c->Full().Set(std::vector<Symbol>{Symbol("bone_jaw.rotx")}, (int)jaw.size(), false);
        c->Allocate();
        for (size_t i = 0; i < jaw.size(); i++) {
            *(float *)(c->Full().RawData() + i * c->Full().TotalSize() + c->Full().FindOffset(Symbol("bone_jaw.rotx"))) = jaw[i];
        }
    }
    // The face graph and the clip set given, then the song.
    void Start() {
        FilePathRootScope root(mRoot.c_str());
        mServo->SetFaceGraph(FilePath(mRoot.c_str(), "face.fac"), true);
        mServo->SetClips(mSet, true);
        mServo->SetSong(mSong.c_str(), false);
    }
    float Jaw() { return *(float *)mServo->FindPtr(Symbol("bone_jaw.rotx")); }
    float PosedJaw() { return GetXAngle(mSinger->Find<RndTransformable>("bone_jaw.trans")->LocalXfm().m); }
    void At(float seconds) {
        TheTaskMgr.SetSecondsBeat(seconds, seconds);
        TheTaskMgr.SetUISeconds(seconds);
    }

    std::string mRoot, mSong;
    std::vector<std::string> mSongs;
    Character *mSinger = nullptr;
    CharClipSet *mSet = nullptr;
    FaceFxLipSyncServo *mServo = nullptr;
};

TEST_F(FaceFxServoFaceTest, TheFaceSingsTheSongsAnimation) {
    Start();
    ASSERT_NE(mServo->Actor(), nullptr);
    EXPECT_EQ(mServo->Actor()->GetMasterBoneList().GetNumRefBones(), 1u);
    EXPECT_EQ(mServo->Actor()->GetFaceGraph().GetNumNodes(), 2u);
    ASSERT_NE(mServo->ActorInst(), nullptr);
    EXPECT_TRUE(mServo->ActorInst()->GetAnimPlayer().IsPlaying());
    const struct {
        float seconds, jaw;
    } frames[] = {{0.5f, 0.1f + 0.5f * 0.4f}, {1, 0.5f}, {1.5f, 0.3f}};
    for (const auto &f : frames) {
        SCOPED_TRACE(f.seconds);
        At(f.seconds);
        mServo->Poll();
        EXPECT_NEAR(Jaw(), f.jaw, 1e-5);
        EXPECT_NEAR(PosedJaw(), f.jaw, 1e-3);
    }
    // A second song stops the first and plays on the same instance.
    FxActorInstance *inst = mServo->ActorInst();
    WriteSong(mSong + "_b", "sing_b", 4);
    mServo->SetSong((mSong + "_b").c_str(), false);
    EXPECT_EQ(mServo->ActorInst(), inst);
    ASSERT_NE(inst->GetAnimPlayer().GetCurrentAnim(), nullptr);
    EXPECT_STREQ(inst->GetAnimPlayer().GetCurrentAnim()->GetName().GetAsCstr(), "sing_b");
    // A song with no file keeps the one playing.
    mServo->SetSong("face_no_such_song", false);
    EXPECT_TRUE(inst->GetAnimPlayer().IsPlaying());
}

TEST_F(FaceFxServoFaceTest, APollOutsideItsGatesLeavesTheFaceAsItWas) {
    Start();
    At(1);
    mServo->Poll();
    ASSERT_NEAR(Jaw(), 0.5f, 1e-5);
    const struct {
        const char *what;
        bool hidden, studio;
        float seconds;
    } gates[] = {{"hidden", true, false, 0.5f}, {"another host", false, true, 0.5f}};
    for (const auto &g : gates) {
        SCOPED_TRACE(g.what);
        mSinger->SetShowing(!g.hidden);
        FaceFxUtils::sInFaceFxStudio = g.studio;
        At(g.seconds);
        mServo->Poll();
        EXPECT_NEAR(Jaw(), 0.5f, 1e-5);
        mSinger->SetShowing(true);
        FaceFxUtils::sInFaceFxStudio = 0;
    }
    // Switched off it holds the rest pose while the song plays.
    mServo->SetProperty(Symbol("enabled"), DataNode(0));
    At(1.2f);
    mServo->Poll();
    EXPECT_NEAR(Jaw(), 0.1f, 1e-5);
    mServo->SetProperty(Symbol("enabled"), DataNode(1));
    // Past its end the animation stops, and the face keeps its last pose.
    At(1.5f);
    mServo->Poll();
    At(2.5f);
    mServo->Poll();
    EXPECT_FALSE(mServo->ActorInst()->GetAnimPlayer().IsPlaying());
    float last = Jaw();
    At(3);
    mServo->Poll();
    EXPECT_EQ(Jaw(), last);
}

TEST_F(FaceFxServoFaceTest, ARebuildReadsTheFaceGraphAgainAndABadOneLeavesTheActorEmpty) {
    Start();
    // The clip set set again rebuilds the actor: still with its face, not a faceless one.
    mServo->SetClips(mSet, true);
    ASSERT_NE(mServo->Actor(), nullptr);
    EXPECT_EQ(mServo->Actor()->GetFaceGraph().GetNumNodes(), 2u);
    EXPECT_EQ(mServo->Actor()->GetMasterBoneList().GetNumRefBones(), 1u);
    // A cut file is said and read no further.
    std::string whole = FkWriteGraph(FkGraphDesc());
    Write(mRoot + "/cut.fac", whole.substr(0, whole.size() - 2));
    Write(mRoot + "/text.fac", "not a face graph");
    for (const char *file : {"cut.fac", "text.fac"}) {
        SCOPED_TRACE(file);
        NoticeCatcher notices;
        mServo->SetFaceGraph(FilePath(mRoot.c_str(), file), false);
        ASSERT_NE(mServo->Actor(), nullptr);
        EXPECT_EQ(mServo->Actor()->GetFaceGraph().GetNumNodes(), 0u);
        EXPECT_EQ(mServo->Actor()->GetMasterBoneList().GetNumRefBones(), 0u);
        ASSERT_EQ(notices.Notices().size(), 1u);
        EXPECT_NE(notices.Notices()[0].find(file), std::string::npos) << notices.Notices()[0];
    }
}

TEST_F(FaceFxServoFaceTest, ASingerLoadedFromItsSceneFileHasItsFaceAndItsRegisters) {
    // The singer and its face's clip set saved as scene files, the servo naming both and a map
    // of the expression register "oh"; then the singer read back as a game reads it.
    ASSERT_TRUE(DirLoader::SaveObjects((mRoot + "/face.pexa").c_str(), mSet));
    // The test's folder is the data folder here.
    SceneRootScope data((mRoot + "/").c_str());
    {
        FilePathRootScope root(mRoot.c_str());
        mServo->SetFaceGraph(FilePath(mRoot.c_str(), "face.fac"), false);
        mServo->SetProperty(Symbol("clips"), DataNode("face.pexa"));
        mServo->InsertProperty(Array("(registers 0)"), DataNode(0));
        mServo->SetProperty(Array("(registers 0 register)"), DataNode("oh"));
        ASSERT_TRUE(DirLoader::SaveObjects((mRoot + "/singer.pexa").c_str(), mSinger));
    }
    // Read back, checked and posed once; the character is left in mOwn.
    auto sing = [&](Character *&back) {
        {
            FilePathRootScope root(mRoot.c_str());
            // The face graph is waited for inside the scene's own load: it must not wait behind it.
            back = dynamic_cast<Character *>(DirLoader::LoadObjects(FilePath(mRoot.c_str(), "singer.pexa"), nullptr, nullptr));
        }
        ASSERT_NE(back, nullptr);
        mOwn.push_back(back);
        FaceFxLipSyncServo *servo = back->Find<FaceFxLipSyncServo>("face.lipsync", false);
        ASSERT_NE(servo, nullptr);
        ASSERT_NE(servo->Actor(), nullptr);
        EXPECT_EQ(servo->Actor()->GetFaceGraph().GetNumNodes(), 2u);
        EXPECT_TRUE(servo->Actor()->GetMasterBoneList().IsLinked());
        // The map read after the rebuild still names a register the actor knows: set, it poses.
        ASSERT_EQ(servo->Actor()->GetNumRegisters(), 1u);
        EXPECT_TRUE(servo->Actor()->GetRegister(0) == FxName("oh"));
        servo->SetSong(mSong.c_str(), false);
        ASSERT_NE(servo->ActorInst(), nullptr);
        At(0);
        servo->SetRegister("oh", 1, Symbol("rep"));
        servo->Poll();
        EXPECT_NEAR(*(float *)servo->FindPtr(Symbol("bone_jaw.rotx")), 0.1f + 0.8f, 1e-5);
    };
    Character *back = nullptr;
    ASSERT_NO_FATAL_FAILURE(sing(back));
    mOwn.pop_back();
    delete back;
    // FaceFxUtils::SetBones keeps one pose array for every servo, grown by the first face pose
    // in the process and kept by design; counted only after that, the second singer's blocks
    // are its own.
    long blocks = FaceFxRecorded().LiveBlocks();
    ASSERT_NO_FATAL_FAILURE(sing(back));
    // The character gone, every block the kit gave its servo is back.
    mOwn.pop_back();
    delete back;
    EXPECT_EQ(FaceFxRecorded().LiveBlocks(), blocks);
}

} // namespace
