/*
 * Tests a face servo's saved records, register maps, paths, song loading and expression fades,
 * first in process and then through chartool. The record tests write bytes by hand with
 * WriteRecord and load them with Read, so old revisions can be covered as well as the one Save
 * writes. The fixture keeps a scratch folder per process that stands in as the root for file
 * paths. The last test builds a character with chartool in that folder, runs it, and compares the
 * printed pose weights with the fade's arithmetic.
 */
#include "CharTestSupport.h"
#include "char/FaceFxLipSyncServo.h"
#include "obj/Msg.h"
#include "utl/File.h"
#include "utl/MemStream.h"
#include <cstdio>
#include <sys/wait.h>
#include <iterator>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One register map as it stands in a record. An empty trans reads back as a null pointer, and op
// is kept as the number given.
struct Reg {
    const char *trans;
    int op;
    const char *name;
};

// A servo record of any revision, written field by field.
struct Record {
    // Decides which of the fields below WriteRecord puts in the stream; the others are ignored, so
    // a weight given with revision 4 never reaches the servo.
    int rev;
    float weight;
    std::string graph;
    const char *clips;
    std::vector<Reg> regs;
};

class FaceFxLipSyncServoTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        // The process id keeps test processes running at the same time out of each other's folder.
        mRoot = testing::TempDir() + "orv_lipsync_" + std::to_string(getpid());
        mkdir(mRoot.c_str(), 0777);
        // Four bytes are enough, as the tests here look at the path and at whether a load has
        // started, not at the graph's contents.
        Write(mRoot + "/face.fac", "FKGF");
        mScratch = Make<FaceFxLipSyncServo>("scratch");
    }
    void TearDown() override {
        CharTest::TearDown();
        (void)!system(("rm -rf '" + mRoot + "'").c_str());
    }
    static void Write(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

    // The order of the writes is the record's layout: base object, weight from revision 5, the two
    // paths from 2, the counted register maps from 3. Moving one would make Load read the wrong
    // bytes.
    void WriteRecord(const Record &r, MemStream &s) {
        s << r.rev;
        // The qualified call skips the servo's own Save, so only the base object's part is written
        // and the rest can follow by hand.
        mScratch->Orv::Object::Save(s);
        if (r.rev >= 5) s << 2 << r.weight << "";
        if (r.rev >= 2) s << r.graph.c_str() << r.clips;
        if (r.rev >= 3) {
            s << (int)r.regs.size();
            for (const Reg &g : r.regs) s << g.trans << g.op << g.name;
        }
    }
    // Loads the record into a new servo with mRoot as the file root, so "face.fac" becomes mRoot +
    // "/face.fac". Reaching the end of the stream shows that Load consumed the fields of that
    // revision and left none over.
    FaceFxLipSyncServo *Read(const Record &r, const char *name) {
        MemStream s;
        WriteRecord(r, s);
        s.Seek(0, BinStream::kSeekBegin);
        FaceFxLipSyncServo *servo = Make<FaceFxLipSyncServo>(name);
        FilePathRootScope root(mRoot.c_str());
        servo->Load(s);
        EXPECT_TRUE(s.Eof());
        return servo;
    }

    std::string mRoot;
    FaceFxLipSyncServo *mScratch = nullptr;
};

// Each flag in the table turns on at the revision that brings it: paths at 2, registers at 3,
// loading of the face graph at 4, the weight at 5. Revisions 2 and 3 therefore hold a path without
// loading it.
TEST_F(FaceFxLipSyncServoTest, RecordsOfEveryRevisionReadTheirFields) {
    Make<RndTransformable>("neck");
    const struct {
        int rev;
        bool paths, registers, loading;
        float weight;
    } cases[] = {
        {1, false, false, false, 1}, {2, true, false, false, 1}, {3, true, true, false, 1},
        {4, true, true, true, 1},    {5, true, true, true, 0.5f}, {6, true, true, true, 0.5f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rev);
        // The same full record is given to every revision. Its weight of 0.5 must show only from 5
        // on; before that the servo keeps 1.
        FaceFxLipSyncServo *servo =
            Read({c.rev, 0.5f, "face.fac", "char/face/clips.pexa", {{"neck", 1, "neck_tilt"}, {"", 7, "nobody"}}},
                 ("servo" + std::to_string(c.rev)).c_str());
        EXPECT_EQ(servo->FaceGraph().empty(), !c.paths);
        if (c.paths) {
            EXPECT_EQ(std::string(servo->FaceGraph().c_str()), mRoot + "/face.fac");
            EXPECT_EQ(std::string(servo->ClipsPath().c_str()), mRoot + "/char/face/clips.pexa");
        }
        EXPECT_EQ(servo->FaceGraphLoading(), c.loading);
        EXPECT_FLOAT_EQ(servo->OwnWeight(), c.weight);
        EXPECT_EQ(servo->WeightOwner(), servo);
        // Stops before the indexing below if the count is wrong. The second map names no
        // transformable, yet it stays in the list with its op of 7.
        ASSERT_EQ(servo->Registers().size(), c.registers ? 2u : 0u);
        if (!c.registers) continue;
        EXPECT_STREQ(servo->Registers()[0].trans->Name(), "neck");
        EXPECT_EQ(servo->Registers()[0].op, 1);
        EXPECT_STREQ(servo->Registers()[0].reg.GetAsCstr(), "neck_tilt");
        EXPECT_EQ(servo->Registers()[1].trans.Ptr(), nullptr);
        EXPECT_EQ(servo->Registers()[1].op, 7);
    }
}

TEST_F(FaceFxLipSyncServoTest, APathTooLongForItsBufferIsALoadError) {
    // 255 is the longest path accepted and 256 the first refused; 300 is well past the edge.
    for (size_t len : {255u, 256u, 300u}) {
        SCOPED_TRACE(len);
        std::string path(len, 'a');
        MemStream s;
        WriteRecord({2, 1, path, ""}, s);
        s.Seek(0, BinStream::kSeekBegin);
        FaceFxLipSyncServo *servo = Make<FaceFxLipSyncServo>("long");
        std::string err = FailureText([&] { servo->Load(s); });
        if (len < 256) {
            EXPECT_EQ(err, "");
            // No file root is set here, so only the name after the last folder is measured,
            // whatever Load puts in front of it.
            EXPECT_EQ(strlen(FileGetName(servo->FaceGraph().c_str())), len);
        } else {
            EXPECT_NE(err.find(MakeString("the face graph path of %d characters is longer than 255", (int)len)),
                      std::string::npos)
                << err;
            EXPECT_TRUE(servo->FaceGraph().empty());
        }
        // Every pass makes a servo called "long", so this one goes before the next is made.
        delete servo;
    }
}

// Takes a servo through save and load, then through a full copy. The maps must point at the same
// neck object each time, not merely at one of that name.
TEST_F(FaceFxLipSyncServoTest, SavedRecordsReadBackWhole) {
    RndTransformable *neck = Make<RndTransformable>("neck");
    FaceFxLipSyncServo *servo = Read({5, 0.25f, "face.fac", "", {{"neck", 2, "neck_tilt"}}}, "servo");
    // Stays in place to the end of the test, so that the paths resolve against the same folder in
    // the round trip and the copy.
    FilePathRootScope root(mRoot.c_str());
    FaceFxLipSyncServo *back = RoundTrip(servo, "back");
    EXPECT_EQ(back->FaceGraph(), servo->FaceGraph());
    EXPECT_TRUE(back->ClipsPath().empty());
    EXPECT_FLOAT_EQ(back->OwnWeight(), 0.25f);
    ASSERT_EQ(back->Registers().size(), 1u);
    EXPECT_EQ(back->Registers()[0].trans.Ptr(), neck);
    EXPECT_EQ(back->Registers()[0].op, 2);
    FaceFxLipSyncServo *copy = Make<FaceFxLipSyncServo>("copy");
    copy->Copy(back, Orv::kCopyFull);
    EXPECT_EQ(copy->FaceGraph(), back->FaceGraph());
    // The copy doesn't just take the path: it starts loading the face graph for itself.
    EXPECT_TRUE(copy->FaceGraphLoading());
    ASSERT_EQ(copy->Registers().size(), 1u);
    EXPECT_EQ(copy->Registers()[0].trans.Ptr(), neck);
}

TEST_F(FaceFxLipSyncServoTest, AMapGoesWithItsTransformable) {
    RndTransformable *neck = Make<RndTransformable>("neck");
    RndTransformable *head = Make<RndTransformable>("head");
    Make<RndTransformable>("jaw");
    // Revision 3 is the first with register maps, and with both paths empty the maps are all there
    // is to follow.
    FaceFxLipSyncServo *servo =
        Read({3, 1, "", "", {{"neck", 0, "a"}, {"head", 1, "b"}, {"jaw", 2, "c"}}}, "servo");
    RndTransformable *spine = Make<RndTransformable>("spine");
    servo->Replace(neck, spine);
    ASSERT_EQ(servo->Registers().size(), 3u);
    EXPECT_EQ(servo->Registers()[0].trans.Ptr(), spine);
    // Replaced by something that is no transformable, or deleted: the map goes.
    servo->Replace(head, Make<CharWeightable>("w"));
    // The list closes up when a map goes: "b" is removed from index 1, and "c" moves there from
    // index 2.
    ASSERT_EQ(servo->Registers().size(), 2u);
    EXPECT_STREQ(servo->Registers()[1].reg.GetAsCstr(), "c");
    // Plain deletion, with no Replace call from the test, must also drop the map; that leaves only
    // the jaw's.
    delete spine;
    ASSERT_EQ(servo->Registers().size(), 1u);
    EXPECT_STREQ(servo->Registers()[0].trans->Name(), "jaw");
}

TEST_F(FaceFxLipSyncServoTest, ASongLoadsOnlyWhenItsFileIsThere) {
    std::string song = "lipsync_" + std::to_string(getpid());
    // Songs are looked up under FileRoot as songs/<song>/<song>.voc, not under mRoot. TearDown
    // doesn't reach this folder, so the test removes it itself at its end.
    std::string folder = std::string(FileRoot()) + "/songs/" + song;
    (void)!system(("mkdir -p '" + folder + "'").c_str());
    Write(folder + "/" + song + ".voc", "FKAN");
    FaceFxLipSyncServo *servo = Make<FaceFxLipSyncServo>("servo");
    servo->Handle(Message(Symbol("set_song"), DataNode(song.c_str())), true);
    EXPECT_EQ(servo->Song(), song);
    EXPECT_TRUE(servo->Loading());
    // A song without a file: nothing loads.
    servo->SetSong("lipsync_no_such_song", true);
    // The name is taken even though there is no file, and the first song's load no longer counts
    // as loading.
    EXPECT_EQ(servo->Song(), "lipsync_no_such_song");
    EXPECT_FALSE(servo->Loading());
    (void)!system(("rm -rf '" + folder + "'").c_str());
}

TEST_F(FaceFxLipSyncServoTest, ExpressionsFadeInWhileTheOneBeforeFadesOut) {
    using OC3Ent::Face::FxName;
    // One call to Start: the expression, the length of its fade and the time it begins.
    struct Step {
        const char *start;
        float seconds, at;
    };
    const struct {
        const char *what;
        std::vector<Step> steps;
        float now;
        const char *expression, *last;
        float weight, lastWeight;
    } cases[] = {
        {"half way", {{"smile", 0.5f, 10}}, 10.25f, "smile", "", 0.5f, 0},
        {"before its start, not clamped", {{"smile", 0.5f, 10}}, 9.75f, "smile", "", -0.5f, 0},
        {"its own name again changes nothing", {{"smile", 0.5f, 10}, {"smile", 4, 10.25f}}, 10.5f, "smile", "", 1, 0},
        {"two in a frame", {{"smile", 1, 5}, {"frown", 1, 5}}, 5.5f, "frown", "smile", 0.5f, 0},
        {"no time: whole at once", {{"smile", 0, 5}, {"frown", 0, 6}}, 6, "frown", "smile", 1, 0},
        {"the old one fades from where it got", {{"smile", 1, 0}, {"frown", 1, 0.5f}}, 0.75f, "frown", "smile", 0.25f,
         0.375f},
        {"a third replaces the one fading out", {{"smile", 1, 0}, {"frown", 1, 0.5f}, {"brows_up", 1, 1}}, 1.5f,
         "brows_up", "frown", 0.5f, 0.25f},
    };
    // Weight is (now - at) / seconds, capped at 1 but not held at 0 from below. The outgoing
    // expression goes down from the weight it had reached: smile is at 0.5 when frown starts at
    // 0.5, and at 0.75 frown is a quarter in, so smile has 0.5 * 0.75 = 0.375. Starting the same
    // name again is ignored; had the 4 second fade begun at 10.25, the weight at 10.5 would be
    // 0.0625 instead of 1.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FaceFxExpressionFade fade;
        for (const Step &s : c.steps) fade.Start(FxName(s.start), s.seconds, s.at);
        EXPECT_STREQ(fade.Expression().GetAsCstr(), c.expression);
        EXPECT_STREQ(fade.LastExpression().GetAsCstr(), c.last);
        EXPECT_FLOAT_EQ(fade.Weight(c.now), c.weight);
        EXPECT_FLOAT_EQ(fade.LastWeight(c.now), c.lastWeight);
    }
    // The servo's own fade runs on the task manager's seconds.
    FaceFxLipSyncServo *servo = Make<FaceFxLipSyncServo>("servo");
    // Seconds and beat differ on purpose: 0.25 seconds into a 0.5 second fade gives 0.5, which
    // counting from beat 4 would not.
    TheTaskMgr.SetSecondsBeat(2, 4);
    Send(servo, "(do_expression smile 0.5)");
    EXPECT_STREQ(servo->Expression().Expression().GetAsCstr(), "smile");
    EXPECT_FLOAT_EQ(servo->Expression().Weight(2.25f), 0.5f);
}

// Without a song there is no actor instance to hold the register. A debug build fails on
// mActorInst, while other builds return 0 and carry on.
TEST_F(FaceFxLipSyncServoTest, ARegisterSetBeforeASongPlaysDoesNothing) {
    FaceFxLipSyncServo *servo = Make<FaceFxLipSyncServo>("servo");
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(Send(servo, "(set_register neck_tilt 0.5 add)"), "mActorInst");
#else
    EXPECT_EQ(Send(servo, "(set_register neck_tilt 0.5 add)").Int(), 0);
#endif
}

TEST_F(FaceFxLipSyncServoTest, PropertiesReachTheRegisterMapsPathsAndEnabled) {
    RndTransformable *neck = Make<RndTransformable>("neck");
    FaceFxLipSyncServo *servo = Make<FaceFxLipSyncServo>("servo");
    // The map has to be inserted before its fields can be set, since the paths below address an
    // existing entry by index.
    servo->InsertProperty(Array("(registers 0)"), DataNode(0));
    servo->SetProperty(Array("(registers 0 register)"), DataNode("neck_tilt"));
    servo->SetProperty(Array("(registers 0 trans)"), DataNode(neck));
    servo->SetProperty(Array("(registers 0 op)"), DataNode(2));
    ASSERT_EQ(servo->Registers().size(), 1u);
    EXPECT_STREQ(servo->Registers()[0].reg.GetAsCstr(), "neck_tilt");
    EXPECT_EQ(servo->Registers()[0].trans.Ptr(), neck);
    EXPECT_EQ(servo->Registers()[0].op, 2);
    EXPECT_EQ(servo->PropertySize(Array("(registers)")), 1);
    EXPECT_STREQ(servo->Property(Array("(registers 0 register)"))->Str(), "neck_tilt");
    servo->SetProperty(Symbol("enabled"), DataNode(0));
    EXPECT_FALSE(servo->Enabled());
    EXPECT_EQ(servo->Property(Symbol("enabled"))->Int(), 0);
    // Needed for the relative "face.fac" to resolve into the scratch folder; reading the property
    // gives back the full path, not the text that was set.
    FilePathRootScope root(mRoot.c_str());
    servo->SetProperty(Symbol("facegraph"), DataNode("face.fac"));
    EXPECT_EQ(std::string(servo->FaceGraph().c_str()), mRoot + "/face.fac");
    EXPECT_TRUE(servo->FaceGraphLoading());
    EXPECT_EQ(std::string(servo->Property(Symbol("facegraph"))->Str()), mRoot + "/face.fac");
}

// chartool run on a character holding a servo: a message sent at a frame, and the poses with a
// weight printed each frame.
struct ChartoolRun {
    int status = -1;
    std::vector<std::string> poses;
    std::string err;
};

// Runs singer.pexa from dir and collects the pose lines and the error text. Options are put in
// single quotes so that a message with spaces and brackets stays one argument, which means an
// option can't itself contain a single quote. If the command can't be started, status stays -1.
ChartoolRun RunSinger(const std::string &dir, const std::vector<std::string> &options) {
    std::string cmd = std::string(CHARTOOL_PATH) + " run '" + dir + "/singer.pexa' -c '" DATA_OUT "/config/kt2.dta'";
    for (const std::string &o : options) cmd += " '" + o + "'";
    cmd += " 2>'" + dir + "/err.txt'";
    ChartoolRun r;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char line[512];
    while (fgets(line, sizeof(line), p)) {
        if (strstr(line, " pose ")) r.poses.push_back(std::string(line, strcspn(line, "\n")));
    }
    // Waits for the run to end, so the error file is complete when it is read below.
    int st = pclose(p);
    // A run ended by a signal gives -1, which matches neither the success nor the failure status
    // the tests expect.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream in(dir + "/err.txt");
    r.err.assign(std::istreambuf_iterator<char>(in), {});
    return r;
}

TEST_F(FaceFxLipSyncServoTest, ChartoolRunSendsAnExpressionAtItsFrameAndPrintsItsPoseRising) {
    Write(mRoot + "/singer.dta", "{new Character singer}\n{set_this singer}\n{char_skeleton singer biped 72}\n"
                                 "{new FaceFxLipSyncServo face.lipsync}\n{save_objects \"singer.pexa\" singer}\n");
    // Changes into the scratch folder first because the script saves to the relative name
    // "singer.pexa", and RunSinger looks for it there.
    std::string build = "cd '" + mRoot + "' && " CHARTOOL_PATH " build singer.dta -c '" DATA_OUT "/config/kt2.dta' >/dev/null 2>&1";
    ASSERT_EQ(system(build.c_str()), 0);
    // Half a second at 60 frames a second: linear from frame 600 to 1 at frame 630, then held.
    ChartoolRun r = RunSinger(mRoot, {"--frames", "640", "-print_poses", "-msg", "600", "face.lipsync",
                                      "(do_expression smile 0.5)"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Frames 0 to 639 are run. At frame 600 the weight is still 0 and no pose is printed, so the
    // lines cover 601 to 639, which is 39.
    ASSERT_EQ(r.poses.size(), 39u);
    for (int i = 0; i < 39; i++) {
        int frame = 0;
        char servo[64], name[64];
        float weight = -1;
        // The widths of 63 leave room for the terminating zero in the 64 byte buffers.
        ASSERT_EQ(sscanf(r.poses[i].c_str(), "%d pose %63s %63s %f", &frame, servo, name, &weight), 4) << r.poses[i];
        EXPECT_EQ(frame, 601 + i);
        EXPECT_STREQ(servo, "face.lipsync");
        EXPECT_STREQ(name, "smile");
        EXPECT_NEAR(weight, std::min(1.0f, (i + 1) / 30.0f), 1e-3) << r.poses[i];
    }
    // A second expression fades the first out as it comes in.
    r = RunSinger(mRoot, {"--frames", "31", "-print_poses", "-msg", "0", "face.lipsync", "(do_expression smile 0)", "-msg",
                          "15", "face.lipsync", "(do_expression frown 0.5)"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(std::find(r.poses.begin(), r.poses.end(), "30 pose face.lipsync frown 0.500"), r.poses.end());
    EXPECT_NE(std::find(r.poses.begin(), r.poses.end(), "30 pose face.lipsync smile 0.500"), r.poses.end());
    // No such object, or no message: said, and nothing runs.
    const struct {
        const char *obj, *msg, *said;
    } kBad[] = {{"no.lipsync", "(do_expression smile 1)", "no object no.lipsync"},
                {"face.lipsync", "do_expression smile", "not one message"},
                {"face.lipsync", "(do_expression", "not one message"}};
    // Covers an object that isn't there, a message without brackets and one left unclosed; each
    // must exit 1 and give its reason on standard error.
    for (const auto &c : kBad) {
        r = RunSinger(mRoot, {"--frames", "2", "-msg", "0", c.obj, c.msg});
        EXPECT_EQ(r.status, 1) << c.msg;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
}

} // namespace
