/*
 * Exercises the characters' start-up, two script commands and the bone search. The start-up test
 * reads what the recorder and the factories hold once the fixture has run. The script tests pass
 * command text to Run, then read back the drivers' frames or the shared debug list, whose contents
 * carry over from one command to the next. The bone test calls the lookup directly on a character
 * filled with objects whose names nearly collide.
 */
#include "CharTestSupport.h"
#include "char/CharClipSamples.h"
#include "char/CharUtl.h"
#include "obj/LoadMgr.h"

namespace {

class CharInitTest : public CharTest {
protected:
    // The frame is written straight into the entry that Play returns, so the clip stands at a
    // chosen point without a poll. Its time left is then (end - frame) / fps: 0 to 100 at 30 with
    // frame 40 leaves 2 s.
    Character *Playing(const char *name, float start, float end, float fps, float frame) {
        Character *ch = Make<Character>(name);
        CharDriver *drv = Make<CharDriver>("main.drv", ch);
        CharClip *clip = Make<CharClipSamples>("clip", ch);
        clip->SetRange(start, end, fps);
        drv->Play(clip, 0, CharClipDriver::kNoStart, 0)->mFrame = frame;
        return ch;
    }
    static float HeadFrame(Character *ch) { return ch->Driver()->FirstPlaying()->mFrame; }
};

TEST_F(CharInitTest, StartsTheKitOnceFirstAndRegistersTheClasses) {
    EXPECT_EQ(FaceFxRecorded().startups, 1);
    EXPECT_EQ(FaceFxRecorded().callsBeforeStartup, 0);
    for (const char *cls : {"Character", "CharClipSamples", "CharDriver", "CharServoBone", "CharWalk", "CharWeightable", "CharIKMidi", "CharCollide",
                            "FaceFxLipSyncServo", "OutfitLoader", "Waypoint"}) {
        SCOPED_TRACE(cls);
        Orv::Object *o = Orv::Object::NewObject(Symbol(cls));
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->ClassName(), Symbol(cls));
        delete o;
    }
    for (const char *ext : {"voc", "fac"}) {
        bool found = false;
        for (const auto &f : TheLoadMgr.Factories()) found = found || f.first == ext;
        EXPECT_TRUE(found) << ext;
    }
}

TEST_F(CharInitTest, SyncEndEndsTheClipsTogether) {
    // Time left: a 2 s, b 6 s, c's clip has no rate, d plays nothing.
    Character *a = Playing("a", 0, 100, 30, 40);
    Character *b = Playing("b", 0, 60, 10, 0);
    Character *c = Playing("c", 0, 60, 0, 10);
    Character *d = Make<Character>("d");
    Make<CharDriver>("main.drv", d);
    // Alone, a is itself the shortest, so it stays at 40. In the second call a's 2 s is the least
    // time left, and b moves to 60 - 2 * 10 = 40. The idle d, the unknown name and the number 3
    // have to be passed over.
    EXPECT_EQ(Run("{char_sync_end a}").Int(), 0);
    EXPECT_FLOAT_EQ(HeadFrame(a), 40);
    EXPECT_EQ(Run("{char_sync_end b d c a nothing 3}").Int(), 0);
    EXPECT_FLOAT_EQ(HeadFrame(a), 40);
    EXPECT_FLOAT_EQ(HeadFrame(b), 40);
    EXPECT_FLOAT_EQ(HeadFrame(c), 10);
    EXPECT_EQ(d->Driver()->FirstPlaying(), nullptr);
}

TEST_F(CharInitTest, DebugListSetsTogglesAndEmpties) {
    Make<TestDraw>("head");
    Make<TestDraw>("hand");
    auto names = [] {
        std::vector<std::string> out;
        for (Orv::Object *o : CharDebugObjects()) out.push_back(o->Name());
        return out;
    };
    // The order matters, as a step starts from the list the one before left. A name alone replaces
    // the list, a name with 1 adds or removes it, an unknown name returns 0 and changes nothing,
    // and no name empties the list.
    const struct {
        const char *script;
        int result;
        std::vector<std::string> list;
    } steps[] = {
        {"{char_debug head}", 1, {"head"}},
        {"{char_debug hand 1}", 1, {"head", "hand"}},
        {"{char_debug head 1}", 1, {"hand"}},
        {"{char_debug nothing}", 0, {"hand"}},
        {"{char_debug nothing 1}", 0, {"hand"}},
        {"{char_debug head}", 1, {"head"}},
        {"{char_debug head}", 1, {"head"}},
        {"{char_debug}", 1, {}},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.script);
        EXPECT_EQ(Run(s.script).Int(), s.result);
        EXPECT_EQ(names(), s.list);
    }
#ifdef ORV_DEBUG
    // Each frame's end highlights what the list holds, and nothing once it is empty (the
    // renderer's end-of-draw callbacks run in the debug configuration).
    TestDraw *head = Main()->Find<TestDraw>("head");
    Run("{char_debug head}");
    Frame();
    EXPECT_EQ(head->mDrawn, 1);
    EXPECT_EQ(head->mLastType, RndDrawable::kDrawHighlight);
    Run("{char_debug}");
    Frame();
    EXPECT_EQ(head->mDrawn, 1);
#endif
    // The list is the characters' "debug_objs" property.
    Character *ch = Make<Character>("char");
    ch->InsertProperty(Array("(debug_objs 0)"), DataNode(Main()->FindObject("hand", false)));
    EXPECT_EQ(names(), std::vector<std::string>{"hand"});
    EXPECT_EQ(ch->PropertySize(Array("(debug_objs)")), 1);
}

TEST_F(CharInitTest, BoneLookupByName) {
    Character *ch = Make<Character>("char");
    RndTransformable *headTrans = Make<RndTransformable>("bone_head.trans", ch);
    Make<RndMesh>("bone_head.mesh", ch);
    RndMesh *pelvis = Make<RndMesh>("bone_pelvis.mesh", ch);
    Make<CharClipSamples>("bone_neck.trans", ch);
    // 249 characters plus ".trans" make 255, the longest name here that resolves. One more has to
    // give null: cut short to 249 it would wrongly match longBone.
    std::string fits(249, 'b'), tooLong(250, 'b');
    RndTransformable *longBone = Make<RndTransformable>((fits + ".trans").c_str(), ch);
    // The name is cut at its first dot, then a .trans object wins over a .mesh one: bone_head.mesh
    // finds bone_head.trans, while bone_pelvis.trans falls back to the mesh. A clip named
    // bone_neck.trans is no transformable and does not count.
    const struct {
        std::string name;
        RndTransformable *bone;
    } cases[] = {
        {"bone_head.mesh", headTrans},
        {"bone_head", headTrans},
        {"bone_head.pos", headTrans},
        {"bone_head.rotz.extra", headTrans},
        {"bone_pelvis", pelvis},
        {"bone_pelvis.trans", pelvis},
        {"bone_neck", nullptr},
        {"bone_missing.trans", nullptr},
        {"", nullptr},
        {fits, longBone},
        {fits + ".mesh", longBone},
        {tooLong, nullptr},
        {std::string(4000, 'x') + ".trans", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.substr(0, 40));
        EXPECT_EQ(CharUtlFindBone(c.name.c_str(), ch), c.bone);
    }
    EXPECT_EQ(CharUtlFindBone(nullptr, ch), nullptr);
    EXPECT_EQ(CharUtlFindBone("bone_head", nullptr), nullptr);
}

} // namespace
