// The venue verifier on a small venue of its own: a character whose left ankle a test clip
// carries along -x a unit of frames at a time, a waypoint at the origin and a wall across the
// ankle's way.
#include "CharTestSupport.h"
#ifdef ORV_DEBUG
#include "char/CharClip.h"
#include "char/CharClipSet.h"
#include "char/CharServoBone.h"
#include "char/VenueVerify.h"
#include "char/Waypoint.h"
#include "render/Cam.h"
#include "render/Graph.h"
#include "render/Mat.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "utl/FilePath.h"
#include "utl/MemStream.h"
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Poses the ankle at from + step·frame and logs each pose.
class PathClip : public CharClip {
public:
    void SetRelative(bool) override {}
    float SamplesPerSec() override { return 30; }
    void StuffBones(std::list<Symbol> &) override {}
    void StuffBones(CharBones &) override {}
    // The bones and weight passed in are ignored: the pose goes straight to the ankle's local
    // transform. With the values set in Clip, from (0, 0, 5) by (-10, 0, 0) a frame, frame 2 puts
    // it at (-20, 0, 5). The pose is logged before the bone is tested, so a clip without a bone
    // still records its frames.
    void ScaleAdd(CharBones &, float, float frame, float dframe) override {
        mPosed.push_back({frame, dframe});
        if (!mBone) return;
        Transform t;
        t.Reset();
        t.v = mFrom + mStep * frame;
        mBone->SetLocalXfm(t);
    }
    void ScaleDown(CharBones &, float) override {}
    void Rotate(CharBones &, float) override {}
    void *GetChannel(Symbol) override { return nullptr; }
    void EvaluateChannel(void *, const void *, float) override {}

    RndTransformable *mBone = nullptr;
    Vector3 mFrom;
    Vector3 mStep;
    std::vector<std::pair<float, float>> mPosed;
};

// The editor's stand-in: answers the camera and the edited file.
class Pexa : public Orv::Object {
public:
    DataNode Handle(DataArray *msg, bool warn) override {
        Symbol m = msg->Sym(1);
        // Without a camera the answer is the integer 0, not a null object, which lets a test give
        // the verifier something that is not a camera.
        if (m == Symbol("cur_cam")) return mCam ? DataNode((Orv::Object *)mCam) : DataNode(0);
        if (m == Symbol("current_file")) return DataNode(mFile.c_str());
        return Orv::Object::Handle(msg, warn);
    }
    RndCam *mCam = nullptr;
    std::string mFile;
};

class VenueVerifyTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        mVenue = new RndDir;
        mVenue->SetName("venue", mVenue);
        mChar = new Character;
        mChar->SetName("player", mVenue);
        // The ankle is a child of the character, so the clip's local x adds to where the character
        // stands. That is why the side of the waypoint decides whether the ankle reaches the wall.
        mAnkle = Bone("bone_L-ankle.trans", mChar, Vector3(0, 0, 0), mChar);
        CharServoBone *servo = Make<CharServoBone>("bone.servo", mChar);
        CharDriver *drv = Make<CharDriver>("main.drv", mChar);
        drv->SetBones(servo);
        mSet = new CharClipSet;
        mSet->SetName("clips", mSet);
        mClip = Clip("reach", 0, 2);
        drv->SetProperty(Symbol("clips_ptr"), DataNode((Orv::Object *)mSet));
        mWaypoint = Make<Waypoint>("wp", mVenue);
        mWaypoint->SetRadius(10);
        // A wall whose face stands at x = -15, 200 across and high.
        mWallMat = Make<RndMat>("wall.mat", mVenue);
        mWall = Wall("wall", -15, mWallMat);
        mVerify = Make<VenueVerify>("verify", mVenue);
        mVenue->SyncObjects();
    }
    void TearDown() override {
        // The driver's hold on the set is its last: it goes with the venue.
        delete mVenue;
        CharTest::TearDown();
    }

    PathClip *Clip(const char *name, float start, float end) {
        PathClip *c = new PathClip;
        c->SetName(name, mSet);
        c->SetRange(start, end, 30);
        c->mBone = mAnkle;
        c->mFrom.Set(0, 0, 5);
        c->mStep.Set(-10, 0, 0);
        return c;
    }
    RndMesh *Wall(const char *name, float face, RndMat *mat) {
        RndMesh *m = Make<RndMesh>(name, mVenue);
        MeshShape(m, "box", 1, 1);
        Transform t;
        t.Reset();
        t.m.x.Set(0.5f, 0, 0);
        t.m.y.Set(0, 200, 0);
        t.m.z.Set(0, 0, 200);
        // The box is 0.5 thick and centred 0.25 behind the face, so its near side lies exactly at
        // face: for -15 the centre is -15.25 and the box spans -15.5 to -15. The ankle, coming
        // from larger x, meets that near side first.
        t.v.Set(face - 0.25f, 0, 0);
        m->SetLocalXfm(t);
        m->SetMat(mat);
        return m;
    }
    void Set(const char *prop, const DataNode &v) { mVerify->SetProperty(Symbol(prop), v); }
    // The character file, as though the character had been loaded from it already: no reload.
    void CharFile(const char *file) {
        mChar->SetProxyFile(FilePath(FilePath::sRoot.c_str(), file), true);
        Set("pick_character", DataNode(file));
    }
    void Ready() {
        Set("character", DataNode((Orv::Object *)mChar));
        Set("waypoint", DataNode((Orv::Object *)mWaypoint));
        Set("clip", DataNode((Orv::Object *)mClip));
    }
    // The message has the layout Handle reads, with the receiver in node 0 and the message name in
    // node 1. Release gives up the reference held since new; the answer is a value of its own, so
    // ListReport can still read its array after that.
    DataNode Send(const char *message) {
        DataArray *msg = new DataArray(2);
        msg->Node(0) = DataNode((Orv::Object *)mVerify);
        msg->Node(1) = DataNode(Symbol(message));
        DataNode r = mVerify->Handle(msg, true);
        msg->Release();
        return r;
    }
    // The first entry is an empty string that stands for no report, so report n, counted from 1,
    // is at index n.
    std::vector<std::string> ListReport() {
        DataNode r = Send("list_report");
        std::vector<std::string> out;
        DataArray *a = r.Array();
        for (int i = 0; i < a->Size(); i++) out.push_back(a->Str(i));
        return out;
    }
    // Named pexa in the main directory, where the verifier looks for it. The caller owns it and
    // must delete it.
    Pexa *Editor() {
        Pexa *p = new Pexa;
        p->SetName("pexa", Main());
        return p;
    }

    RndDir *mVenue = nullptr;
    Character *mChar = nullptr;
    RndTransformable *mAnkle = nullptr;
    CharClipSet *mSet = nullptr;
    PathClip *mClip = nullptr;
    Waypoint *mWaypoint = nullptr;
    RndMat *mWallMat = nullptr;
    RndMesh *mWall = nullptr;
    VenueVerify *mVerify = nullptr;
};

TEST_F(VenueVerifyTest, StartsAsTheEditorExpects) {
    EXPECT_TRUE(mVerify->Reports().empty());
    EXPECT_EQ(mVerify->Position(), Symbol("front"));
    EXPECT_EQ(mVerify->Property(Symbol("move_camera"))->Int(), 1);
    EXPECT_EQ(mVerify->Property(Symbol("world_lines"))->Int(), 0);
    EXPECT_TRUE(mVerify->Mode().Null());
    EXPECT_NE(mVerify->Graph(), nullptr);
    EXPECT_FALSE(mVerify->ValidState());
    Ready();
    EXPECT_TRUE(mVerify->ValidState());
}

TEST_F(VenueVerifyTest, FramesAdvanceByOneFromTheStartAndSegmentsStartAtTheSecond) {
    struct Case {
        float start, end;
        std::vector<float> posed;
        size_t hits;
    } cases[] = {
        {2, 1, {}, 0},              // end below start: nothing posed
        {1, 1, {1}, 0},             // one pose, no segment
        {0, 2.5f, {0, 1, 2}, 1},    // 2.5 is not a whole number of frames on
        {0, 3, {0, 1, 2, 3}, 1},    // the end itself posed; the wall crossed between 1 and 2
        {0.5f, 2, {0.5f, 1.5f}, 1}, // -5 to -15: the face itself, at t = 1
    };
    for (const Case &c : cases) {
        // Reports add up from one collide to the next, so they are cleared for each case, as is
        // the clip's own log.
        Send("clear_report");
        mClip->SetRange(c.start, c.end, 30);
        mClip->mPosed.clear();
        Ready();
        Send("collide");
        std::vector<float> frames;
        for (size_t i = 0; i < mClip->mPosed.size(); i++) {
            frames.push_back(mClip->mPosed[i].first);
            // Only the first pose is given a dframe of 0; the later ones are given the step of 1.
            // For 0 to 2.5 the poses are 0, 1 and 2, as 3 would lie beyond the end. The ankle is
            // then at x = 0, -10 and -20, so one segment crosses -15.
            EXPECT_EQ(mClip->mPosed[i].second, i ? 1.0f : 0.0f) << c.start << " " << c.end;
        }
        EXPECT_EQ(frames, c.posed) << c.start << " " << c.end;
        EXPECT_EQ(mVerify->Reports().size(), c.hits) << c.start << " " << c.end;
        EXPECT_TRUE(mChar->Showing()) << "shown again after " << c.start << " " << c.end;
    }
}

TEST_F(VenueVerifyTest, AHitIsAReportWithItsSphereAndNumber) {
    Ready();
    CharFile("char/some/hero.pexa");
    Send("collide");
    ASSERT_EQ(mVerify->Reports().size(), 1u);
    const VenueVerify::Report &r = mVerify->Reports()[0];
    // The character stands at the waypoint's front, 10 along y; the ankle meets the face at -15.
    EXPECT_NEAR(r.mPoint.x, -15, 1e-4f);
    EXPECT_NEAR(r.mPoint.y, 10, 1e-4f);
    EXPECT_NEAR(r.mPoint.z, 5, 1e-4f);
    EXPECT_STREQ(r.mClipName, "reach");
    EXPECT_STREQ(r.mCharFile, "char/some/hero.pexa");
    EXPECT_EQ(r.mPosition, Symbol("front"));
    EXPECT_EQ(mVerify->Graph()->NumDrawables(), 2) << "a sphere and its number";
    // A line holds the report's number, clip, waypoint and character file, the file cut down to
    // its name without directory or extension.
    EXPECT_EQ(ListReport(), (std::vector<std::string>{"", "1 reach wp hero"}));
    // World lines add the traced segments.
    Set("world_lines", DataNode(7));
    EXPECT_EQ(mVerify->Property(Symbol("world_lines"))->Int(), 1);
    Send("collide");
    // The second collide adds to the first: two drawables for each of the two hits, and one line
    // for each of the two segments between frames 0, 1 and 2.
    EXPECT_EQ(mVerify->Graph()->NumDrawables(), 2 + 2 + 2);
    Send("clear_report");
    EXPECT_TRUE(mVerify->Reports().empty());
    EXPECT_EQ(mVerify->Graph()->NumDrawables(), 0);
    EXPECT_EQ(ListReport(), std::vector<std::string>{""});
}

TEST_F(VenueVerifyTest, LowHitsAndInvisibleMeshesAreIgnored) {
    RndTex *tex = Make<RndTex>("t.tex", mVenue);
    struct Case {
        const char *what;
        float ankleZ;
        float alpha;
        bool texture;
        bool material;
        bool reported;
    } cases[] = {
        {"a plain wall", 5, 1, false, true, true},
        {"a hit under 1.0 above the character", 0.99f, 1, false, true, false},
        {"a hit at 1.0 exactly", 1, 1, false, true, true},
        {"alpha 0 and no texture", 5, 0, false, true, false},
        {"alpha below 0 and no texture", 5, -1, false, true, false},
        {"alpha 0 with a texture", 5, 0, true, true, true},
        {"a little alpha", 5, 0.01f, false, true, true},
        {"no material", 5, 0, false, false, true},
    };
    for (const Case &c : cases) {
        Send("clear_report");
        mWallMat->SetAlpha(c.alpha);
        mWallMat->SetDiffuseTex(c.texture ? tex : nullptr);
        // Without a material there is no alpha to judge by, so the mesh counts as visible even
        // though that case lists alpha 0.
        mWall->SetMat(c.material ? mWallMat : nullptr);
        // The waypoint is at height 0, so the ankle's z is also its height above the character:
        // 0.99 is under the limit of 1, and 1 itself is not.
        mClip->mFrom.z = c.ankleZ;
        Ready();
        Send("collide");
        EXPECT_EQ(mVerify->Reports().size(), c.reported ? 1u : 0u) << c.what;
    }
}

TEST_F(VenueVerifyTest, HitsAtTheEndsOfASegmentAreItsEndsExactly) {
    // Frame 0 stands the ankle on the face: that segment starts there (t = 0).
    mClip->mFrom.Set(-15, 0, 5);
    mClip->SetRange(0, 1, 30);
    Ready();
    Send("collide");
    ASSERT_EQ(mVerify->Reports().size(), 1u);
    const Vector3 &a = mVerify->Reports()[0].mPoint;
    // Compared exactly, not nearly: at t = 0 the point must be the segment's own start, (-15, 10,
    // 5), with no rounding from interpolation. The ankle goes on to x = -25, and the 10 comes from
    // the character standing at the front.
    EXPECT_EQ(a.x, -15.0f);
    EXPECT_EQ(a.y, 10.0f);
    EXPECT_EQ(a.z, 5.0f);
    // From -5 to the face at -15 (t = 1).
    Send("clear_report");
    // Starting at 5, frames 1 and 2 put the ankle at -5 and -15, so the segment ends on the face.
    mClip->mFrom.Set(5, 0, 5);
    mClip->SetRange(1, 2, 30);
    Ready();
    Send("collide");
    ASSERT_EQ(mVerify->Reports().size(), 1u);
    const Vector3 &b = mVerify->Reports()[0].mPoint;
    EXPECT_EQ(b.x, -15.0f);
    EXPECT_EQ(b.z, 5.0f);
}

TEST_F(VenueVerifyTest, SidesStandAtTheRadiusAndFrontAndBackAtTheYRadius) {
    struct Case {
        float yRadius;
        const char *side;
        float x, y;
    } cases[] = {
        {0, "front", 0, 10},    {0, "back", 0, -10},    {0, "left", 10, 0},   {0, "right", -10, 0},
        {0, "anywhere", -10, 0}, {4, "front", 0, 4},    {4, "back", 0, -4},   {4, "left", 10, 0},
        {4, "right", -10, 0},   {-1, "front", 0, 10},
    };
    Transform at;
    at.Reset();
    at.v.Set(100, 50, 3);
    mWaypoint->SetLocalXfm(at);
    Set("character", DataNode((Orv::Object *)mChar));
    Set("waypoint", DataNode((Orv::Object *)mWaypoint));
    for (const Case &c : cases) {
        // The radius goes in first because setting position places the character there and then,
        // and the check below reads its transform at once. A y radius of 0 or below falls back to
        // the radius of 10, so front is y = 50 + 10 = 60; with 4 it is 54. Left and right keep 10
        // in x either way, and anywhere lands where right does.
        mWaypoint->SetYRadius(c.yRadius);
        Set("position", DataNode(Symbol(c.side)));
        const Vector3 &p = mChar->LocalXfm().v;
        EXPECT_NEAR(p.x, 100 + c.x, 1e-4f) << c.side << " " << c.yRadius;
        EXPECT_NEAR(p.y, 50 + c.y, 1e-4f) << c.side << " " << c.yRadius;
        EXPECT_NEAR(p.z, 3, 1e-4f) << c.side << " " << c.yRadius;
    }
}

TEST_F(VenueVerifyTest, ListsFollowTheTypeAndSortByName) {
    Ready();
    Make<Waypoint>("wp_c", mVenue)->SetFlags(1);
    Make<Waypoint>("wp_a", mVenue)->SetFlags(1);
    Make<Waypoint>("wp_b", mVenue);
    Clip("alpha", 0, 1);
    Clip("omega", 0, 1)->SetFlags(2);
    // Both handlers count their calls in asked. valid_waypoint passes a waypoint whose flags are
    // not 0, which leaves wp_a and wp_c; valid_clip passes a clip whose flags are not 2, which
    // drops omega. The lists then come back sorted by name behind a null first entry.
    DataArray *def = Array("((asked 0) (modes feet lines)"
                           " (valid_waypoint ($w) {$this set asked {+ {$this get asked} 1}} {!= {$w get flags} 0})"
                           " (valid_clip ($c $w) {$this set asked {+ {$this get asked} 1}} {!= {$c get flags} 2}))");
    mVerify->SetTypeDef(def);
    EXPECT_EQ(mVerify->Mode(), Symbol("feet"));
    std::vector<std::string> names;
    DataNode w = Send("list_waypoints");
    for (int i = 0; i < w.Array()->Size(); i++) {
        Orv::Object *o = w.Array()->GetObj(i);
        names.push_back(o ? o->Name() : "null");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"null", "wp_a", "wp_c"}));
    names.clear();
    DataNode c = Send("list_clips");
    for (int i = 0; i < c.Array()->Size(); i++) {
        Orv::Object *o = c.Array()->GetObj(i);
        names.push_back(o ? o->Name() : "null");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"null", "alpha", "reach"}));
    // Without a waypoint a clip is valid unasked.
    int asked = mVerify->Property(Symbol("asked"))->Int();
    Set("waypoint", DataNode((Orv::Object *)nullptr));
    EXPECT_TRUE(mVerify->ValidClip(mClip));
    EXPECT_EQ(mVerify->Property(Symbol("asked"))->Int(), asked);
    // Without a character only the null object.
    mVerify->SetProperty(Symbol("character"), DataNode((Orv::Object *)nullptr));
    EXPECT_EQ(Send("list_clips").Array()->Size(), 1);
    EXPECT_EQ(mVerify->Property(Symbol("clips"))->GetObj(), nullptr);
}

TEST_F(VenueVerifyTest, WithoutHandlersEverythingIsWorthTesting) {
    Ready();
    EXPECT_TRUE(mVerify->ValidWaypoint(mWaypoint));
    EXPECT_TRUE(mVerify->ValidClip(mClip));
    // This type has a valid_clip that refuses and no valid_waypoint; the missing handler still
    // counts as a yes.
    mVerify->SetTypeDef(Array("((modes a) (valid_clip ($c $w) 0))"));
    EXPECT_FALSE(mVerify->ValidClip(mClip));
    EXPECT_TRUE(mVerify->ValidWaypoint(mWaypoint));
}

TEST_F(VenueVerifyTest, TestClipsSweepsEveryValidClipAtTheFourSides) {
    Ready();
    Send("test_clips");
    // The wall is at -15: only from the front, back and right (x = -10) does the ankle reach it...
    std::vector<std::string> sides;
    for (const VenueVerify::Report &r : mVerify->Reports()) sides.push_back(r.mPosition.Str());
    // ...and from the left it starts at x = 10 and ends at -10.
    EXPECT_EQ(sides, (std::vector<std::string>{"front", "back", "right"}));
    // The sweep does not put back the position held before, front, so code that runs afterwards
    // and depends on the side must set it again.
    EXPECT_EQ(mVerify->Position(), Symbol("right")) << "left at the last side swept";
    EXPECT_EQ(mVerify->Clip(), mClip);
    // TestWaypoints without a character, TestChars without a type: nothing.
    size_t n = mVerify->Reports().size();
    mVerify->SetTypeDef(nullptr);
    Send("test_chars");
    EXPECT_EQ(mVerify->Reports().size(), n);
    // Empty names in chars are skipped: the file stays as it was.
    mVerify->SetTypeDef(Array("((modes a) (chars \"\" \"\"))"));
    Send("test_chars");
    EXPECT_STREQ(mVerify->CharFile().c_str(), "");
    EXPECT_EQ(mVerify->Reports().size(), n);
}

TEST_F(VenueVerifyTest, LoadingRestoresTheSettingsButClearsTheClip) {
    Ready();
    CharFile("char/x.pexa");
    Set("position", DataNode(Symbol("left")));
    MemStream s;
    mVerify->Save(s);
    VenueVerify *back = Make<VenueVerify>("back", mVenue);
    s.Seek(0, BinStream::kSeekBegin);
    back->Load(s);
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(back->GetCharacter(), mChar);
    EXPECT_STREQ(back->CharFile().c_str(), "char/x.pexa");
    EXPECT_EQ(back->GetWaypoint(), mWaypoint);
    EXPECT_EQ(back->Position(), Symbol("left"));
    EXPECT_EQ(back->Clip(), nullptr);
    // Send addresses mVerify, so the message for back is built by hand. back has its character and
    // waypoint but no clip, so the collide reports nothing.
    DataArray *msg = new DataArray(2);
    msg->Node(0) = DataNode((Orv::Object *)back);
    msg->Node(1) = DataNode(Symbol("collide"));
    back->Handle(msg, true);
    msg->Release();
    EXPECT_TRUE(back->Reports().empty());
    // A later revision is refused.
    MemStream later;
    later << 2;
    later.Seek(0, BinStream::kSeekBegin);
    EXPECT_FAILS_WITH(back->Load(later), "gRev <= REV");
}

TEST_F(VenueVerifyTest, APickRestoresTheReportAndLooksDownOntoTheHit) {
    Pexa *editor = Editor();
    RndCam *cam = Make<RndCam>("cam");
    editor->mCam = cam;
    Ready();
    Send("collide");
    ASSERT_EQ(mVerify->Reports().size(), 1u);
    Vector3 hit = mVerify->Reports()[0].mPoint;
    // The position and clip are moved off the report's values, so that finding them again can only
    // come from the pick.
    Set("position", DataNode(Symbol("back")));
    Set("clip", DataNode((Orv::Object *)nullptr));
    Set("pick_report", DataNode("1 reach wp "));
    EXPECT_STREQ(mVerify->PickedReport().c_str(), "1 reach wp ");
    EXPECT_EQ(mVerify->Position(), Symbol("front"));
    EXPECT_EQ(mVerify->Clip(), mClip);
    EXPECT_EQ(mVerify->GetWaypoint(), mWaypoint);
    const Transform &t = cam->LocalXfm();
    // k is about 0.577. The camera looks along (-k, k, -k), a unit vector, and stands 180 back
    // along it from the hit, which is about 103.9 on each axis: for a hit at (-15, 10, 5) that is
    // near (88.9, -93.9, 108.9). The z of its x axis stays 0, so the view does not roll.
    float k = 1 / std::sqrt(3.0f);
    EXPECT_NEAR(t.m.y.x, -k, 1e-5f);
    EXPECT_NEAR(t.m.y.y, k, 1e-5f);
    EXPECT_NEAR(t.m.y.z, -k, 1e-5f);
    EXPECT_NEAR(t.m.x.z, 0, 1e-5f) << "level right";
    EXPECT_GT(t.m.z.z, 0) << "up is up";
    EXPECT_NEAR(t.v.x, hit.x + 180 * k, 1e-3f);
    EXPECT_NEAR(t.v.y, hit.y - 180 * k, 1e-3f);
    EXPECT_NEAR(t.v.z, hit.z + 180 * k, 1e-3f);
    // With move_camera off, or an answer that is not a camera, the camera stays.
    Transform before = cam->LocalXfm();
    Set("move_camera", DataNode(0));
    // The number alone is enough to pick; the clip and waypoint names after it are not needed.
    Set("pick_report", DataNode("1"));
    EXPECT_EQ(cam->LocalXfm(), before);
    Set("move_camera", DataNode(1));
    editor->mCam = nullptr;
    Set("pick_report", DataNode("1"));
    EXPECT_EQ(cam->LocalXfm(), before);
    // A clip the set no longer holds stops the program.
    delete mClip;
    mClip = nullptr;
    // The report keeps the clip's name, not the clip, so the pick looks "reach" up in the set and
    // fails there.
    EXPECT_FAILS_WITH(mVerify->PickReport("1"), "Could not find reach");
    delete editor;
    EXPECT_FAILS_WITH(Send("venue_name"), "Could not find pexa");
}

TEST_F(VenueVerifyTest, PicksOutOfRangeOnlyKeepTheText) {
    Ready();
    Send("collide");
    // Two reports, so that "3" is the first number past the end and "0" the last before the start.
    Send("collide");
    ASSERT_EQ(mVerify->Reports().size(), 2u);
    Set("position", DataNode(Symbol("left")));
    // The last text is too large for a 32-bit int; it must count as out of range and not wrap to a
    // valid number.
    for (const char *text : {"", "0", "3", "-1", "x", "99999999999"}) {
        Set("pick_report", DataNode(text));
        EXPECT_STREQ(mVerify->PickedReport().c_str(), text);
        EXPECT_EQ(mVerify->Position(), Symbol("left")) << text;
    }
    // The empty string of list_report picks nothing either.
    Send("clear_report");
    Set("pick_report", DataNode(ListReport()[0].c_str()));
    EXPECT_EQ(mVerify->Position(), Symbol("left"));
}

TEST_F(VenueVerifyTest, AReportOutlivesItsWaypoint) {
    Ready();
    Send("collide");
    ASSERT_EQ(mVerify->Reports().size(), 1u);
    delete mWaypoint;
    mWaypoint = nullptr;
    EXPECT_EQ(mVerify->Reports()[0].mWaypoint.Ptr(), nullptr);
    // The report's waypoint pointer goes null when its object is deleted, while the clip is held
    // as text. The line therefore keeps reach and ends in two spaces, where the waypoint and the
    // file are empty.
    EXPECT_EQ(ListReport()[1], "1 reach  ");
    // No Pexa exists in this test, so there is no camera to ask for and the move is turned off
    // first.
    Set("move_camera", DataNode(0));
    Set("pick_report", DataNode("1"));
    EXPECT_EQ(mVerify->GetWaypoint(), nullptr);
    EXPECT_EQ(mVerify->Clip(), mClip);
}

TEST_F(VenueVerifyTest, NamesAndPathsAreCutToFit) {
    std::string longName(40, 'n'), longPath(300, 'p');
    mClip->SetName(longName.c_str(), mSet);
    Ready();
    // A file too long for a path is not applied to the character: a notice, and it stays.
    Character *before = mVerify->GetCharacter();
    EXPECT_EQ(FailureText([&] { Set("pick_character", DataNode(longPath.c_str())); }), "");
    EXPECT_EQ(mVerify->GetCharacter(), before);
    EXPECT_NE(mChar->Find<CharServoBone>("bone.servo", false), nullptr) << "the character keeps its parts";
    mVerify->AddReport(Vector3(0, 0, 0));
    const VenueVerify::Report &r = mVerify->Reports()[0];
    // Both texts are cut one short of the array size, which leaves room for the terminating null
    // that the std::string constructor here relies on.
    EXPECT_EQ(std::string(r.mClipName), longName.substr(0, VenueVerify::kNameSize - 1));
    EXPECT_EQ(std::string(r.mCharFile), longPath.substr(0, VenueVerify::kFileSize - 1));

    // The name expected is that of the directory that directly holds the file. Either slash
    // separates; a file with no directory, or one in the root, gives an empty name, and a long
    // name is cut like a report's file.
    struct Case {
        std::string path, name;
    } cases[] = {
        {"world/test_venue/verify.pexa", "test_venue"},
        {"verify.pexa", ""},
        {"", ""},
        {"venue/verify.pexa", "venue"},
        {"C:\\art\\club\\club.pexa", "club"},
        {"/top.pexa", ""},
        {"a/" + std::string(400, 'v') + "/f.pexa", std::string(VenueVerify::kFileSize - 1, 'v')},
    };
    Pexa *editor = Editor();
    for (const Case &c : cases) {
        editor->mFile = c.path;
        DataNode n = Send("venue_name");
        EXPECT_EQ(std::string(n.Str()), c.name) << c.path;
    }
    delete editor;
}

TEST_F(VenueVerifyTest, ModeGoesToTheTypeWhenSetAndWhenReportsClear) {
    mVerify->SetTypeDef(Array("((heard 0) (modes first second) (set_mode ($m) {$this set heard {+ {$this get heard} 1}}))"));
    EXPECT_EQ(mVerify->Mode(), Symbol("first"));
    // Setting the type picks the first mode without calling set_mode; the count reaches 2 from the
    // assignment and the clear_report that follow.
    EXPECT_EQ(mVerify->Property(Symbol("heard"))->Int(), 0);
    Set("mode", DataNode(Symbol("second")));
    EXPECT_EQ(mVerify->Property(Symbol("mode"))->Sym(), Symbol("second"));
    Send("clear_report");
    EXPECT_EQ(mVerify->Property(Symbol("heard"))->Int(), 2);
}

} // namespace
#endif
