/*
 * Exercises a live character: its clock, the parts it picks up from its directory, its messages,
 * and its properties and copying. Time comes from the global TheTaskMgr, which the tests set
 * directly before polling, and DepPoll's log counts the polls that got through. Messages go in as
 * script text through Send, whose result is checked together with the state it leaves. Some checks
 * exist in debug builds only, so those expectations stand under ORV_DEBUG.
 */
#include "char/CharClipSet.h"
#include "CharTestSupport.h"
#include "char/CharServoBone.h"
#include "char/CharClipSamples.h"
#include "char/CharWalk.h"
#include "char/Waypoint.h"
#include <cmath>

namespace {

class CharacterTest : public CharTest {};

// A poll whose time runs backwards or is not a number must neither reach the character's parts nor
// change its stored beat and deltas.
TEST_F(CharacterTest, PollSkipsTimeGoingBackOrNotANumber) {
    Character *ch = Make<Character>("char");
    Make<DepPoll>("servo", ch);
    ch->SyncObjects();
    // Two calls are needed to get a step: from (1, 2) to (1.5, 3) gives half a second and one
    // beat, the deltas expected below.
    TheTaskMgr.SetSecondsBeat(1, 2);
    TheTaskMgr.SetSecondsBeat(1.5f, 3);
    ch->Poll();
    EXPECT_EQ(DepPoll::Log().size(), 1u);
    EXPECT_FLOAT_EQ(ch->Beat(), 3);
    EXPECT_FLOAT_EQ(ch->DeltaBeat(), 1);
    EXPECT_FLOAT_EQ(ch->DeltaSeconds(), 0.5f);

    // Each row spoils one of the two values while the other moves forward, so either alone must be
    // enough to skip the poll.
    const struct {
        const char *what;
        float seconds, beat;
    } skipped[] = {
        {"seconds back", 1.0f, 3.5f},
        {"beats back", 2.0f, 1.0f},
        {"seconds not a number", NAN, 4.0f},
        {"beats not a number", 3.0f, NAN},
    };
    for (const auto &s : skipped) {
        SCOPED_TRACE(s.what);
        // Going back to the last good time first makes the bad value the only cause of the skip,
        // such as 1.5 to 1.0 seconds for the first row.
        TheTaskMgr.SetSecondsBeat(1.5f, 3);
        TheTaskMgr.SetSecondsBeat(s.seconds, s.beat);
        ch->Poll();
        EXPECT_EQ(DepPoll::Log().size(), 1u);
        EXPECT_FLOAT_EQ(ch->Beat(), 3);
        EXPECT_FLOAT_EQ(ch->DeltaSeconds(), 0.5f);
    }
    // A good step after the skipped ones must poll again, which shows that no bad value stayed
    // behind in the clock.
    TheTaskMgr.SetSecondsBeat(1.5f, 3);
    TheTaskMgr.SetSecondsBeat(2.5f, 5);
    ch->Poll();
    EXPECT_EQ(DepPoll::Log().size(), 2u);
    EXPECT_FLOAT_EQ(ch->Beat(), 5);
}

TEST_F(CharacterTest, EnterResetsTheMinimumLevelAndTheClock) {
    Character *ch = Make<Character>("char");
    // A minimum level other than 0 makes the reset by Enter visible.
    ch->SetProperty(Symbol("min_lod"), DataNode(2));
    TheTaskMgr.SetSecondsBeat(0, 0);
    // The step from (0, 0) gives the poll a beat of 2 and one second, so the zeros after Enter are
    // not just starting values.
    TheTaskMgr.SetSecondsBeat(1, 2);
    ch->Poll();
    ch->Enter();
    EXPECT_EQ(ch->MinLod(), 0);
    EXPECT_EQ(ch->CurLod(), 0);
    EXPECT_EQ(ch->Beat(), 0);
    EXPECT_EQ(ch->DeltaSeconds(), 0);
}

TEST_F(CharacterTest, MainDriverWalkerAndSphereBaseFollowTheDirectory) {
    Character *ch = Make<Character>("char");
    // A driver of another name gets the character as its parent but does not become the main one;
    // the name main.drv decides that.
    CharDriver *other = Make<CharDriver>("other.drv", ch);
    EXPECT_EQ(ch->Driver(), nullptr);
    EXPECT_EQ(other->Parent(), ch);
    CharDriver *main = Make<CharDriver>("main.drv", ch);
    EXPECT_EQ(ch->Driver(), main);
    CharWalk *walk = Make<CharWalk>("walk", ch);
    EXPECT_EQ(ch->Walker(), walk);
    RndTransformable *base = Bone("bone_pelvis.trans", ch, Vector3(0, 0, 30));
    ch->SetSphereBase(base);
    EXPECT_EQ(ch->SphereBase(), base);

    // A second main driver, as one entering from a subdirectory would.
    Character *second = Make<Character>("second");
    // Made in another character, so that it can be handed to ch by a direct call while ch still
    // has its own main driver.
    CharDriver *again = Make<CharDriver>("main.drv", second);
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(ch->AddedObject(again), "!mDriver");
#else
    // Without the check the second one takes over.
    ch->AddedObject(again);
    // The first driver is put back afterwards, so that both configurations reach the deletions
    // below in the same state.
    EXPECT_EQ(ch->Driver(), again);
    ch->AddedObject(main);
#endif

    delete main;
    delete walk;
    delete base;
    // Deleting a part must clear the character's pointer to it. The sphere base falls back to the
    // character itself and not to null.
    EXPECT_EQ(ch->Driver(), nullptr);
    EXPECT_EQ(ch->Walker(), nullptr);
    EXPECT_EQ(ch->SphereBase(), static_cast<RndTransformable *>(ch));
    EXPECT_EQ(ch->BoneServo(), nullptr);
}

TEST_F(CharacterTest, TeleportStandsTheCharacterUprightOnTheWaypoint) {
    Character *ch = Make<Character>("char");
    CharDriver *drv = Make<CharDriver>("main.drv", ch);
    CharServoBone *servo = Make<CharServoBone>("bones.servo", ch);
    // The servo is tied to the driver as its bones; the teleport is expected to give it the
    // waypoint to regulate towards.
    drv->SetBones(servo);
    Waypoint *w = Make<Waypoint>("spot");
    Transform x;
    // Skewed and scaled: y along (0, 2, 0), z leaning forward.
    x.m.x.Set(3, 0, 0);
    x.m.y.Set(0, 2, 0);
    x.m.z.Set(0, 0.5f, 1);
    x.v.Set(10, 20, 0);
    w->SetLocalXfm(x);
    EXPECT_EQ(Send(ch, "(teleport spot)").Int(), 0);
    const Transform &t = ch->LocalXfm();
    // Scale and lean are gone: y goes from length 2 to 1, x from 3 to 1, and z from (0, 0.5, 1) to
    // straight up. The position is taken unchanged.
    EXPECT_TRUE(Near(t.m.y, Vector3(0, 1, 0)));
    EXPECT_TRUE(Near(t.m.x, Vector3(1, 0, 0)));
    EXPECT_TRUE(Near(t.m.z, Vector3(0, 0, 1)));
    EXPECT_TRUE(Near(t.v, Vector3(10, 20, 0)));
    EXPECT_EQ(servo->RegulateWaypoint(), w);

    // Not a waypoint: nothing moves.
    Bone("post", Main(), Vector3(5, 5, 5));
    EXPECT_EQ(Send(ch, "(teleport post)").Int(), 0);
    EXPECT_TRUE(Near(ch->LocalXfm().v, Vector3(10, 20, 0)));
    // Recentering brings it back onto the waypoint it regulates towards.
    ch->LocalXfm().v.Set(1, 2, 3);
    EXPECT_EQ(Send(ch, "(recenter)").Int(), 0);
    EXPECT_TRUE(Near(ch->LocalXfm().v, Vector3(10, 20, 0)));
}

// Meshes that stand for bones or spots are replaced during SyncObjects by plain transformables of
// the same names, while other meshes stay.
TEST_F(CharacterTest, OldRigBoneMeshesBecomeTransformables) {
    Character *ch = Make<Character>("char");
    RndMesh *pelvis = Make<RndMesh>("bone_pelvis.mesh", ch);
    RndMesh *spot = Make<RndMesh>("spot_mic.mesh", ch);
    RndMesh *body = Make<RndMesh>("body.mesh", ch);
    Transform x;
    x.Reset();
    x.v.Set(0, 0, 40);
    pelvis->SetLocalXfm(x);
    // The same transform is used again, so the spot also sits at height 40, now with a scaled y
    // and a leaning z.
    x.m.y.Set(0, 3, 0);
    x.m.z.Set(0, 1, 1);
    spot->SetLocalXfm(x);
    // A child of the replaced mesh shows whether references move over to the new object.
    body->SetTransParent(pelvis, false);
    ch->SyncObjects();

    // The lookup goes by name because the old pointer no longer stands for the object in the
    // directory.
    Orv::Object *newPelvis = ch->FindObject("bone_pelvis.mesh", false);
    ASSERT_NE(newPelvis, nullptr);
    EXPECT_EQ(dynamic_cast<RndMesh *>(newPelvis), nullptr);
    RndTransformable *t = dynamic_cast<RndTransformable *>(newPelvis);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(Near(t->LocalXfm().v, Vector3(0, 0, 40)));
    EXPECT_EQ(body->TransParent(), t);
    EXPECT_EQ(ch->Find<RndMesh>("body.mesh"), body);
    RndTransformable *s = ch->Find<RndTransformable>("spot_mic.mesh");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(dynamic_cast<RndMesh *>(s), nullptr);
    // The replacement's axes are made upright and of unit length: (0, 3, 0) becomes (0, 1, 0) and
    // (0, 1, 1) becomes (0, 0, 1).
    EXPECT_TRUE(Near(s->LocalXfm().m.y, Vector3(0, 1, 0)));
    EXPECT_TRUE(Near(s->LocalXfm().m.z, Vector3(0, 0, 1)));
}

TEST_F(CharacterTest, PlayClipGoesToTheMainDriver) {
    Character *ch = Make<Character>("char");
    CharClipSet *set = Make<CharClipSet>("clips", ch);
    CharClip *clip = Make<CharClipSamples>("wave.clp", set);
    clip->SetRange(5, 50, 30);
    // There is no main driver yet, so the message is answered with 0 and plays nothing.
    EXPECT_EQ(Send(ch, "(play_clip wave.clp)").Int(), 0);
    CharDriver *drv = Make<CharDriver>("main.drv", ch);
    // Without a clip set a name plays nothing.
    EXPECT_EQ(Send(ch, "(play_clip wave.clp 2)").Int(), 0);
    drv->SetClips(set);
    EXPECT_EQ(Send(ch, "(play_clip wave.clp 2)").Int(), 1);
    ASSERT_NE(drv->FirstPlaying(), nullptr);
    EXPECT_EQ(drv->FirstPlaying()->mClip, clip);
    // Playing begins at the clip's start, 5 from its range, and not at 0.
    EXPECT_FLOAT_EQ(drv->FirstPlaying()->mFrame, 5);
#ifdef ORV_DEBUG
    // Three written nodes pass and these four fail a limit of 4, so the size counts one node more
    // than the text shows.
    EXPECT_FAILS_WITH(Send(ch, "(play_clip wave.clp 2 3)"), "msg->Size()<=4");
#endif
}

TEST_F(CharacterTest, PropertiesAndCopy) {
    Character *ch = Make<Character>("char");
    RndGroup *g0 = Make<RndGroup>("lod0.grp", ch);
    RndGroup *shadow = Make<RndGroup>("shadow.grp", ch);
    ch->SyncObjects();
    // The entry has to be inserted before its fields can be set through the path of list, index
    // and field.
    ch->InsertProperty(Array("(lods 0)"), DataNode(0));
    ch->SetProperty(Array("(lods 0 screen_size)"), DataNode(0.25f));
    ch->SetProperty(Array("(lods 0 group)"), DataNode(g0));
    ch->SetProperty(Symbol("self_shadow"), DataNode(1));
    ch->SetProperty(Symbol("shadow"), DataNode(shadow));
    EXPECT_EQ(ch->PropertySize(Array("(lods)")), 1);
    EXPECT_FLOAT_EQ(ch->Property(Array("(lods 0 screen_size)"))->Float(), 0.25f);
    EXPECT_EQ(ch->Shadow(), shadow);
    // The group used as shadow leaves the ordinary drawing list, and returns to it once it is no
    // longer the shadow.
    EXPECT_FALSE(ch->Draws().Has(shadow));
    // Not a group: none.
    ch->SetProperty(Symbol("shadow"), DataNode(ch));
    EXPECT_EQ(ch->Shadow(), nullptr);
    EXPECT_TRUE(ch->Draws().Has(shadow));

    Character *copy = Make<Character>("copy");
    copy->Copy(ch, Orv::kCopyFull);
    ASSERT_EQ(copy->Lods().size(), 1u);
    // The copied level points to the same group in the first character's directory; the group
    // itself is not duplicated.
    EXPECT_EQ(copy->Lods()[0].Group(), g0);
    EXPECT_TRUE(copy->SelfShadow());
    Character *merged = Make<Character>("merged");
    // A merging copy leaves the target's own levels alone, and here it has none.
    merged->Copy(ch, Orv::kCopyMerge);
    EXPECT_TRUE(merged->Lods().empty());
}

} // namespace
